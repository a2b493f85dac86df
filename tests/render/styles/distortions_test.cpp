/*
 * Checks the styles that displace pixels, in two layers. The first tests call distortion_sources
 * directly and compare the coordinates it returns, one source for each of red, green and blue,
 * which may lie outside the frame. The others run apply_effect on small frames, where those
 * coordinates are clamped, tested against the pixel's class and turned into colours written back
 * into the same buffer. The last test compares apply_effect, with a worker pool, byte for byte
 * with apply_effect_reference over large frames.
 */
#include "render/styles/distortions.h"

#include <gtest/gtest.h>

#include <vector>

#include "render/styles/frame_styles.h"
#include "tests/support/rgba_frame_kit.h"

namespace zorvane::render {
namespace {

using test::Colour;
using test::RgbaFrame;

// A frame of the given physical size that no formula but PIXEL SORT reads.
StyleFrame sized(int64_t width, int64_t height, int64_t scale) {
  // Both pointers are null, so this view serves only styles that work from coordinates and sizes
  // alone. A style that looks at colours needs a view over a real RgbaFrame, as the pixel sort
  // test builds.
  return {nullptr, nullptr, width, height, scale};
}

// The kaleidoscope rows follow |2x + 1 - W| and |2y + 1 - H|: for (3, 5) in 16 x 8 that is |7 -
// 16| = 9 and |11 - 8| = 3.
TEST(Distortions, SourceCoordinates) {
  const struct {
    const char* name;
    Effect effect;
    // Only scale has a default, so a row that leaves it out runs at 1. The last row sets 2, and
    // its shift doubles from (12, -8) to (24, -16).
    int64_t width, height, scale = 1;
    int64_t x, y;
    // Raw coordinates in physical pixels, before any clamping, which is why -1, -2, -3 and -11 are
    // valid expectations here.
    SourcePixel expected;
  } cases[] = {
      {.name = "kaleidoscope corner",
       .effect = Effect::kKaleidoscope,
       .width = 16,
       .height = 8,
       .x = 0,
       .y = 0,
       .expected = {15, 7}},
      {.name = "kaleidoscope centre",
       .effect = Effect::kKaleidoscope,
       .width = 16,
       .height = 8,
       .x = 8,
       .y = 4,
       .expected = {1, 1}},
      {.name = "kaleidoscope inside",
       .effect = Effect::kKaleidoscope,
       .width = 16,
       .height = 8,
       .x = 3,
       .y = 5,
       .expected = {9, 3}},
      // Tiles of 16: r = (3 bx + 5 by) mod 4 picks the turn.
      {.name = "shatter r 0",
       .effect = Effect::kShatter,
       .width = 64,
       .height = 64,
       .x = 5,
       .y = 3,
       .expected = {3, 10}},
      {.name = "shatter r 1",
       .effect = Effect::kShatter,
       .width = 64,
       .height = 64,
       .x = 5,
       .y = 20,
       .expected = {10, 27}},
      {.name = "shatter r 2",
       .effect = Effect::kShatter,
       .width = 64,
       .height = 64,
       .x = 40,
       .y = 3,
       .expected = {44, 8}},
      {.name = "shatter r 3 unchanged",
       .effect = Effect::kShatter,
       .width = 64,
       .height = 64,
       .x = 20,
       .y = 3,
       .expected = {20, 3}},
      // Column 3: q = 1, n = 13; d = H - 1 = 8: 4 - 52 / 8 = -2 (clamped later).
      {.name = "melt",
       .effect = Effect::kMelt,
       .width = 16,
       .height = 9,
       .x = 3,
       .y = 4,
       .expected = {3, -2}},
      {.name = "melt column 0 stays",
       .effect = Effect::kMelt,
       .width = 16,
       .height = 9,
       .x = 0,
       .y = 8,
       .expected = {0, 8}},
      // wave(40) = 192, / 16 = 12; wave(5) = (21)(-11) = -231, / 16 = -14, / 4 = -3 (toward 0).
      {.name = "ripple warp truncates toward zero",
       .effect = Effect::kRippleWarp,
       .width = 64,
       .height = 64,
       .x = 5,
       .y = 40,
       .expected = {17, 37}},
      // tx = -5120 / 100 = -51, ty = -2560 / 50 = -51, r = (5202 >> 6) + 192 = 273;
      // 50 - 10920 / 256 = 50 - 42, 25 - 5460 / 256 = 25 - 21.
      {.name = "barrel warp",
       .effect = Effect::kBarrelWarp,
       .width = 100,
       .height = 50,
       .x = 10,
       .y = 5,
       .expected = {8, 4}},
      {.name = "venetian odd slat",
       .effect = Effect::kVenetian,
       .width = 64,
       .height = 64,
       .x = 5,
       .y = 14,
       .expected = {11, 16}},
      {.name = "venetian even slat",
       .effect = Effect::kVenetian,
       .width = 64,
       .height = 64,
       .x = 5,
       .y = 3,
       .expected = {-1, 4}},
      {.name = "checker fold odd cell",
       .effect = Effect::kCheckerFold,
       .width = 64,
       .height = 64,
       .x = 30,
       .y = 5,
       .expected = {41, 5}},
      {.name = "checker fold even cell",
       .effect = Effect::kCheckerFold,
       .width = 64,
       .height = 64,
       .x = 5,
       .y = 5,
       .expected = {5, 18}},
      // dx = 10, dy = -10, d = 20, a = 76: 60 + 760 / 128, 40 + 760 / 128.
      {.name = "twist",
       .effect = Effect::kTwist,
       .width = 100,
       .height = 100,
       .x = 60,
       .y = 40,
       .expected = {65, 45}},
      {.name = "twist far from the centre",
       .effect = Effect::kTwist,
       .width = 400,
       .height = 400,
       .x = 0,
       .y = 0,
       .expected = {0, 0}},
      // dx = 20, dy = -5: u = 20 + 15 / 8 = 21, w = 21 - 32 + 16 = 5; 100 / 21, -25 / 21.
      {.name = "ring ripple",
       .effect = Effect::kRingRipple,
       .width = 100,
       .height = 100,
       .x = 70,
       .y = 45,
       .expected = {74, 44}},
      {.name = "shard split inner half",
       .effect = Effect::kShardSplit,
       .width = 64,
       .height = 64,
       .x = 5,
       .y = 5,
       .expected = {17, -3}},
      {.name = "shard split outer half",
       .effect = Effect::kShardSplit,
       .width = 64,
       .height = 64,
       .x = 30,
       .y = 20,
       .expected = {18, 28}},
      {.name = "shard split at scale 2",
       .effect = Effect::kShardSplit,
       .width = 128,
       .height = 128,
       .scale = 2,
       .x = 5,
       .y = 5,
       .expected = {29, -11}},
  };
  for (const auto& c : cases) {
    const auto sources = distortion_sources(effect_id(c.effect), sized(c.width, c.height, c.scale),
                                            c.x, c.y, PixelClass::kModel);
    // One expected pixel stands for all three channels, because the styles in this table move red,
    // green and blue together.
    for (const SourcePixel& s : sources) {
      EXPECT_EQ(s, c.expected) << c.name << ": got (" << s.x << ", " << s.y << ")";
    }
  }
}

TEST(Distortions, PrismSplitMovesRedLeftAndBlueRight) {
  // The shift grows with the scale: 12 columns at scale 2, so 2 - 12 = -10 and 2 + 12 = 14,
  // against 6 columns at scale 1 in the next test.
  const auto sources =
      distortion_sources(effect_id(Effect::kPrismSplit), sized(64, 8, 2), 2, 3, PixelClass::kModel);
  EXPECT_EQ(sources[0], (SourcePixel{-10, 3}));
  EXPECT_EQ(sources[1], (SourcePixel{2, 3}));
  EXPECT_EQ(sources[2], (SourcePixel{14, 3}));
}

TEST(Distortions, PrismSplitAtTheLeftEdgeReadsColumnZero) {
  // The rest of the row is black, so a channel read from any unpainted column would come out as 0
  // and fail the check.
  RgbaFrame f(16, 1, 1, {0, 0, 0, 255});
  f.paint(0, 0, {90, 91, 92, 255});
  f.paint(8, 0, {10, 20, 30, 255});
  // Alpha 7 differs from the 255 of both source pixels, so an alpha copied along with the red or
  // the blue would show.
  f.paint(2, 0, {1, 2, 3, 7});
  std::vector<uint8_t> scratch;
  // At strength 100 the result is the displaced colour itself, with nothing of the old one mixed
  // in.
  apply_effect(Effect::kPrismSplit, f.frame, f.rgba, scratch, 100, Effect::kOff, 0, 0.0f);
  // Red from column -4 (clamped to 0), green its own, blue from column 8; alpha stays.
  EXPECT_EQ(f.at(2, 0), (Colour{90, 2, 30, 7}));
}

// Greys, so that each luma is the grey level itself.
RgbaFrame grey_row(std::initializer_list<uint8_t> levels) {
  // A grey keeps its level as luma because the weights 77, 150 and 29 add up to 256: (256 x v) >>
  // 8 = v.
  RgbaFrame f(static_cast<uint32_t>(levels.size()), 1, 1);
  uint32_t x = 0;
  for (const uint8_t v : levels) f.paint(x++, 0, {v, v, v, 255});
  return f;
}

TEST(Distortions, PixelSortOrdersTheRunByLumaKeepingEqualKeysInOrder) {
  RgbaFrame f = grey_row({50, 10, 40, 10, 90, 0, 70, 30});
  // The view borrows the buffers of f, so f must outlive it. Sorting needs the real colours, hence
  // no sized() frame here.
  const StyleFrame view{f.rgba.data(), f.frame.layer_tags.data(), 8, 1, 1};
  // Ascending: 5 (0), 1 (10), 3 (10), 7 (30), 2 (40), 0 (50), 6 (70), 4 (90).
  const int64_t expected[8] = {5, 1, 3, 7, 2, 0, 6, 4};
  for (int64_t x = 0; x < 8; ++x) {
    // The entry for column x names the column whose pixel lands there, not where x goes. Columns 1
    // and 3 both have luma 10, so outputs 1 and 2 must read them in that order.
    EXPECT_EQ(distortion_sources(effect_id(Effect::kPixelSort), view, x, 0, PixelClass::kModel)[0],
              (SourcePixel{expected[x], 0}))
        << x;
  }
}

TEST(Distortions, PixelSortLeavesARunOfEqualLumasAlone) {
  RgbaFrame f = grey_row({7, 7, 7, 7, 7, 7, 7, 7});
  // Equal lumas, different colours: (77 x 10 + 150 x 0 + 29 x 0) >> 8 = 3 = luma of grey 3.
  f.paint(2, 0, {10, 0, 0, 255});
  // Replaces the starting grey 7 everywhere but in column 2. All eight lumas are then 3, and
  // column 2 is the one pixel whose move would show.
  for (uint32_t x = 0; x < 8; ++x) {
    if (x != 2) f.paint(x, 0, {3, 3, 3, 255});
  }
  // Copied after the last paint and before the call, since apply_effect overwrites f.rgba.
  const std::vector<uint8_t> before = f.rgba;
  std::vector<uint8_t> scratch;
  apply_effect(Effect::kPixelSort, f.frame, f.rgba, scratch, 100, Effect::kOff, 0, 0.0f);
  EXPECT_EQ(f.rgba, before);
}

// The coordinate formula never sees the tags, so this rule can only be observed through
// apply_effect.
TEST(Distortions, SourceOnHudOrOtherClassKeepsTheOwnValue) {
  // KALEIDOSCOPE on a 4 x 1 row: column 1 reads column 1 (|3 - 4| = 1)... so use column 0, which
  // reads column 3.
  for (const uint8_t source_tag : {test::kHudTag, test::kWorldTag}) {
    // Built anew for each tag, because the call changes the frame in place.
    RgbaFrame f(4, 1, 1, {0, 0, 0, 255});
    f.paint(0, 0, {11, 12, 13, 255});
    f.paint(3, 0, {200, 201, 202, 255}, source_tag);
    std::vector<uint8_t> scratch;
    apply_effect(Effect::kKaleidoscope, f.frame, f.rgba, scratch, 100, Effect::kOff, 0, 0.0f);
    EXPECT_EQ(f.at(0, 0), (Colour{11, 12, 13, 255})) << int{source_tag};
  }
  // A source of the same class is taken.
  RgbaFrame f(4, 1, 1, {0, 0, 0, 255});
  f.paint(0, 0, {11, 12, 13, 255});
  // Only the class has to match: a pixel tagged kTexturedTag counts as the same class as column 0,
  // so its colour is taken.
  f.paint(3, 0, {200, 201, 202, 255}, test::kTexturedTag);
  std::vector<uint8_t> scratch;
  apply_effect(Effect::kKaleidoscope, f.frame, f.rgba, scratch, 100, Effect::kOff, 0, 0.0f);
  EXPECT_EQ(f.at(0, 0), (Colour{200, 201, 202, 255}));
}

TEST(Distortions, ShatterLeavesTilesOfTurnThreeUnchanged) {
  // At scale 1 the tile (1, 0) has r = 3.
  RgbaFrame f = test::random_frame(48, 16, 1, 3);
  // Random tags would leave HUD and world pixels unstyled, and the middle tile could then stay
  // unchanged for a reason other than its turn.
  std::fill(f.frame.layer_tags.begin(), f.frame.layer_tags.end(), test::kModelTag);
  const RgbaFrame before = f;
  std::vector<uint8_t> scratch;
  apply_effect(Effect::kShatter, f.frame, f.rgba, scratch, 100, Effect::kOff, 0, 0.0f);
  for (uint32_t y = 0; y < 16; ++y) {
    for (uint32_t x = 16; x < 32; ++x) EXPECT_EQ(f.at(x, y), before.at(x, y)) << x << "," << y;
  }
  // The outer tiles have r = 0 and r = 2 and do move. Without this check a style that did nothing
  // would pass.
  EXPECT_NE(f.rgba, before.rgba);
}

// The displacing styles whose fast rows share one distance's offsets between both sides of the
// centre, step through whole tiles or take rows from a table of phases, over whole frames: a game
// frame at scale 4, a wide frame at scale 1 (the largest distances from the centre) and scale 16
// (the largest waves, tiles cut by the frame's edge).
TEST(Distortions, FastRowsMatchThePlainFormOverWholeFrames) {
  struct Size {
    uint32_t logical_width, logical_height, scale;
  };
  // The physical sizes are logical size times scale: 1024 x 896, 1500 x 60 and 1024 x 896 again.
  constexpr Size kSizes[] = {{256, 224, 4}, {1500, 60, 1}, {64, 56, 16}};
  constexpr Effect kEffects[] = {Effect::kRingRipple, Effect::kShatter, Effect::kRippleWarp};
  RowWorkers workers;
  workers.set_worker_count(2);
  for (const Size& size : kSizes) {
    const RgbaFrame source =
        test::random_frame(size.logical_width, size.logical_height, size.scale, size.logical_width);
    for (const Effect effect : kEffects) {
      // Two copies of one source, because both calls work in place and must start from the same
      // bytes.
      RgbaFrame plain = source, fast = source;
      std::vector<uint8_t> scratch;
      // Both classes take the style at full strength, so model and world pixels are compared
      // alike. The scratch buffer is shared, so the second call must not depend on what the first
      // left in it.
      apply_effect_reference(effect, plain.frame, plain.rgba, scratch, 100, effect, 100, 0.0f);
      apply_effect(effect, fast.frame, fast.rgba, scratch, 100, effect, 100, 0.0f, &workers);
      // Ends as the index of the first differing byte, or as the buffer's size when the frames
      // agree. The bound is tested before the bytes are read.
      size_t first = 0;
      while (first < plain.rgba.size() && plain.rgba[first] == fast.rgba[first]) ++first;
      // The streamed values are evaluated only on failure, when first is a valid index; on a match
      // it is one past the end. At width 1024, byte 4102 is reported as pixel 1025, that is (1,
      // 1), channel 2.
      EXPECT_EQ(first, plain.rgba.size())
          << effect_names[effect_id(effect)] << " at scale " << size.scale << ": pixel ("
          << first / 4 % plain.width() << ", " << first / 4 / plain.width() << ") channel "
          << first % 4 << " fast " << int{fast.rgba[first]} << ", plain " << int{plain.rgba[first]};
    }
  }
}

}  // namespace
}  // namespace zorvane::render
