#include "app/window/enhanced_lighting.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "solid_rgba.h"

namespace zorvane::app {
namespace {

using render::Framebuffer;
using render::RowWorkers;
using render::SurfaceBuffer;

// A frame of one palette index with its RGBA plane of one colour, and a surface buffer of the
// same size whose samples face the viewer at `depth`.
struct LitScene {
  Framebuffer frame;
  std::vector<uint8_t> rgba;
  SurfaceBuffer surfaces;

  LitScene(uint32_t logical, uint32_t scale, std::array<uint8_t, 3> colour, float depth = 100.0f)
      : frame(logical, logical, scale) {
    std::fill(frame.pixels.begin(), frame.pixels.end(), uint8_t{7});
    rgba = solid_rgba(frame.pixels.size(), colour);
    surfaces.resize(frame.width, frame.height);
    for (uint32_t y = 0; y < frame.height; ++y) {
      for (uint32_t x = 0; x < frame.width; ++x) surfaces.write(x, y, {0, 0, -1, depth}, 7);
    }
  }

  std::array<uint8_t, 3> at(uint32_t x, uint32_t y) const {
    const size_t i = (size_t{y} * frame.width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
  }

  void light(uint8_t level, int32_t dx = 0, int32_t dy = 0) {
    RowWorkers workers;
    apply_rtx_lighting(frame, rgba, surfaces, dx, dy, level, workers);
  }
};

TEST(EnhancedLighting, FacingPixelAtFullStrength) {
  // Normal (0, 0, -1): key 0.613, fill 0.881, highlight 0.895^8; gain 1.1165 eased to 1.0708 by
  // the pixel's peak of 100.
  LitScene scene(4, 1, {100, 50, 20});
  scene.light(3);
  EXPECT_EQ(scene.at(1, 1), (std::array<uint8_t, 3>{111, 56, 23}));
  // The outer border is never visited.
  EXPECT_EQ(scene.at(0, 1), (std::array<uint8_t, 3>{100, 50, 20}));
  EXPECT_EQ(scene.at(3, 3), (std::array<uint8_t, 3>{100, 50, 20}));
}

TEST(EnhancedLighting, NothingToDo) {
  struct Case {
    const char* name;
    uint32_t logical;
    uint8_t level;
    bool empty_dirty = false;
    std::array<uint8_t, 3> colour;
  };
  const Case cases[] = {
      {.name = "level 0 is the identity", .logical = 4, .level = 0, .colour = {100, 50, 20}},
      {.name = "two pixels wide", .logical = 2, .level = 3, .colour = {100, 50, 20}},
      {.name = "empty dirty rectangle",
       .logical = 4,
       .level = 3,
       .empty_dirty = true,
       .colour = {100, 50, 20}},
      {.name = "black pixels stay black", .logical = 4, .level = 3, .colour = {0, 0, 0}},
  };
  for (const Case& c : cases) {
    LitScene scene(c.logical, 1, c.colour);
    if (c.empty_dirty) scene.surfaces.clear_dirty();
    const std::vector<uint8_t> before = scene.rgba;
    scene.light(c.level);
    EXPECT_EQ(scene.rgba, before) << c.name;
  }
}

TEST(EnhancedLighting, SamplesOfAnotherIndexAreNotLit) {
  LitScene scene(4, 1, {100, 50, 20});
  scene.frame.pixels[1 * 4 + 1] = 8;
  scene.light(3);
  EXPECT_EQ(scene.at(1, 1), (std::array<uint8_t, 3>{100, 50, 20}));
  EXPECT_EQ(scene.at(2, 1), (std::array<uint8_t, 3>{111, 56, 23}));
}

TEST(EnhancedLighting, NeighboursAreReadAtTheScaleDistanceAndNeverOutside) {
  // Scale 3: the neighbours of x = 1 lie at x = -2 (outside the frame) and x = 4.
  LitScene plain(4, 3, {100, 50, 20});
  // Read without bounds, (-2, 4) would be the nearer pixel at the end of the row above.
  plain.surfaces.write(10, 3, {0, 0, -1, 10.0f}, 7);
  plain.light(3);
  const auto unoccluded = plain.at(1, 4);
  EXPECT_EQ(unoccluded, (std::array<uint8_t, 3>{111, 56, 23}));

  LitScene occluded(4, 3, {100, 50, 20});
  // A nearer surface three pixels to the right occludes; one pixel to the right would not count.
  occluded.surfaces.write(4, 4, {0, 0, -1, 10.0f}, 7);
  occluded.surfaces.write(2, 7, {0, 0, -1, 10.0f}, 7);
  occluded.light(3);
  const auto darker = occluded.at(1, 4);
  EXPECT_LT(darker[0], unoccluded[0]);
  EXPECT_EQ(occluded.at(1, 7), unoccluded);

  // A buffer reaching past the frame's left edge: its nearer sample left of x = 1 lies outside
  // the frame and counts as not matching.
  LitScene wide(4, 3, {100, 50, 20});
  wide.surfaces.resize(15, 12);
  for (uint32_t y = 0; y < 12; ++y) {
    for (uint32_t x = 0; x < 15; ++x) wide.surfaces.write(x, y, {0, 0, -1, 100.0f}, 7);
  }
  wide.surfaces.write(1, 4, {0, 0, -1, 10.0f}, 7);
  wide.light(3, -3, 0);
  EXPECT_EQ(wide.at(1, 4), unoccluded);
}

TEST(EnhancedLighting, BufferPlacedOffTheFrameReadsOnlyWhatOverlaps) {
  LitScene scene(6, 1, {100, 50, 20});
  SurfaceBuffer small;
  small.resize(3, 3);
  for (uint32_t y = 0; y < 3; ++y) {
    for (uint32_t x = 0; x < 3; ++x) small.write(x, y, {0, 0, -1, 100.0f}, 7);
  }
  scene.surfaces = small;
  // The buffer lies at (4, 4): only frame pixel (4, 4) is inside both and off the border.
  scene.light(3, 4, 4);
  EXPECT_EQ(scene.at(4, 4), (std::array<uint8_t, 3>{111, 56, 23}));
  EXPECT_EQ(scene.at(3, 3), (std::array<uint8_t, 3>{100, 50, 20}));
  EXPECT_EQ(scene.at(5, 5), (std::array<uint8_t, 3>{100, 50, 20}));
  // Far off: nothing at all.
  const std::vector<uint8_t> before = scene.rgba;
  scene.light(3, -100, 50);
  EXPECT_EQ(scene.rgba, before);
}

TEST(EnhancedLighting, WorkersGiveTheSamePicture) {
  LitScene one(64, 4, {180, 90, 40});
  LitScene four(64, 4, {180, 90, 40});
  for (LitScene* scene : {&one, &four}) {
    for (uint32_t y = 0; y < scene->frame.height; y += 5) {
      scene->surfaces.write(y % scene->frame.width, y, {0.3f, -0.2f, 0.9f, 50.0f}, 7);
    }
  }
  RowWorkers single;
  single.set_worker_count(1);
  RowWorkers several;
  several.set_worker_count(4);
  apply_rtx_lighting(one.frame, one.rgba, one.surfaces, 0, 0, 2, single);
  apply_rtx_lighting(four.frame, four.rgba, four.surfaces, 0, 0, 2, several);
  EXPECT_EQ(one.rgba, four.rgba);
}

TEST(EnhancedLighting, HighlightPowerIsTheLibrarysPow) {
  // Floats spread over the whole range from 0 to infinity, and every float of a stretch of the
  // highlight's own range (a normal near the highlight direction).
  const auto expect_pow = [](uint32_t bits) {
    const auto x = std::bit_cast<float>(bits);
    ASSERT_EQ(std::bit_cast<uint32_t>(highlight_power(x)),
              std::bit_cast<uint32_t>(std::pow(x, 8.0f)))
        << "x = " << x;
  };
  for (uint32_t bits = 0; bits <= 0x7F800000U; bits += 2039) expect_pow(bits);
  for (uint32_t bits = std::bit_cast<uint32_t>(0.9f); bits < std::bit_cast<uint32_t>(0.9f) + 200000;
       ++bits) {
    expect_pow(bits);
  }
  EXPECT_EQ(highlight_power(-0.0f), 0.0f);
}

}  // namespace
}  // namespace zorvane::app
