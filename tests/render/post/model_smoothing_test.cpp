#include "render/post/model_smoothing.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace zorvane::render {
namespace {

using Colour = std::array<uint8_t, 4>;

constexpr Colour kStep{200, 100, 50, 77};
constexpr Colour kAround{20, 41, 0, 255};
// (200 + 20 + 1) / 2, (100 + 41 + 1) / 2, (50 + 0 + 1) / 2; alpha stays the step's.
constexpr Colour kMean{110, 71, 25, 77};

// A physical-size RGBA picture with its tag plane, painted pixel by pixel.
struct Picture {
  Framebuffer frame;
  std::vector<uint8_t> rgba;

  Picture(uint32_t logical_width, uint32_t logical_height, uint32_t scale, Colour fill,
          uint8_t tag = 0)
      : frame(logical_width, logical_height, scale) {
    frame.enable_layer_tags(true);
    std::fill(frame.layer_tags.begin(), frame.layer_tags.end(), tag);
    for (size_t i = 0; i < frame.pixels.size(); ++i)
      rgba.insert(rgba.end(), fill.begin(), fill.end());
  }
  void paint(uint32_t x, uint32_t y, Colour colour) {
    std::copy(colour.begin(), colour.end(), rgba.begin() + 4 * (size_t{y} * frame.width + x));
  }
  void tag(uint32_t x, uint32_t y, uint8_t value) { frame.layer_tags[y * frame.width + x] = value; }
  Colour at(uint32_t x, uint32_t y) const {
    Colour c;
    std::copy_n(rgba.begin() + 4 * (size_t{y} * frame.width + x), 4, c.begin());
    return c;
  }
  // Runs the pass and returns the physical pixels it changed, as (index, new colour).
  std::vector<std::pair<size_t, Colour>> smooth(uint8_t level) {
    const std::vector<uint8_t> before = rgba;
    std::vector<uint8_t> scratch;
    smooth_models(level, frame, rgba, scratch, nullptr);
    std::vector<std::pair<size_t, Colour>> changed;
    for (size_t i = 0; i < rgba.size() / 4; ++i) {
      if (!std::equal(rgba.begin() + 4 * i, rgba.begin() + 4 * i + 4, before.begin() + 4 * i)) {
        changed.emplace_back(i, at(i % frame.width, i / frame.width));
      }
    }
    return changed;
  }
};

// A 6 x 6 physical frame of model pixels: a step of kStep at (2, 2) on a diagonal of kStep
// whose other pixels are d apart, kAround everywhere else. Pixel (2, 2) is number 14.
Picture stair(uint32_t scale, uint32_t d, uint8_t centre_tag = 0) {
  Picture p(6 / scale, 6 / scale, scale, kAround);
  p.paint(2, 2, kStep);
  p.paint(2 - d, 2 - d, kStep);
  p.paint(2 + d, 2 + d, kStep);
  p.tag(2, 2, centre_tag);
  return p;
}

TEST(ModelSmoothing, StairStepRepair) {
  using Changes = std::vector<std::pair<size_t, Colour>>;
  const struct {
    const char* name;
    uint32_t scale;
    uint32_t d;
    uint8_t level = 4;
    uint8_t centre_tag = 0;
    Changes expected;
  } cases[] = {
      {.name = "neighbours one pixel away", .scale = 2, .d = 1, .expected = {{14, kMean}}},
      {.name = "neighbours one logical pixel away", .scale = 2, .d = 2, .expected = {{14, kMean}}},
      {.name = "scale 1 never repairs", .scale = 1, .d = 1, .expected = {}},
      {.name = "level 0", .scale = 2, .d = 1, .level = 0, .expected = {}},
      {.name = "level 8", .scale = 2, .d = 1, .level = 8, .expected = {}},
      {.name = "world pixel", .scale = 2, .d = 1, .centre_tag = 2, .expected = {}},
      {.name = "overlay pixel", .scale = 2, .d = 1, .centre_tag = 1, .expected = {}},
      {.name = "textured pixel", .scale = 2, .d = 1, .centre_tag = 4, .expected = {}},
  };
  for (const auto& c : cases) {
    Picture p = stair(c.scale, c.d, c.centre_tag);
    EXPECT_EQ(p.smooth(c.level), c.expected) << c.name;
  }
}

TEST(ModelSmoothing, RepairNeedsModelNeighbours) {
  Picture p = stair(2, 1);
  p.tag(3, 3, 4);  // the down-right diagonal is a textured pixel
  EXPECT_TRUE(p.smooth(4).empty());
}

TEST(ModelSmoothing, FrameWithoutTagsIsLeftAlone) {
  Picture p = stair(2, 1);
  p.frame.enable_layer_tags(false);
  EXPECT_TRUE(p.smooth(7).empty());
}

TEST(ModelSmoothing, FrameOfTheWrongSizeIsLeftAlone) {
  Picture p = stair(2, 1);
  p.rgba.erase(p.rgba.end() - 4, p.rgba.end());
  EXPECT_TRUE(p.smooth(7).empty());
}

TEST(ModelSmoothing, BlurMixesModelAndTexturedNeighbours) {
  // Scale 1, 3 x 3, level 2 (weight 2): only the centre is a model pixel with colour 100; its
  // right neighbour is textured (40), its left one a world pixel (ignored), up and down are
  // HUD pixels (ignored). Average of one neighbour: 40; (2 x 100 + 2 x 40 + 2) / 4 = 70.
  Picture p(3, 3, 1, {0, 0, 0, 255}, 1);
  p.paint(1, 1, {100, 100, 100, 9});
  p.tag(1, 1, 0);
  p.paint(2, 1, {40, 40, 40, 255});
  p.tag(2, 1, 4);
  p.paint(0, 1, {250, 250, 250, 255});
  p.tag(0, 1, 2);
  const auto changes = p.smooth(2);
  // The textured pixel is blurred too: its model-class neighbours are the centre (left) and
  // itself (right, clamped at the border): (100 + 40 + 1) / 2 = 70, then
  // (2 x 40 + 2 x 70 + 2) / 4 = 55.
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0], (std::pair<size_t, Colour>{4, {70, 70, 70, 9}}));
  EXPECT_EQ(changes[1], (std::pair<size_t, Colour>{5, {55, 55, 55, 255}}));
}

TEST(ModelSmoothing, BorderNeighboursAreClamped) {
  // A lone model pixel at (0, 0) of a one-row HUD frame: left, up and down clamp onto itself, so it
  // is averaged with itself and keeps its colour; a model neighbour to the right pulls it.
  Picture p(2, 1, 1, {0, 0, 0, 255}, 1);
  p.paint(0, 0, {100, 0, 0, 255});
  p.tag(0, 0, 0);
  EXPECT_TRUE(p.smooth(3).empty());
  p.paint(1, 0, {0, 0, 0, 255});
  p.tag(1, 0, 0);
  // Pixel 0: left, up and down are itself (100), right 0: (300 + 2) / 4 = 75, then
  // (1 x 100 + 3 x 75 + 2) / 4 = 81. Pixel 1: (100 + 2) / 4 = 25, then (3 x 25 + 2) / 4 = 19.
  const auto changes = p.smooth(3);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0], (std::pair<size_t, Colour>{0, {81, 0, 0, 255}}));
  EXPECT_EQ(changes[1], (std::pair<size_t, Colour>{1, {19, 0, 0, 255}}));
}

// A random frame of model, textured and other pixels in few colours, so stair steps occur.
Picture random_picture(uint32_t width, uint32_t height, uint32_t scale, uint32_t seed) {
  Picture p(width, height, scale, {0, 0, 0, 255});
  std::mt19937 random(seed);
  const Colour colours[3] = {{255, 0, 0, 255}, {0, 128, 64, 200}, {10, 20, 30, 255}};
  for (uint32_t y = 0; y < p.frame.height; ++y) {
    for (uint32_t x = 0; x < p.frame.width; ++x) {
      p.paint(x, y, colours[random() % 3]);
      const uint32_t t = random() % 8;
      p.tag(x, y, static_cast<uint8_t>(t < 5 ? 0 : t - 3));  // mostly model pixels
    }
  }
  return p;
}

TEST(ModelSmoothing, ScratchThatIsTheFrameGivesTheSameResult) {
  Picture apart = random_picture(40, 30, 2, 7);
  Picture same = apart;
  std::vector<uint8_t> scratch;
  smooth_models(7, apart.frame, apart.rgba, scratch, nullptr);
  smooth_models(7, same.frame, same.rgba, same.rgba, nullptr);
  EXPECT_TRUE(apart.rgba == same.rgba);
}

TEST(ModelSmoothing, PoolGivesTheSameResult) {
  // 256 x 256 logical at scale 2: 262,144 physical pixels, above the pool's threshold.
  RowWorkers workers;
  workers.set_worker_count(4);
  for (const uint8_t level : {3, 5, 7}) {
    Picture serial = random_picture(256, 256, 2, level);
    Picture parallel = serial;
    std::vector<uint8_t> scratch;
    smooth_models(level, serial.frame, serial.rgba, scratch, nullptr);
    smooth_models(level, parallel.frame, parallel.rgba, scratch, &workers);
    EXPECT_TRUE(serial.rgba == parallel.rgba) << int{level};
  }
}

}  // namespace
}  // namespace zorvane::render
