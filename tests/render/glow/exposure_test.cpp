/*
 * Checks how the exposure gain is derived from a frame and carried to the next. Histograms filled
 * by hand test exposure_target alone; after that, small grey frames go through apply on one
 * AdaptiveExposure object. Its gain depends on the time, level and epoch of the call before, so
 * the order of calls matters: the first one only starts the state, and a gain other than 0 needs
 * another within a second. The arguments after the pixels are level, time in seconds, epoch and
 * hold.
 */
#include "render/glow/adaptive_exposure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/rgba_frame_kit.h"

namespace zorvane::render {
namespace {

using test::Colour;
using test::RgbaFrame;

// A 4 x 4 frame of one grey.
RgbaFrame grey(uint8_t level, uint8_t tag = test::kModelTag) {
  return RgbaFrame(4, 4, 1, {level, level, level, 255}, tag);
}

TEST(AdaptiveExposure, TargetOfAHistogram) {
  std::array<uint32_t, kExposureBins> histogram{};
  // With no pixels counted there is no mean to correct, so the target is 0.
  EXPECT_EQ(exposure_target(histogram, 3), 0.0f);
  // Everything in bin 50: mean = 50.5 / 6.4 - 10 = -2.109; log2(0.18) = -2.474: target -0.365.
  histogram[50] = 100;
  EXPECT_NEAR(exposure_target(histogram, 3), std::log2(0.18) - (50.5 / 6.4 - 10.0), 1e-6);
  // Limited to level / 2 stops.
  histogram = {};
  // The centre of bin 0 is 0.5 / 6.4 - 10 = -9.92, which would ask for about +7.4 stops, so the
  // limit alone decides both results.
  histogram[0] = 10;
  EXPECT_EQ(exposure_target(histogram, 1), 0.5f);
  EXPECT_EQ(exposure_target(histogram, 3), 1.5f);
  // The darkest and brightest twentieth are trimmed: 5 outliers of 100 in bin 63 do not count.
  histogram = {};
  // A twentieth of 100 is 5, so bin 63 drops out whole; the mean is -2.891 and the target 0.417,
  // inside the 1.5 stops of level 3.
  histogram[45] = 95;
  histogram[63] = 5;
  EXPECT_NEAR(exposure_target(histogram, 3), std::log2(0.18) - (45.5 / 6.4 - 10.0), 1e-6);
}

TEST(AdaptiveExposure, FirstFrameAndAGapLeaveTheFrameAlone) {
  AdaptiveExposure exposure;
  RgbaFrame dark = grey(20);
  exposure.apply(dark.frame, dark.rgba, 2, 10.0, 0, false);
  EXPECT_EQ(exposure.exposure(), 0.0f);
  EXPECT_EQ(dark.at(0, 0), (Colour{20, 20, 20, 255}));

  // Half a second later the gain has moved toward the target (+1 stop at level 2): brighter.
  RgbaFrame later = grey(20);
  exposure.apply(later.frame, later.rgba, 2, 10.5, 0, false);
  // A rising gain uses a time constant of 0.8 s: 1 - exp(-0.625) = 0.465 stops.
  const float moved = 1.0f * (1.0f - std::exp(-0.5f / 0.8f));
  EXPECT_NEAR(exposure.exposure(), moved, 1e-5);
  EXPECT_GT(later.at(0, 0)[0], 20);

  // A gap of more than a second starts afresh: exposure 0, frame untouched.
  RgbaFrame after_gap = grey(20);
  exposure.apply(after_gap.frame, after_gap.rgba, 2, 11.6, 0, false);
  EXPECT_EQ(exposure.exposure(), 0.0f);
  EXPECT_EQ(after_gap.at(0, 0), (Colour{20, 20, 20, 255}));
}

TEST(AdaptiveExposure, OtherOptionsOrBackwardsTimeReset) {
  // The defaults continue the two calls made before, so a case differs from them only in the
  // option it names.
  const struct {
    const char* name;
    uint32_t level = 2;
    double time = 0.2;
    uint64_t epoch = 0;
  } cases[] = {
      {.name = "level", .level = 3},
      {.name = "epoch", .epoch = 1},
      {.name = "backwards", .time = 0.05},
  };
  for (const auto& c : cases) {
    AdaptiveExposure exposure;
    RgbaFrame f = grey(20);
    exposure.apply(f.frame, f.rgba, 2, 0.1, 0, false);
    // The second call makes the gain nonzero; without it the reset to 0 could not be told from a
    // fresh start.
    exposure.apply(f.frame, f.rgba, 2, 0.15, 0, false);
    ASSERT_NE(exposure.exposure(), 0.0f);
    exposure.apply(f.frame, f.rgba, c.level, c.time, c.epoch, false);
    EXPECT_EQ(exposure.exposure(), 0.0f) << c.name;
  }
}

TEST(AdaptiveExposure, AllHudFrameRelaxesTowardZero) {
  AdaptiveExposure exposure;
  RgbaFrame dark = grey(20);
  exposure.apply(dark.frame, dark.rgba, 2, 0.0, 0, false);
  exposure.apply(dark.frame, dark.rgba, 2, 0.5, 0, false);
  const float before = exposure.exposure();
  ASSERT_GT(before, 0.0f);
  RgbaFrame hud = grey(20, test::kHudTag);
  exposure.apply(hud.frame, hud.rgba, 2, 0.6, 0, false);
  // Above the target 0: the brightening time constant.
  EXPECT_NEAR(exposure.exposure(), before * std::exp(-0.1f / 0.25f), 1e-5);
  EXPECT_EQ(hud.at(0, 0), (Colour{20, 20, 20, 255}));
}

TEST(AdaptiveExposure, HoldKeepsTheGain) {
  AdaptiveExposure exposure;
  RgbaFrame f = grey(20);
  exposure.apply(f.frame, f.rgba, 2, 0.0, 0, false);
  exposure.apply(f.frame, f.rgba, 2, 0.5, 0, false);
  const float held = exposure.exposure();
  RgbaFrame g = grey(20);
  // 0.4 s is too short for a gap reset, so without hold the gain would move on toward its target.
  exposure.apply(g.frame, g.rgba, 2, 0.9, 0, true);
  EXPECT_EQ(exposure.exposure(), held);
}

TEST(AdaptiveExposure, BadInputClearsTheState) {
  AdaptiveExposure exposure;
  RgbaFrame f = grey(20);
  exposure.apply(f.frame, f.rgba, 2, 0.0, 0, false);
  EXPECT_TRUE(exposure.valid());
  exposure.apply(f.frame, f.rgba, 0, 0.1, 0, false);
  EXPECT_FALSE(exposure.valid());
  // Makes the state valid again, so that the short buffer below is what clears it.
  exposure.apply(f.frame, f.rgba, 2, 0.2, 0, false);
  f.rgba.pop_back();
  exposure.apply(f.frame, f.rgba, 2, 0.3, 0, false);
  EXPECT_FALSE(exposure.valid());
}

}  // namespace
}  // namespace zorvane::render
