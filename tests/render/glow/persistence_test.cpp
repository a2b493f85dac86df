/*
 * Checks how light from earlier frames stays in later ones, for the trails, long exposure and
 * phosphor modes. Tiny frames of a few tagged pixels go through one FramePersistence object,
 * usually a lit frame and then a dark one, so that whatever shows in the dark frame comes from the
 * history. The arguments after the pixels are mode, model flag, world flag, time in seconds,
 * epoch, strength in percent and level. The times must move forward by no more than a second, with
 * the same epoch, for the history to last.
 */
#include "render/glow/frame_persistence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/support/rgba_frame_kit.h"

namespace zorvane::render {
namespace {

using test::Colour;
using test::RgbaFrame;

// Three different channel values, so a mix-up of channels or a decay applied to the wrong one
// would show.
constexpr Colour kBright{200, 100, 40, 255};
constexpr Colour kDark{0, 0, 0, 255};

// One model pixel (0, 0) and one world pixel (1, 0), both of `colour`.
RgbaFrame pair(Colour colour) {
  RgbaFrame f(2, 1, 1, colour, test::kModelTag);
  f.set_tag(1, 0, test::kWorldTag);
  return f;
}

// One frame of a run: the colour fed in, its time, and what the model pixel must hold after apply
// has written the result back.
struct Step {
  Colour colour;
  double time;
  Colour expected_model;
};

// Runs the steps through one persistence state with the given mode and flags.
void run(PersistenceMode mode, const std::vector<Step>& steps, uint32_t strength = 100,
         uint32_t level = 2) {
  // One object lives through all the steps, while epoch, flags, strength and level stay fixed, so
  // only the times can restart the history here.
  FramePersistence persistence;
  for (const Step& s : steps) {
    RgbaFrame f = pair(s.colour);
    persistence.apply(f.frame, f.rgba, mode, true, true, s.time, 7, strength, level);
    EXPECT_EQ(f.at(0, 0), s.expected_model) << "at " << s.time;
  }
}

TEST(FramePersistence, TrailsDecayWithTheHalfLife) {
  // 200 x 2^(-0.1 / 0.35) = 164.07; 100 -> 82.03; 40 -> 32.81.
  run(PersistenceMode::kTrails, {{kBright, 0.0, kBright}, {kDark, 0.1, {164, 82, 33, 255}}});
}

TEST(FramePersistence, TrailsAtHalfStrength) {
  // Half of the decayed light is shown: 164.07 x 0.5 = 82.03, 82.03 x 0.5 = 41.0 and 32.81 x 0.5 =
  // 16.4. The first frame keeps its full colour, as strength scales only the older light.
  run(PersistenceMode::kTrails, {{kBright, 0.0, kBright}, {kDark, 0.1, {82, 41, 16, 255}}}, 50);
}

TEST(FramePersistence, LongExposureKeepsTheBrightestUntilAGap) {
  // The maximum is taken per channel: {200, 100, 40} and {10, 250, 10} give {200, 250, 40}, a
  // colour neither frame had. Nothing fades over the 0.8 s to the next step, but the 1.5 s after
  // it exceed the limit.
  run(PersistenceMode::kLongExposure, {
                                          {kBright, 0.0, kBright},
                                          {kDark, 0.5, kBright},
                                          {{10, 250, 10, 255}, 1.2, {200, 250, 40, 255}},
                                          {kDark, 2.0, {200, 250, 40, 255}},
                                          // More than a second later: a fresh history.
                                          {kDark, 3.5, kDark},
                                      });
}

TEST(FramePersistence, BackwardsTimeOrOtherOptionsStartAfresh) {
  run(PersistenceMode::kLongExposure, {{kBright, 1.0, kBright}, {kDark, 0.5, kDark}});
  FramePersistence persistence;
  RgbaFrame first = pair(kBright);
  persistence.apply(first.frame, first.rgba, PersistenceMode::kLongExposure, true, true, 0.0, 1,
                    100, 2);
  // Time moves on by only 0.1 s, so the change of epoch from 1 to 2 is the sole reason for the
  // bright frame to be forgotten.
  RgbaFrame second = pair(kDark);
  persistence.apply(second.frame, second.rgba, PersistenceMode::kLongExposure, true, true, 0.1, 2,
                    100, 2);
  EXPECT_EQ(second.at(0, 0), kDark);
}

TEST(FramePersistence, PhosphorFadesBlueFastestAndGreenSlowest) {
  FramePersistence persistence;
  // Equal channels, so any difference in the result comes from the decay rates alone.
  RgbaFrame lit = pair({200, 200, 200, 255});
  persistence.apply(lit.frame, lit.rgba, PersistenceMode::kPhosphor, true, true, 0.0, 0, 100, 3);
  RgbaFrame dark = pair(kDark);
  persistence.apply(dark.frame, dark.rgba, PersistenceMode::kPhosphor, true, true, 0.05, 0, 100, 3);
  // d = 2^(-0.05 / 0.09) = 0.6804: red 200 d^2 = 92.6, green 200 d = 136.1, blue 200 d^3 = 63.0.
  EXPECT_EQ(dark.at(0, 0), (Colour{93, 136, 63, 255}));
}

TEST(FramePersistence, ModelPixelsNeedTheModelFlagAndHudNeverChanges) {
  FramePersistence persistence;
  RgbaFrame lit(3, 1, 1, kBright);
  lit.set_tag(1, 0, test::kWorldTag);
  lit.set_tag(2, 0, test::kHudTag);
  persistence.apply(lit.frame, lit.rgba, PersistenceMode::kLongExposure, false, true, 0.0, 0, 100,
                    2);
  // The tags must match the lit frame's, so that only the flags and the HUD rule decide which
  // pixel keeps its light.
  RgbaFrame dark(3, 1, 1, kDark);
  dark.set_tag(1, 0, test::kWorldTag);
  dark.set_tag(2, 0, test::kHudTag);
  persistence.apply(dark.frame, dark.rgba, PersistenceMode::kLongExposure, false, true, 0.1, 0, 100,
                    2);
  EXPECT_EQ(dark.at(0, 0), kDark);
  EXPECT_EQ(dark.at(1, 0), kBright);
  EXPECT_EQ(dark.at(2, 0), kDark);
}

TEST(FramePersistence, ClassWithItsFlagClearOnlyFades) {
  // Trails with the world flag clear: the world pixel takes part but gathers no light, so a dark
  // frame after a lit one shows nothing of it; the model pixel trails.
  FramePersistence persistence;
  RgbaFrame lit = pair(kBright);
  persistence.apply(lit.frame, lit.rgba, PersistenceMode::kTrails, true, false, 0.0, 0, 100, 2);
  EXPECT_EQ(lit.at(1, 0), kBright);  // its own colour, never darker
  RgbaFrame dark = pair(kDark);
  persistence.apply(dark.frame, dark.rgba, PersistenceMode::kTrails, true, false, 0.1, 0, 100, 2);
  EXPECT_EQ(dark.at(1, 0), kDark);
  EXPECT_EQ(dark.at(0, 0), (Colour{164, 82, 33, 255}));
}

TEST(FramePersistence, OffOrBadInputFreesTheHistory) {
  FramePersistence persistence;
  RgbaFrame f = pair(kBright);
  persistence.apply(f.frame, f.rgba, PersistenceMode::kTrails, true, true, 0.0, 0, 100, 2);
  EXPECT_TRUE(persistence.valid());
  // A time that is not a number cannot be ordered against the last one, so the call drops the
  // history.
  persistence.apply(f.frame, f.rgba, PersistenceMode::kTrails, true, true,
                    std::numeric_limits<double>::quiet_NaN(), 0, 100, 2);
  EXPECT_FALSE(persistence.valid());
  // Builds a history again; otherwise the state would already be invalid and the check of kOff
  // would prove nothing.
  persistence.apply(f.frame, f.rgba, PersistenceMode::kTrails, true, true, 0.0, 0, 100, 2);
  persistence.apply(f.frame, f.rgba, PersistenceMode::kOff, true, true, 0.1, 0, 100, 2);
  EXPECT_FALSE(persistence.valid());
}

}  // namespace
}  // namespace zorvane::render
