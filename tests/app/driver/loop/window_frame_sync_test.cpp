#include "app/driver/loop/window_frame_sync.h"

#include <gtest/gtest.h>

#include <vector>

namespace zorvane::app {
namespace {

TEST(WindowFrameSync, SettingsHashIsFnv1aOverTheValues) {
  EXPECT_EQ(fold_settings_hash({}), kFnvOffsetBasis);
  // One step: (basis ^ 0) x prime.
  const std::vector<uint64_t> zero{0};
  EXPECT_EQ(fold_settings_hash(zero), kFnvOffsetBasis * 0x100000001B3ull);
  const std::vector<uint64_t> a{1, 2};
  const std::vector<uint64_t> b{2, 1};
  EXPECT_NE(fold_settings_hash(a), fold_settings_hash(b));  // the order counts
  const std::vector<uint64_t> wide{0x03FFFFFFull};
  const std::vector<uint64_t> narrow{0xFF};
  EXPECT_NE(fold_settings_hash(wide), fold_settings_hash(narrow));  // a whole 64-bit step
}

TEST(WindowFrameSync, StereoValuesAreKeptInRange) {
  EXPECT_EQ(frame_stereo_values(0, 0), (StereoValues{1, 16}));
  EXPECT_EQ(frame_stereo_values(600, 16), (StereoValues{512, 16}));
  EXPECT_EQ(frame_stereo_values(20, 17), (StereoValues{20, 17}));
  EXPECT_EQ(frame_stereo_values(512, 4096), (StereoValues{512, 4096}));
}

// The time-driven effects read the temporal clock: the steady clock in seconds, or in a test run
// with a temporal rate whole frames at that rate, the same in every run.
TEST(WindowFrameSync, TheTemporalClockCountsFramesAtATestRate) {
  TemporalClock steady;
  EXPECT_DOUBLE_EQ(steady.seconds(2'500'000'000), 2.5);
  TemporalClock frames(60);
  EXPECT_DOUBLE_EQ(frames.seconds(9'000'000'000), 1.0 / 60);
  EXPECT_DOUBLE_EQ(frames.seconds(1), 2.0 / 60);
  EXPECT_DOUBLE_EQ(frames.seconds(0), 3.0 / 60);
}

}  // namespace
}  // namespace zorvane::app
