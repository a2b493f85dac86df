// The lane-wise enhancement passes against the channel-by-channel reference: the same bytes for
// every global effect alone and all together, every depth level, every kind of scene item, at
// scales 1 and 4, with HUD pixels and surfaces at several depths.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "render/enhance/depth_enhancements.h"
#include "render/enhance/global_enhancements.h"
#include "render/enhance/scene_enhancements.h"
#include "tests/render/enhance/enhancement_reference.h"

namespace zorvane::render {
namespace {

// Noise over world pixels, a band of model pixels with surfaces at stepped depths, a HUD strip
// and a few HUD pixels scattered through the picture.
struct ReferenceFrame {
  Framebuffer frame;
  std::vector<uint8_t> rgba;
  SurfaceBuffer surfaces;

  explicit ReferenceFrame(uint32_t scale) : frame(48, 40, scale) {
    frame.enable_layer_tags(true);
    const uint32_t w = frame.width, h = frame.height;
    surfaces.resize(w, h);
    rgba.resize(size_t{w} * h * 4);
    std::mt19937 random(scale);
    for (uint32_t y = 0; y < h; ++y) {
      for (uint32_t x = 0; x < w; ++x) {
        const size_t k = size_t{y} * w + x;
        const bool hud = y < h / 10 || k % 97 == 0;
        const bool model = y >= h / 4 && y < h * 3 / 4;
        frame.layer_tags[k] = hud ? 1 : model ? 0 : 2;
        frame.pixels[k] = static_cast<uint8_t>(model ? 40 + x * 4 / w : 5);
        for (int c = 0; c < 3; ++c) rgba[4 * k + c] = static_cast<uint8_t>(random());
        if (k % 11 == 0) rgba[4 * k] = 255;  // bright enough for every threshold
        rgba[4 * k + 3] = 255;
        if (model) {
          const float depth = 300.0F + static_cast<float>((x * 8 / w + y * 6 / h) % 7) * 40.0F;
          surfaces.write(x, y, {0.1F, -0.2F, -0.97F, depth}, frame.pixels[k]);
        }
      }
    }
  }
};

void expect_same(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected,
                 const std::string& name) {
  ASSERT_EQ(actual.size(), expected.size()) << name;
  for (size_t i = 0; i < actual.size(); ++i) {
    ASSERT_EQ(actual[i], expected[i]) << name << ": byte " << i << " (pixel " << i / 4 << ")";
  }
}

// The global enhancements of `flags` at `time` against the reference pass, on two workers.
void expect_global_reference(const ReferenceFrame& f, uint32_t flags, float time,
                             const std::string& name) {
  RowWorkers workers;
  workers.set_worker_count(2);
  std::vector<uint8_t> expected = f.rgba, actual = f.rgba, scratch;
  reference::run(f.frame, expected,
                 [&](const reference::ScalarImage& image, uint32_t x, uint32_t y) {
                   return std::optional<Rgb>(reference::global_channel(flags, image, x, y, time));
                 });
  apply_global_enhancements(flags, f.frame, actual, scratch, time, &workers);
  expect_same(actual, expected, name + " flags " + std::to_string(flags));
}

TEST(EnhancementReference, GlobalEnhancementsGiveTheReferenceBytes) {
  // Each effect alone at level 3 (level 2 for every other one), and all of them at levels 1 and
  // 3; at scale 4 only all of them.
  std::vector<uint32_t> flags;
  for (unsigned shift : {0U, 2U, 4U, 8U, 10U, 12U, 14U, 16U, 18U, 22U, 24U}) {
    flags.push_back((shift % 4 == 0 ? 3U : 2U) << shift);
  }
  flags.push_back(0x1555515);  // every effect at level 1
  flags.push_back(kGlobalEnhancementMask);
  for (const uint32_t scale : {1U, 4U}) {
    const ReferenceFrame f(scale);
    for (const uint32_t flag : flags) {
      if (scale == 4 && flag != kGlobalEnhancementMask) continue;
      expect_global_reference(f, flag, 1.7F, "scale " + std::to_string(scale));
    }
  }
}

// Vignette, film grain and scanlines read each pixel's own colour only, alone and together, at
// both ends of their levels, with the ignored bits set, and at grain ticks either side of a step.
TEST(EnhancementReference, PointwiseGlobalEnhancementsGiveTheReferenceBytes) {
  const uint32_t flags[] = {3U << 14, 3U << 16, 3U << 18, 0x54000U, 0xFC000U, 0xFC000U | 0x3000C0U};
  const float times[] = {0.0F, 1.7F, 1.0F / 24 - 1e-6F, 1.0F / 24, -2.3e7F};
  for (const uint32_t scale : {1U, 4U}) {
    const ReferenceFrame f(scale);
    for (const uint32_t flag : flags) {
      for (const float time : times) {
        expect_global_reference(f, flag, time,
                                "time " + std::to_string(time) + " scale " + std::to_string(scale));
      }
    }
  }
}

// A dark picture (every channel below the lowest threshold) with sparse pixels on either side
// of each threshold of the thresholded effects and a few bright ones, HUD pixels among them:
// the row form skips the cells it can prove add nothing above a threshold, and must still give
// the reference bytes, at the skip's edges too.
TEST(EnhancementReference, GlobalEnhancementsOnADarkFrameGiveTheReferenceBytes) {
  const uint8_t edges[] = {165, 166, 183, 184, 198, 199, 203, 204, 255};
  for (const uint32_t scale : {1U, 4U}) {
    ReferenceFrame f(scale);
    std::mt19937 random(40 + scale);
    for (size_t k = 0; k < f.frame.layer_tags.size(); ++k) {
      for (int c = 0; c < 3; ++c) f.rgba[4 * k + c] = static_cast<uint8_t>(random() % 150);
      if (random() % 23 == 0) f.rgba[4 * k + random() % 3] = edges[random() % std::size(edges)];
    }
    // Halation, flare, shafts and ghosts alone, and everything.
    for (const uint32_t flag : {0x30U, 0xCU, 0x3U, 0x3000000U, kGlobalEnhancementMask}) {
      expect_global_reference(f, flag, 0.4F, "dark, scale " + std::to_string(scale));
    }
  }
}

TEST(EnhancementReference, DepthEnhancementsGiveTheReferenceBytes) {
  for (const uint32_t scale : {1U, 4U}) {
    const ReferenceFrame f(scale);
    const auto w = static_cast<float>(f.frame.width), h = static_cast<float>(f.frame.height);
    for (const uint32_t flags : {1U, 3U, 4U, 6U, 9U, 12U, 15U}) {
      if (scale == 4 && flags != 15) continue;
      for (const float focus : {300.0F, 500.0F}) {
        const DepthEnhancements settings{.flags = flags,
                                         .centre_x = w / 2,
                                         .centre_y = h / 2,
                                         .focal_x = w,
                                         .focus_distance = focus,
                                         .focal_y = flags % 2 == 0 ? 0 : h};
        std::vector<uint8_t> expected = f.rgba, actual = f.rgba, scratch;
        reference::run_depth(settings, f.frame, f.surfaces, expected);
        apply_depth_enhancements(settings, f.frame, actual, scratch, &f.surfaces, 0, 0);
        expect_same(actual, expected,
                    "flags " + std::to_string(flags) + " scale " + std::to_string(scale));
      }
    }
  }
}

TEST(EnhancementReference, SceneEnhancementsGiveTheReferenceBytes) {
  for (const uint32_t scale : {1U, 4U}) {
    const ReferenceFrame f(scale);
    const auto w = static_cast<float>(f.frame.width), h = static_cast<float>(f.frame.height);
    auto scene = std::make_unique<SceneFxFrame>();
    scene->camera = {w / 2, h / 2, w, 0};
    std::mt19937 random(77);
    // Every type twice: 0 rings, 1 lights, 2 exhaust, 3 snow, 4 rain, 5 ash, 6 sparks, 7 debris,
    // 8 heat, one of each pair lit by an age above 0.
    for (int i = 0; i < 18; ++i) {
      const auto type = static_cast<float>(i % 9);
      const float x = static_cast<float>(random() % f.frame.width);
      const float y = static_cast<float>(random() % f.frame.height);
      const float radius = (type == 0 || type == 1 ? 0.4F : 0.15F) * w;
      scene->items[static_cast<size_t>(i)] = {
          {{x, y, radius, 0.8F},
           {type, i < 9 ? 350.0F : 250.0F, i < 9 ? 0.2F : 0.0F, 0},
           type == 1   ? SceneFxFrame::Row{10, -20, 340, 600}
           : type == 8 ? SceneFxFrame::Row{400, 200, 0, 0}
                       : SceneFxFrame::Row{1.0F, 0.65F, 0.18F, 0}}};
    }
    scene->camera[3] = 18;
    const reference::ScalarSurfaces view{&f.surfaces, 0, 0};
    std::vector<uint8_t> expected = f.rgba, actual = f.rgba, scratch;
    reference::run(f.frame, expected,
                   [&](const reference::ScalarImage& image, uint32_t x, uint32_t y) {
                     return std::optional<Rgb>(reference::scene_channel(*scene, image, view, x, y));
                   });
    apply_scene_enhancements(*scene, f.frame, actual, scratch, &f.surfaces, 0, 0);
    expect_same(actual, expected, "scale " + std::to_string(scale));
    EXPECT_NE(actual, f.rgba);
  }
}

// Small items, some across the frame's edges and one past them: most pixels lie outside every
// item and keep their bytes.
TEST(EnhancementReference, SparseSceneItemsGiveTheReferenceBytes) {
  for (const uint32_t scale : {1U, 4U}) {
    const ReferenceFrame f(scale);
    const auto w = static_cast<float>(f.frame.width), h = static_cast<float>(f.frame.height);
    auto scene = std::make_unique<SceneFxFrame>();
    scene->camera = {w / 2, h / 2, w, 0};
    const std::array<std::array<float, 3>, 6> places{{
        {0, 0.3F * h, 0},         // ring on the left edge
        {w - 1.5F, 0.6F * h, 6},  // sparks on the right edge
        {0.5F * w, 0.5F * h, 8},  // heat in the middle
        {0.3F * w, -4, 1},        // light above the top
        {1.2F * w, 0.5F * h, 0},  // ring past the right edge
        {0.7F * w, 0.8F * h, 7},  // debris
    }};
    for (size_t i = 0; i < places.size(); ++i) {
      const auto [x, y, type] = places[i];
      scene->items[i] = {{{x, y, 0.06F * w, 0.8F},
                          {type, 300, 0.2F, 0},
                          type == 1   ? SceneFxFrame::Row{10, -20, 340, 600}
                          : type == 8 ? SceneFxFrame::Row{400, 200, 0, 0}
                                      : SceneFxFrame::Row{1.0F, 0.65F, 0.18F, 0}}};
    }
    scene->camera[3] = static_cast<float>(places.size());
    const reference::ScalarSurfaces view{&f.surfaces, 0, 0};
    std::vector<uint8_t> expected = f.rgba, actual = f.rgba, scratch;
    reference::run(f.frame, expected,
                   [&](const reference::ScalarImage& image, uint32_t x, uint32_t y) {
                     return std::optional<Rgb>(reference::scene_channel(*scene, image, view, x, y));
                   });
    apply_scene_enhancements(*scene, f.frame, actual, scratch, &f.surfaces, 0, 0);
    expect_same(actual, expected, "scale " + std::to_string(scale));
    EXPECT_NE(actual, f.rgba);
  }
}

// Each kind of item at the edges of its shape: radii from 0 to past the frame, positions off
// whole pixels and off the frame, rain stretched downwards, turned debris, and strengths and
// colours that are zero or not finite (where a zero weight no longer leaves a pixel alone).
TEST(EnhancementReference, SceneItemShapesGiveTheReferenceBytes) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const uint32_t scale : {1U, 4U}) {
    const ReferenceFrame f(scale);
    const auto w = static_cast<float>(f.frame.width), h = static_cast<float>(f.frame.height);
    const reference::ScalarSurfaces view{&f.surfaces, 0, 0};
    for (int type = 0; type <= 8; ++type) {
      struct Shape {
        float x, y, radius, strength, age, red;
      };
      const Shape shapes[] = {
          {0.5F * w + 0.37F, 0.45F * h + 0.61F, 0.3F * w, 0.8F, 0.2F, 1.0F},
          {0.2F * w, 0.7F * h, 0.06F * w, 1.0F, 0.13F, 0.5F},
          {-0.1F * w, 0.5F * h, 0.4F * w, 0.6F, 0.0F, 1.0F},
          {0.9F * w, -3.5F, 0.7F * w, 0.9F, 0.41F, 0.2F},
          {0.3F * w, 0.3F * h, 0.0F, 0.7F, 0.3F, 1.0F},
          {0.6F * w, 0.6F * h, 0.2F * w, 0.0F, 0.2F, 1.0F},
          {0.4F * w, 0.5F * h, 0.15F * w, inf, 0.2F, 1.0F},
          {0.7F * w, 0.4F * h, 0.15F * w, 0.5F, 0.2F, inf},
          {0.5F * w, 0.5F * h, 0.1F * w, nan, 0.2F, 1.0F},
      };
      auto scene = std::make_unique<SceneFxFrame>();
      scene->camera = {w / 2, h / 2, w, static_cast<float>(std::size(shapes))};
      for (size_t i = 0; i < std::size(shapes); ++i) {
        const Shape& s = shapes[i];
        scene->items[i] = {{{s.x, s.y, s.radius, s.strength},
                            {static_cast<float>(type), i % 2 == 0 ? 350.0F : 250.0F, s.age, 0},
                            type == 1   ? SceneFxFrame::Row{10, -20, 340, 600}
                            : type == 8 ? SceneFxFrame::Row{400, 200, 0, 0}
                                        : SceneFxFrame::Row{s.red, 0.65F, 0.18F, 0}}};
      }
      std::vector<uint8_t> expected = f.rgba, actual = f.rgba, scratch;
      reference::run(
          f.frame, expected, [&](const reference::ScalarImage& image, uint32_t x, uint32_t y) {
            return std::optional<Rgb>(reference::scene_channel(*scene, image, view, x, y));
          });
      RowWorkers workers;
      workers.set_worker_count(2);
      apply_scene_enhancements(*scene, f.frame, actual, scratch, &f.surfaces, 0, 0, &workers);
      expect_same(actual, expected,
                  "type " + std::to_string(type) + " scale " + std::to_string(scale));
    }
  }
}

// Lights whose view position or reach is at an edge: on the surface, at the eye, not finite, a
// reach of zero; each light is worked four pixels at a time and must still give the pixel form's
// bytes.
TEST(EnhancementReference, SceneLightsAtTheEdgesGiveTheReferenceBytes) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const SceneFxFrame::Row lights[] = {
      {10, -20, 340, 600},  {0, 0, 0, 600},      {0, 0, 300, 0.5F},   {10, -20, 340, 0},
      {nan, -20, 340, 600}, {10, inf, 340, 600}, {10, -20, 340, nan}, {-1e30F, 5, 340, 600},
  };
  for (const uint32_t scale : {1U, 4U}) {
    const ReferenceFrame f(scale);
    const auto w = static_cast<float>(f.frame.width), h = static_cast<float>(f.frame.height);
    const reference::ScalarSurfaces view{&f.surfaces, 0, 0};
    auto scene = std::make_unique<SceneFxFrame>();
    scene->camera = {w / 2, h / 2, w, static_cast<float>(std::size(lights))};
    for (size_t i = 0; i < std::size(lights); ++i) {
      const auto k = static_cast<float>(i);
      scene->items[i] = {{{(0.1F + 0.1F * k) * w + 0.3F, (0.2F + 0.07F * k) * h, 0.3F * w, 0.9F},
                          {1, i % 2 == 0 ? 350.0F : 250.0F, i % 3 == 0 ? 0.0F : 0.4F, 0},
                          lights[i]}};
    }
    std::vector<uint8_t> expected = f.rgba, actual = f.rgba, scratch;
    reference::run(f.frame, expected,
                   [&](const reference::ScalarImage& image, uint32_t x, uint32_t y) {
                     return std::optional<Rgb>(reference::scene_channel(*scene, image, view, x, y));
                   });
    RowWorkers workers;
    workers.set_worker_count(2);
    apply_scene_enhancements(*scene, f.frame, actual, scratch, &f.surfaces, 0, 0, &workers);
    expect_same(actual, expected, "scale " + std::to_string(scale));
  }
}

}  // namespace
}  // namespace zorvane::render
