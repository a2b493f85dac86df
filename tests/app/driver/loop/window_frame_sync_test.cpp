#include "app/driver/loop/window_frame_sync.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "diagnostics/trace.h"
#include "simulation/game/game_simulation.h"
#include "tests/app/driver/loop/loop_window.h"
#include "tests/support/forced_trace.h"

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

TEST(WindowFrameSync, TemporalInputsAreWantedByTheSwitchesOrAnEffectThatReadsThem) {
  const struct {
    const char* name;
    TemporalInputsFrame frame;
    bool wanted;
  } rows[] = {
      {"nothing", {}, false},
      {"the test switch", {.switches = {.inputs = true}}, true},
      {"the motion-blur capture", {.switches = {.motion_blur_capture = true}}, true},
      {"motion blur on the GPU renderer", {.gpu_renderer = true, .motion_blur = 1}, true},
      {"motion blur on the Software renderer", {.motion_blur = 3}, false},
      {"live motion blur on the GPU renderer",
       {.switches = {.motion_blur_live = true}, .gpu_renderer = true},
       true},
      {"FSR1 on the native road", {.fsr1_mode = 2, .native_gpu_enabled = true}, true},
      {"FSR1 off the native road", {.fsr1_mode = 2}, false},
      {"TAA on the native road", {.native_gpu_enabled = true, .taa_setting = true}, true},
      {"the TAA switch on the native road",
       {.switches = {.taa = true}, .native_gpu_enabled = true},
       true},
      {"TAA off the native road", {.taa_setting = true}, false},
      {"TAA gives way to FSR1",
       {.fsr1_mode = 1, .native_gpu_enabled = true, .taa_setting = true},
       true},
  };
  for (const auto& row : rows) EXPECT_EQ(temporal_inputs_wanted(row.frame), row.wanted) << row.name;
}

class TemporalInputsTest : public LoopWindowTest {
 protected:
  TemporalInputsTest() : game_(demo_level_game()) {}
  void frame(WindowFrameSync& sync, uint32_t key) {
    sync.apply_scene(*window_, *game_, {.temporal_key = key});
  }
  std::unique_ptr<simulation::GameSimulation> game_;
};

// A change of the answer drops the window's temporal history, and so does a new scene while the
// inputs are wanted; each wanted frame counts, and a paused one says so with ZORVANE_TRACE_GPU.
TEST_F(TemporalInputsTest, TheHistoryFollowsTheAnswerAndTheScene) {
  WindowFrameSync off;
  frame(off, 1);
  const uint64_t resets = window_->history_epoch();
  frame(off, 1);
  EXPECT_FALSE(off.temporal_inputs());
  EXPECT_EQ(window_->history_epoch(), resets);

  WindowFrameSync sync(std::nullopt, {.inputs = true});
  frame(sync, 1);  // the answer changed: one reset
  EXPECT_TRUE(sync.temporal_inputs());
  EXPECT_EQ(window_->history_epoch(), resets + 1);
  frame(sync, 1);
  EXPECT_EQ(window_->history_epoch(), resets + 1);
  frame(sync, 2);  // a new temporal key: the history goes again
  EXPECT_EQ(window_->history_epoch(), resets + 2);
  EXPECT_EQ(sync.temporal_frame_index(), 3u);

  const testing::ForcedTrace trace(diagnostics::kTraceGpu);
  game_->paused = true;
  diagnostics::ScopedCapture capture;
  frame(sync, 2);
  EXPECT_EQ(capture.lines(), std::vector<std::string>{"temporal-paused-native: frame=4"});
}

// The window's motion blur follows MOTION_BLUR on every scene frame, capped at its top level.
TEST_F(TemporalInputsTest, TheMotionBlurStrengthReachesTheWindow) {
  WindowFrameSync sync;
  for (const auto& [setting, strength] :
       std::vector<std::pair<uint8_t, uint8_t>>{{2, 2}, {0, 0}, {3, 3}, {7, 3}}) {
    game_->motion_blur = setting;
    frame(sync, 1);
    EXPECT_EQ(window_->settings().motion_blur_strength, strength) << int{setting};
  }
}

}  // namespace
}  // namespace zorvane::app
