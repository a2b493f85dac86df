#include "render/glow/bloom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/rgba_frame_kit.h"

namespace zorvane::render {
namespace {

using test::Colour;
using test::RgbaFrame;

TEST(Bloom, ContributionByLargestChannel) {
  const struct {
    uint8_t m;
    float expected;
  } cases[] = {
      {0, 0.0f}, {1, 0.0f}, {127, 0.0f}, {128, 0.0000255f}, {204, 0.375f}, {255, 0.6f},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(bloom_contribution(c.m), c.expected, 0.0000005f + c.expected * 0.002f) << int{c.m};
  }
  EXPECT_FLOAT_EQ(bloom_linear(255), 1.0f);
  EXPECT_FLOAT_EQ(bloom_linear(51), 0.04f);
}

// A channel whose glow is 0 may go through the composite's formula: every byte's linear light
// comes back as the byte.
TEST(Bloom, EveryByteComesBackFromItsLinearLight) {
  for (int c = 0; c < 256; ++c) {
    const float v = bloom_linear(static_cast<uint8_t>(c));
    EXPECT_EQ(static_cast<int>(std::floor(std::sqrt(v) * 255.0f + 0.5f)), c);
  }
}

TEST(Bloom, DarkFrameIsUnchanged) {
  RgbaFrame f = test::random_frame(20, 14, 2, 8);
  for (size_t i = 0; i < f.rgba.size(); ++i) {
    if (i % 4 != 3) f.rgba[i] &= 0x7F;  // every channel 127 or below
  }
  const std::vector<uint8_t> before = f.rgba;
  BloomPass bloom;
  bloom.apply(3, 3, f.frame, f.rgba, nullptr);
  EXPECT_EQ(f.rgba, before);
}

TEST(Bloom, LevelsOutOfRangeOrBothZeroDoNothing) {
  for (const auto& [model, world] : {std::pair<uint8_t, uint8_t>{4, 0}, {0, 4}, {0, 0}, {4, 4}}) {
    RgbaFrame f(8, 8, 1, {255, 255, 255, 255});
    const std::vector<uint8_t> before = f.rgba;
    BloomPass bloom;
    bloom.apply(model, world, f.frame, f.rgba, nullptr);
    EXPECT_EQ(f.rgba, before) << int{model} << "," << int{world};
  }
}

// A black 16 x 16 frame at scale 1 with one white pixel at (7, 7) of the given tag; returns the
// frame after bloom.
RgbaFrame bloom_of_one(uint8_t tag, uint8_t model_level, uint8_t world_level) {
  RgbaFrame f(16, 16, 1, {0, 0, 0, 255});
  f.paint(7, 7, {255, 255, 255, 255}, tag);
  BloomPass bloom;
  bloom.apply(model_level, world_level, f.frame, f.rgba, nullptr);
  return f;
}

TEST(Bloom, BrightPixelGlowsAroundIt) {
  const RgbaFrame f = bloom_of_one(test::kModelTag, 2, 0);
  EXPECT_GT(f.at(6, 7)[0], 0);
  EXPECT_GT(f.at(9, 9)[2], 0);
  EXPECT_EQ(f.at(6, 7)[3], 255);
  EXPECT_EQ(f.at(7, 7), (Colour{255, 255, 255, 255}));
}

TEST(Bloom, WeakerClassContributesByTheRatioOfStrengths) {
  // Model level 3, world level 1: a world pixel gives 0.4 / 1.5 of the light a model pixel gives,
  // and both are blended at strength 1.5. Compare in linear light away from the source.
  const RgbaFrame model = bloom_of_one(test::kModelTag, 3, 1);
  const RgbaFrame world = bloom_of_one(test::kWorldTag, 3, 1);
  const float m = std::pow(model.at(5, 7)[1] / 255.0f, 2.0f);
  const float w = std::pow(world.at(5, 7)[1] / 255.0f, 2.0f);
  ASSERT_GT(m, 0.0f);
  EXPECT_NEAR(w / m, 0.4f / 1.5f, 0.03f);
}

TEST(Bloom, HudNeitherGivesNorTakesLight) {
  const RgbaFrame hud_source = bloom_of_one(test::kHudTag, 3, 3);
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      if (x != 7 || y != 7) {
        EXPECT_EQ(hud_source.at(x, y), (Colour{0, 0, 0, 255}));
      }
    }
  }
  RgbaFrame f(16, 16, 1, {0, 0, 0, 255});
  f.paint(7, 7, {255, 255, 255, 255});
  f.paint(8, 7, {0, 0, 0, 255}, test::kHudTag);
  BloomPass bloom;
  bloom.apply(3, 3, f.frame, f.rgba, nullptr);
  EXPECT_EQ(f.at(8, 7), (Colour{0, 0, 0, 255}));
  EXPECT_GT(f.at(6, 7)[0], 0);
}

TEST(Bloom, BoxBlurRepeatsTheEdges) {
  using Cell = BloomPass::Cell;
  const std::vector<Cell> row = {{0, 0, 0}, {3, 6, 9}, {0, 0, 0}, {0, 0, 0}};
  std::vector<Cell> out;
  BloomPass::blur(row, out, 4, 1, 1, true);
  const std::vector<Cell> expected = {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {0, 0, 0}};
  EXPECT_EQ(out, expected);
  // The same cells as a column.
  BloomPass::blur(row, out, 1, 4, 1, false);
  EXPECT_EQ(out, expected);
}

TEST(Bloom, PartialLastCellAndRescale) {
  // 13 x 7 at scale 1: cells of 2 leave a half column and a half row; then a wider frame at
  // scale 2 rebuilds the column table.
  BloomPass bloom;
  RgbaFrame small = test::random_frame(13, 7, 1, 2);
  bloom.apply(2, 1, small.frame, small.rgba, nullptr);
  RgbaFrame wide = test::random_frame(21, 9, 2, 3);
  RgbaFrame fresh = wide;
  bloom.apply(2, 1, wide.frame, wide.rgba, nullptr);
  BloomPass other;
  other.apply(2, 1, fresh.frame, fresh.rgba, nullptr);
  EXPECT_EQ(wide.rgba, fresh.rgba);
}

TEST(Bloom, PoolGivesTheSameBytes) {
  // 512 x 512 physical pixels: above both thresholds of the pool.
  RowWorkers workers;
  workers.set_worker_count(4);
  RgbaFrame serial = test::random_frame(256, 256, 2, 9);
  RgbaFrame parallel = serial;
  BloomPass a, b;
  a.apply(3, 1, serial.frame, serial.rgba, nullptr);
  b.apply(3, 1, parallel.frame, parallel.rgba, &workers);
  EXPECT_EQ(serial.rgba, parallel.rgba);
}

TEST(Bloom, SplitLayer) {
  // Pixel 0: untouched after bloom; pixel 1: changed by a later pass.
  std::vector<uint8_t> base = {10, 200, 30, 40, 10, 20, 30, 40};
  std::vector<uint8_t> bloom = {50, 190, 31, 40, 50, 60, 70, 40};
  const std::vector<uint8_t> frame = {50, 190, 31, 40, 1, 2, 3, 77};
  split_bloom_layer(base, bloom, frame, nullptr);
  EXPECT_EQ(bloom, (std::vector<uint8_t>{40, 0, 1, 255, 0, 0, 0, 255}));
  EXPECT_EQ(base, (std::vector<uint8_t>{10, 200, 30, 40, 1, 2, 3, 77}));

  std::vector<uint8_t> short_base = {1, 2, 3};
  std::vector<uint8_t> short_bloom = {4, 5, 6};
  split_bloom_layer(short_base, short_bloom, {7, 8, 9}, nullptr);
  EXPECT_EQ(short_base, (std::vector<uint8_t>{1, 2, 3}));
}

// Long planes split in blocks, on the caller and on the pool, keep the per-pixel rule: kept light
// where the frame is still what bloom made (some equal in colour but not in alpha), the final
// colour elsewhere, and every alpha as the rule sets it.
TEST(Bloom, SplitLayerOfLongPlanesKeepsThePixelRule) {
  constexpr size_t kPixels = 1024 * 300 + 7;  // above the pool's threshold, with a tail
  std::vector<uint8_t> base(4 * kPixels), bloom(4 * kPixels), frame(4 * kPixels);
  uint32_t state = 12345;
  const auto next = [&state] {
    state = state * 1664525U + 1013904223U;
    return static_cast<uint8_t>(state >> 24);
  };
  for (size_t i = 0; i < kPixels; ++i) {
    for (size_t k = 0; k < 4; ++k) {
      base[4 * i + k] = next();
      bloom[4 * i + k] = next();
    }
    const uint8_t kind = next() % 3;  // 0 kept, 1 changed, 2 changed in alpha only
    for (size_t k = 0; k < 4; ++k) frame[4 * i + k] = kind == 1 ? next() : bloom[4 * i + k];
    if (kind == 2) frame[4 * i + 3] = static_cast<uint8_t>(bloom[4 * i + 3] + 1);
  }
  std::vector<uint8_t> want_base = base, want_bloom = bloom;
  for (size_t i = 0; i < kPixels; ++i) {
    uint8_t* b = &want_base[4 * i];
    uint8_t* light = &want_bloom[4 * i];
    const uint8_t* f = &frame[4 * i];
    const bool kept = std::equal(light, light + 4, f);
    for (size_t k = 0; k < 3; ++k) {
      light[k] = kept && light[k] > b[k] ? static_cast<uint8_t>(light[k] - b[k]) : 0;
      if (!kept) b[k] = f[k];
    }
    b[3] = f[3];
    light[3] = 255;
  }
  RowWorkers workers;
  workers.set_worker_count(3);
  for (RowWorkers* pool : {static_cast<RowWorkers*>(nullptr), &workers}) {
    SCOPED_TRACE(pool != nullptr ? "pool" : "caller");
    std::vector<uint8_t> got_base = base, got_bloom = bloom;
    split_bloom_layer(got_base, got_bloom, frame, pool);
    EXPECT_TRUE(got_base == want_base);
    EXPECT_TRUE(got_bloom == want_bloom);
  }
}

}  // namespace
}  // namespace zorvane::render
