/*
 * Checks the global enhancement pass on small pictures whose results can be worked out by hand.
 * Most tests build a frame, run the pass over its bytes in place and compare them with fixed
 * values or with another frame's bytes; one asks for a single channel as a float instead. Each
 * effect's level is a two-bit field in the flags.
 */
#include "render/enhance/global_enhancements.h"

#include <gtest/gtest.h>

#include "tests/render/enhance/enhance_kit.h"

namespace zorvane::render {
namespace {

using test::EnhanceFrame;

constexpr uint32_t kVignette3 = 3u << 14;
constexpr uint32_t kFilmGrain3 = 3u << 16;

TEST(GlobalEnhancements, IgnoredBitsDoNothing) {
  EnhanceFrame f(9, 9);
  test::fill_pattern(f);
  const std::vector<uint8_t> before = f.rgba;
  std::vector<uint8_t> scratch{1, 2, 3};
  // Bits 6-7 and 20-21, which lie between the effects' level fields.
  apply_global_enhancements(0xC0 | 0x300000, f.frame, f.rgba, scratch, 1.0F);
  EXPECT_EQ(f.rgba, before);
  EXPECT_EQ(scratch, (std::vector<uint8_t>{1, 2, 3})) << "returns before copying";
}

TEST(GlobalEnhancements, VignetteFactor) {
  // Level 3 multiplies by 1 - min(0.36 r2, 1); the centre of an odd frame has r2 = 0 and the
  // corner of a 9 x 9 frame r2 = 2 (8/9)^2, a factor of 0.4311.
  struct Case {
    uint32_t flags;
    uint32_t x;
    uint32_t y;
    uint8_t expected;
  };
  // At (8, 4) only x is off centre: r2 = (8/9)^2 = 0.790, the factor 0.7156, and 200 becomes 143.
  // The last row is level 1, a third of the strength: 200 * (1 - 0.12 * 1.580) = 162.
  const Case cases[] = {
      {kVignette3, 4, 4, 200}, {kVignette3, 0, 0, 86}, {kVignette3, 8, 8, 86},
      {kVignette3, 8, 4, 143}, {1u << 14, 0, 0, 162},
  };
  for (const Case& c : cases) {
    EnhanceFrame f(9, 9, 200);
    std::vector<uint8_t> scratch;
    apply_global_enhancements(c.flags, f.frame, f.rgba, scratch, 0.0F);
    EXPECT_EQ(f.pixel(c.x, c.y)[0], c.expected) << c.x << "," << c.y;
    EXPECT_EQ(f.pixel(c.x, c.y)[3], 255);
  }
}

TEST(GlobalEnhancements, VignetteAtTheExtremeOfALargeFrame) {
  EnhanceFrame f(1024, 4, 255);
  const EnhancementImage image{
      f.rgba.data(), f.frame.layer_tags.data(), f.frame.pixels.data(), 1024, 4, 1};
  // r2 = (1023/1024)^2 + (3/4)^2 here; the limit r2 = 2 would give 0.28.
  const float r2 = (1023.0F / 1024) * (1023.0F / 1024) + 0.75F * 0.75F;
  // The picture is full white, so the channel returned is the factor itself, about 0.438, with no
  // rounding to a byte.
  EXPECT_FLOAT_EQ(global_channel(kVignette3, image, 0, 0, 0)[0], 1 - 0.36F * r2);
}

TEST(GlobalEnhancements, FilmGrainHoldsForATwentyFourthOfASecond) {
  EnhanceFrame a(16, 16, 128), b(16, 16, 128), c(16, 16, 128);
  std::vector<uint8_t> scratch;
  // In ticks of 1/24 s, 0.001 and 0.04 both fall in tick 0 (0.04 * 24 = 0.96), while 0.05 falls in
  // tick 1 (1.2).
  apply_global_enhancements(kFilmGrain3, a.frame, a.rgba, scratch, 0.001F);
  apply_global_enhancements(kFilmGrain3, b.frame, b.rgba, scratch, 0.04F);
  apply_global_enhancements(kFilmGrain3, c.frame, c.rgba, scratch, 0.05F);
  EXPECT_EQ(a.rgba, b.rgba);
  EXPECT_NE(a.rgba, c.rgba);
  const uint8_t* p = a.pixel(3, 5);
  EXPECT_EQ(p[0], p[1]) << "the same noise in every channel";
  EXPECT_EQ(p[1], p[2]);
}

TEST(GlobalEnhancements, HudIsNeverTouched) {
  EnhanceFrame f(9, 9, 200);
  // The corner is where the vignette is strongest: without the HUD tag this pixel would become 86.
  f.frame.layer_tags[0] = 1;
  std::vector<uint8_t> scratch;
  apply_global_enhancements(kVignette3, f.frame, f.rgba, scratch, 0.0F);
  EXPECT_EQ(f.pixel(0, 0)[0], 200);
}

TEST(GlobalEnhancements, RowWorkersGiveTheSameBytes) {
  EnhanceFrame f(24, 48);
  test::fill_pattern(f);
  f.frame.layer_tags[100] = 1;
  // Copied before the first pass, so that both runs start from the same bytes and tags.
  EnhanceFrame g = f;
  std::vector<uint8_t> scratch;
  constexpr uint32_t kEverything = 0x3CFFF3F;
  apply_global_enhancements(kEverything, f.frame, f.rgba, scratch, 1.7F);
  RowWorkers workers;
  workers.set_worker_count(3);
  apply_global_enhancements(kEverything, g.frame, g.rgba, g.rgba, 1.7F, &workers);
  EXPECT_EQ(f.rgba, g.rgba);
}

}  // namespace
}  // namespace zorvane::render
