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

}  // namespace
}  // namespace zorvane::app
