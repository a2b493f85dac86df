/*
 * Runs apply_scene_enhancements over small RGBA frames and checks single pixels or the whole
 * buffer. A test describes its effects through scene_with as items of three rows: centre, size and
 * strength first, then kind and depth, then data that depends on the kind, such as a colour.
 * Surfaces go in by pointer, null for none, and decide whether lights show and whether items are
 * hidden. The last test compares a run without workers to one with them.
 */
#include "render/enhance/scene_enhancements.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/render/enhance/enhance_kit.h"

namespace zorvane::render {
namespace {

using test::EnhanceFrame;

// Stores the item count as a float in camera[3], so an empty list gives 0. Callers pass at most 48
// items, the length of the array.
std::unique_ptr<SceneFxFrame> scene_with(
    std::initializer_list<std::array<SceneFxFrame::Row, 3>> items) {
  auto scene = std::make_unique<SceneFxFrame>();
  scene->camera = {8, 8, 256, static_cast<float>(items.size())};
  size_t i = 0;
  for (const auto& item : items) scene->items[i++] = item;
  return scene;
}

TEST(SceneEnhancements, NoItemsLeaveTheFrame) {
  EnhanceFrame f(16, 16);
  test::fill_pattern(f);
  const std::vector<uint8_t> before = f.rgba;
  std::vector<uint8_t> scratch;
  const auto scene = scene_with({});
  apply_scene_enhancements(*scene, f.frame, f.rgba, scratch, nullptr, 0, 0);
  EXPECT_EQ(f.rgba, before);
}

TEST(SceneEnhancements, DebrisCoversItsSquare) {
  EnhanceFrame f(16, 16, 0);
  // The colour scales to rounded bytes: 0.24 x 255 = 61.2 gives 61, 0.18 x 255 = 45.9 gives 46 and
  // 0.13 x 255 = 33.15 gives 33. Pixel (0, 0) lies 8 from the centre, past the size of 4.
  const auto scene = scene_with({{{{8, 8, 4, 1}, {7, 100, 0, 0}, {0.24F, 0.18F, 0.13F, 0}}}});
  std::vector<uint8_t> scratch;
  apply_scene_enhancements(*scene, f.frame, f.rgba, scratch, nullptr, 0, 0);
  EXPECT_EQ(std::vector<uint8_t>(f.pixel(8, 8), f.pixel(8, 8) + 4),
            (std::vector<uint8_t>{61, 46, 33, 255}));
  EXPECT_EQ(f.pixel(0, 0)[0], 0) << "outside the square";
}

TEST(SceneEnhancements, SparkGlowsAtItsCentre) {
  EnhanceFrame f(16, 16, 0);
  // Strength 0.5 halves the colour: 127.5 rounds to 128, 82.9 to 83 and 22.95 to 23. Pixel (11, 8)
  // is 3 from the centre, past the radius of 2.5.
  const auto scene =
      scene_with({{{{8, 8, 2.5F, 0.5F}, {6, 100, 0.1F, 0}, {1.0F, 0.65F, 0.18F, 0}}}});
  std::vector<uint8_t> scratch;
  apply_scene_enhancements(*scene, f.frame, f.rgba, scratch, nullptr, 0, 0);
  // m = 0 + e g2 g2 colour with g2 = 1 at the centre.
  EXPECT_EQ(std::vector<uint8_t>(f.pixel(8, 8), f.pixel(8, 8) + 3),
            (std::vector<uint8_t>{128, 83, 23}));
  EXPECT_EQ(f.pixel(11, 8)[0], 0) << "beyond the radius";
}

TEST(SceneEnhancements, LightsNeedASurface) {
  // Light: view position (0, 0) at depth 100, world radius 400, strength 1.
  const auto scene = scene_with({{{{8, 8, 20, 1}, {1, 100, 1, 0}, {0, 0, 100, 400}}}});
  EnhanceFrame bare(16, 16, 40);
  const std::vector<uint8_t> before = bare.rgba;
  std::vector<uint8_t> scratch;
  apply_scene_enhancements(*scene, bare.frame, bare.rgba, scratch, nullptr, 0, 0);
  EXPECT_EQ(bare.rgba, before) << "no surfaces";
  apply_scene_enhancements(*scene, bare.frame, bare.rgba, scratch, &bare.surfaces, 0, 0);
  EXPECT_EQ(bare.rgba, before) << "no written surface";

  EnhanceFrame lit(16, 16, 40);
  // The surface lies 50 behind the light, well within its radius of 400. The frame starts grey, so
  // red above blue can only come from the light.
  lit.flat_surface(150, 0, 0, -1);
  apply_scene_enhancements(*scene, lit.frame, lit.rgba, scratch, &lit.surfaces, 0, 0);
  EXPECT_GT(lit.pixel(8, 8)[0], 40);
  EXPECT_GT(lit.pixel(8, 8)[0], lit.pixel(8, 8)[2]) << "an explosion light is orange";
}

TEST(SceneEnhancements, ItemsBehindTheSurfaceAreHidden) {
  EnhanceFrame f(16, 16, 0);
  f.flat_surface(50);
  const auto scene = scene_with({{{{8, 8, 2.5F, 1}, {6, 100, 0.1F, 0}, {1, 1, 1, 0}}}});
  std::vector<uint8_t> scratch;
  apply_scene_enhancements(*scene, f.frame, f.rgba, scratch, &f.surfaces, 0, 0);
  EXPECT_EQ(f.pixel(8, 8)[0], 0);
}

TEST(SceneEnhancements, CountBeyondTheItemArrayReadsOnly48Items) {
  EnhanceFrame f(16, 16, 0);
  auto scene = scene_with({{{{8, 8, 4, 1}, {7, 100, 0, 0}, {1, 1, 1, 0}}}});
  scene->camera[3] = 1e9F;  // the other 47 items are zero: sparks of strength 0
  std::vector<uint8_t> scratch;
  apply_scene_enhancements(*scene, f.frame, f.rgba, scratch, nullptr, 0, 0);
  EXPECT_EQ(f.pixel(8, 8)[0], 255);
}

TEST(SceneEnhancements, HudIsNeverTouched) {
  EnhanceFrame f(16, 16, 0);
  // Tags are indexed as y x 16 + x, so only pixel (8, 8) is tagged; its neighbour in the same
  // square must still be painted.
  f.frame.layer_tags[8 * 16 + 8] = 1;
  const auto scene = scene_with({{{{8, 8, 4, 1}, {7, 100, 0, 0}, {1, 1, 1, 0}}}});
  std::vector<uint8_t> scratch;
  apply_scene_enhancements(*scene, f.frame, f.rgba, scratch, nullptr, 0, 0);
  EXPECT_EQ(f.pixel(8, 8)[0], 0);
  EXPECT_EQ(f.pixel(7, 8)[0], 255);
}

TEST(SceneEnhancements, RowWorkersGiveTheSameBytes) {
  EnhanceFrame f(24, 48);
  test::fill_pattern(f);
  f.flat_surface(150, 0.2F, 0, -0.9F);
  const auto scene = scene_with({
      {{{12, 20, 10, 0.8F}, {0, 100, 0.2F, 0}, {0, 0, 0, 0}}},
      {{{5, 30, 30, 1}, {1, 120, 0, 0}, {-20, 10, 120, 500}}},
      {{{14, 10, 6, 0.6F}, {2, 90, 0.1F, 0}, {0.15F, 0.55F, 1, 0}}},
      {{{10, 40, 5, 1}, {7, 80, 0.3F, 0}, {0.24F, 0.18F, 0.13F, 0}}},
      {{{18, 25, 12, 1}, {8, 100, 0.2F, 0}, {300, 150, 0, 0}}},
      {{{3, 3, 3, 1}, {4, 100, 0.2F, 0}, {0.5F, 0.5F, 0.8F, 0}}},
  });
  // Copied before the first run, because the pass writes into rgba in place and both runs need the
  // same starting bytes.
  EnhanceFrame g = f;
  std::vector<uint8_t> scratch;
  apply_scene_enhancements(*scene, f.frame, f.rgba, scratch, &f.surfaces, 0, 0);
  RowWorkers workers;
  workers.set_worker_count(3);
  apply_scene_enhancements(*scene, g.frame, g.rgba, g.rgba, &g.surfaces, 0, 0, &workers);
  EXPECT_EQ(f.rgba, g.rgba);
}

}  // namespace
}  // namespace zorvane::render
