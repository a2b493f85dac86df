// The renderer-changes stage on a run's state: a GPU request that cannot be met becomes a
// Software setting in the same frame, saved only where settings may be saved, with one recovery
// line; the test runs' cycles change their settings at their frames; the SR request and the
// host's vendor flag follow the window.
#include "app/driver/loop/renderer_changes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/driver/loop/run_state.h"
#include "app/shell/pregame_settings_store.h"
#include "app/window/gpu_launch_guard.h"
#include "diagnostics/trace.h"
#include "tests/app/driver/loop/loop_window.h"
#include "tests/support/temp_folder.h"

namespace zorvane::app {
namespace {

using ::testing::ElementsAre;

constexpr const char* kRecoveryLine =
    "renderer-recovery: Software selected; GPU can be retried in OPTIONS";

size_t count_lines(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), text));
}

class RendererChangesTest : public LoopWindowTest {
 protected:
  RendererChangesTest() {
    process_.window = window_.get();
    process_.settings_store = std::make_unique<PregameSettingsStore>(settings_path(), nullptr);
    run_.game = demo_level_game();
  }

  std::filesystem::path settings_path() const { return folder_.path() / "pregame.cfg"; }

  testing::TempFolder folder_;
  ProcessState process_;
  RunState run_;
};

TEST_F(RendererChangesTest, AFailedGpuRequestSelectsSoftwareInTheSameFrame) {
  for (const bool test_run : {false, true}) {
    SCOPED_TRACE(test_run ? "a test run" : "a user's run");
    std::filesystem::remove(settings_path());
    process_.test.test_run = test_run;
    process_.settings.renderer_mode = 0;
    run_.game->renderer_mode = simulation::RendererMode::kGpu;
    const uint64_t renderers = window_->full_reset_epoch();

    diagnostics::ScopedCapture capture;
    apply_renderer_changes(process_, run_);
    apply_renderer_changes(process_, run_);  // the next frame asks for nothing more
    EXPECT_EQ(count_lines(capture.lines(), kRecoveryLine), 1u);
    EXPECT_EQ(window_->full_reset_epoch(), renderers + 1);  // one GPU attempt
    EXPECT_EQ(run_.game->renderer_mode, simulation::RendererMode::kSoftware);
    EXPECT_EQ(window_->renderer_mode(), simulation::RendererMode::kSoftware);
    EXPECT_EQ(process_.settings.renderer_mode, 1);
    // Written only where settings may be written: never by a test run.
    ASSERT_EQ(std::filesystem::exists(settings_path()), !test_run);
    if (!test_run) {
      PregameSettings saved;
      ASSERT_TRUE(process_.settings_store->load(saved));
      EXPECT_EQ(saved.renderer_mode, 1);
    }
  }
}

TEST_F(RendererChangesTest, AJournalThatCannotBeWrittenIsReportedAsSuch) {
  // The reason the window leaves when its recovery journal cannot be armed: a file stands where
  // its folder should be.
  std::ofstream(folder_.path() / "blocker") << "not a folder";
  GpuLaunchGuard guard(folder_.path() / "blocker" / "gpu-recovery.journal");
  Window window(simulation::RendererMode::kSoftware, nullptr, false, render::RendererBackend::kAuto,
                &guard, false, 0, 0);
  process_.window = &window;
  process_.test.test_run = true;
  run_.game->renderer_mode = simulation::RendererMode::kGpu;
  diagnostics::ScopedCapture capture;
  apply_renderer_changes(process_, run_);
  const std::vector<std::string> lines = capture.lines();
  EXPECT_EQ(count_lines(lines, "GPU recovery journal unavailable; remaining on Software"), 1u);
  EXPECT_EQ(count_lines(lines, kRecoveryLine), 1u);
  EXPECT_EQ(run_.game->renderer_mode, simulation::RendererMode::kSoftware);
  process_.window = window_.get();
}

TEST_F(RendererChangesTest, TheTestCyclesChangeTheirSettingsAtTheirFrames) {
  process_.test.test_run = true;
  process_.test.gpu_settings_cycle = true;
  process_.test.renderer_cycle = true;
  simulation::GameSimulation& game = *run_.game;
  diagnostics::ScopedCapture capture;
  for (const uint64_t frame : {0u, 7u, 8u, 16u, 240u, 480u}) {
    apply_renderer_test_cycles(process_.test, frame, game);
    if (frame == 240) {
      EXPECT_EQ(game.bloom, 2);
      EXPECT_EQ(game.anti_aliasing, simulation::AntiAliasingMode::kHigh);
      EXPECT_EQ(game.environment[0], 1);
      EXPECT_EQ(game.environment[3], 1);
      EXPECT_TRUE(game.vsync);
    }
  }
  EXPECT_EQ(game.render_scale, simulation::RenderScale::kScale1);
  EXPECT_EQ(game.bloom, 0);
  EXPECT_FALSE(game.vsync);
  EXPECT_THAT(
      capture.lines(),
      ElementsAre("renderer-cycle frame=8 mode=GPU", "renderer-cycle frame=16 mode=SOFTWARE",
                  "gpu-settings-cycle: frame=240 enhanced=1", "renderer-cycle frame=240 mode=GPU",
                  "gpu-settings-cycle: frame=480 enhanced=0",
                  "renderer-cycle frame=480 mode=SOFTWARE"));
}

TEST_F(RendererChangesTest, TheSrRequestAndTheVendorFlagFollowTheWindow) {
  process_.test.test_run = true;
  simulation::GameSimulation& game = *run_.game;
  game.upscaler_flag = true;
  game.stereo_output = 9;
  window_->set_sr_platform_changed(false);
  apply_renderer_changes(process_, run_);
  EXPECT_TRUE(window_->sr_platform_requested());
  EXPECT_TRUE(window_->sr_platform_changed());
  // The software renderer has no GPU, so no vendor to flag.
  EXPECT_FALSE(game.upscaler_flag);

  window_->set_sr_platform_changed(false);
  window_->set_sr_unavailable(1);
  apply_renderer_changes(process_, run_);
  EXPECT_FALSE(window_->sr_platform_requested());
  EXPECT_TRUE(window_->sr_platform_changed());
}

TEST_F(RendererChangesTest, TheGamesPauseReachesTheWindowEveryFrame) {
  process_.test.test_run = true;
  for (const bool paused : {true, false}) {
    run_.game->paused = paused;
    apply_renderer_changes(process_, run_);
    EXPECT_EQ(window_->settings().game_paused, paused);
  }
}

}  // namespace
}  // namespace zorvane::app
