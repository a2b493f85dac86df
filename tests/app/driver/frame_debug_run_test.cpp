// Frame-debug browsing and rewind on a hidden run of the demo's first level, in process: the real
// run and frame loop, with key presses pushed as SDL events at chosen frames of the loop and the
// loop's clock a fake one, so pauses of any length take no time.
#include <SDL3/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/driver/loop/main_loop.h"
#include "app/driver/loop/run_hooks.h"
#include "app/driver/run.h"
#include "app/driver/run_loop_host.h"
#include "app/window/window.h"
#include "app/window/window_title.h"
#include "diagnostics/trace.h"
#include "tests/support/demo_editions.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_folder.h"

namespace zorvane::app {
namespace {

using ::testing::Contains;

constexpr uint64_t kNsPerSecond = 1'000'000'000;

SDL_Event press_of(SDL_Scancode code, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
  event.key.scancode = code;
  event.key.down = down;
  return event;
}

// A key pressed and let go within one pass of the pump.
std::vector<SDL_Event> tap(SDL_Scancode code) {
  return {press_of(code, true), press_of(code, false)};
}

// The loop's hooks for these tests: at the head of each pass of the loop (`pass`, counting every
// pass, also those frame-debug mode ends early) the scripted keys are pushed and `at_pass` looks
// at the run; each presented frame's picture is kept by frame number.
class ScriptedPasses final : public RunHooks {
 public:
  ScriptedPasses(RestartState& loop, uint64_t passes) : loop_(loop), passes_(passes) {}

  std::map<uint64_t, std::vector<SDL_Event>> keys;
  std::function<void(uint64_t pass)> at_pass = [](uint64_t) {};
  std::map<uint64_t, std::vector<uint8_t>> pictures;  // by frame number
  const Window* window = nullptr;

  void frame_head() override {
    at_pass(pass_);
    if (auto it = keys.find(pass_); it != keys.end()) {
      for (SDL_Event event : it->second) EXPECT_TRUE(SDL_PushEvent(&event)) << SDL_GetError();
    }
    if (++pass_ > passes_) loop_.running = false;
  }
  void before_logic_tick() override {}
  void after_logic_tick(uint16_t) override {}
  FrameTestSwitches preparation_switches() const override { return {}; }
  EffectTraceFrame effect_trace() const override { return {}; }
  bool touch_overlay_forced() const override { return false; }
  ModelObserver* model_observer() override { return nullptr; }
  void plain_menu_presented() override {}
  void frame_presented(const FrameStageMarks&) override {
    const std::span<const uint8_t> rgba = window->rgba();
    pictures[frame_] = {rgba.begin(), rgba.end()};
    ++frame_;
  }
  bool finished() override { return false; }

 private:
  RestartState& loop_;
  uint64_t passes_;
  uint64_t pass_ = 0;
  uint64_t frame_ = 0;
};

class HiddenDemoRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    ASSERT_TRUE(SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) << SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_Quit(); }

  HiddenDemoRun() {
    environment_.set("ZORVANE_TEST_HIDDEN", "1");
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    testing::DemoEdition edition = testing::demo_edition(false);
    process_.retail = assets::RuntimeAssets{std::move(edition.rom), std::move(edition.symbols)};
    process_.msu_pack = std::make_unique<audio::Msu1Pack>(folder_.path() / "none.pak");
    // A test run writes no file; it is paced by the fake clock like a user's run.
    process_.test.test_run = true;
    process_.test.skip_preroll = true;
    process_.settings.renderer_mode = 1;
    process_.hud_layout_file.emplace(folder_.path() / "hud-layout.cfg", nullptr,
                                     "the layout is not saved");
    process_.touch_layout_file.emplace(folder_.path() / "touch-layout.cfg", nullptr,
                                       "the layout is not saved");
    window_ = std::make_unique<Window>(simulation::RendererMode::kSoftware, nullptr, false,
                                       render::RendererBackend::kAuto, nullptr, false, 0, 0);
    process_.window = window_.get();
    loop_.start_map = "LEVEL1_1";
  }
  ~HiddenDemoRun() override { process_.rewind.stop(); }

  // Builds the run and runs its loop for `passes` passes of the script.
  void play(ScriptedPasses& script) {
    script.window = window_.get();
    loop_.restart_requested = false;
    run_ = std::make_unique<GameRun>(process_, loop_);
    ASSERT_TRUE(loop_.running);
    RunLoopHost host(process_, run_->state());
    run_main_loop(process_, loop_, run_->state(), host, host, &script, clock_);
  }

  RunState& run() { return run_->state(); }
  std::string title() const { return SDL_GetWindowTitle(window_->sdl_window()); }
  std::vector<uint8_t> shown() const {
    const std::span<const uint8_t> rgba = window_->rgba();
    return {rgba.begin(), rgba.end()};
  }

  testing::ScopedEnvironment environment_;
  testing::TempFolder folder_;
  ProcessState process_;
  RestartState loop_;
  std::unique_ptr<Window> window_;
  uint64_t now_ = kNsPerSecond;
  PacerClock clock_{.now_ns = [this] { return now_; },
                    .sleep_ns = [this](uint64_t ns) { now_ += ns; }};
  std::unique_ptr<GameRun> run_;
};

TEST_F(HiddenDemoRun, AfterThirtyFramesF5ThenF7PresentsTheFrameBeforeTheLiveOne) {
  process_.rewind.toggle();
  ScriptedPasses script(loop_, 32);
  script.keys[30] = tap(SDL_SCANCODE_F5);
  script.keys[31] = tap(SDL_SCANCODE_F7);
  uint64_t recorded = 0;
  script.at_pass = [&](uint64_t pass) {
    if (pass == 30) recorded = process_.rewind.history()->frame_count();
  };
  play(script);
  // Every presented frame was recorded once.
  EXPECT_EQ(recorded, 30u);
  ASSERT_TRUE(script.pictures.contains(28));
  EXPECT_TRUE(shown() == script.pictures[28]) << "the window does not show frame 28";
  EXPECT_EQ(title(), frame_debug_title(true, 28, 30));
  EXPECT_TRUE(run().audio->paused());
}

TEST_F(HiddenDemoRun, LeavingReturnsToTheLiveFrameAndTheGameDoesNotCatchUp) {
  process_.rewind.toggle();
  ScriptedPasses script(loop_, 16);
  script.keys[10] = tap(SDL_SCANCODE_F5);
  script.keys[11] = tap(SDL_SCANCODE_F7);
  script.keys[14] = tap(SDL_SCANCODE_F5);
  uint64_t ticks_before_leaving = 0;
  script.at_pass = [&](uint64_t pass) {
    if (pass == 12) now_ += 30 * kNsPerSecond;  // a long look at the frozen frame
    if (pass == 14) ticks_before_leaving = run().logic_ticks;
  };
  play(script);
  EXPECT_TRUE(process_.rewind.history()->at_live());
  EXPECT_FALSE(run().audio->paused());
  EXPECT_FALSE(run().loop.frame_debug);
  // The two frames after leaving ran about one video step between them, not the 250 ms (15
  // steps, 4 logic ticks of this level) that a clock left behind would catch up.
  EXPECT_LE(run().logic_ticks - ticks_before_leaving, 1u);
  EXPECT_EQ(title(), frame_debug_title(false, 0, 0));
}

TEST_F(HiddenDemoRun, F6AtTheLiveFramePresentsOneNewFrame) {
  process_.rewind.toggle();
  ScriptedPasses script(loop_, 14);
  script.keys[10] = tap(SDL_SCANCODE_F5);
  script.keys[12] = tap(SDL_SCANCODE_F6);
  uint64_t frames_before = 0;
  uint64_t ticks_before = 0;
  script.at_pass = [&](uint64_t pass) {
    if (pass == 12) {
      frames_before = run().loop.frame_number;
      ticks_before = run().logic_ticks;
    }
  };
  play(script);
  EXPECT_EQ(run().loop.frame_number, frames_before + 1);
  EXPECT_LE(run().logic_ticks - ticks_before, 1u);
  EXPECT_EQ(process_.rewind.history()->frame_count(), frames_before + 1);
  EXPECT_EQ(title(), frame_debug_title(true, frames_before, frames_before + 1));
}

// The history is the process's: a new run (a restart) records on into it.
TEST_F(HiddenDemoRun, ARestartKeepsTheRewindHistory) {
  process_.rewind.toggle();
  ScriptedPasses first(loop_, 5);
  play(first);
  run_.reset();
  ScriptedPasses second(loop_, 5);
  play(second);
  EXPECT_EQ(process_.rewind.history()->frame_count(), 10u);
}

TEST_F(HiddenDemoRun, WithoutRewindTheTitleShowsZeroOfZero) {
  ScriptedPasses script(loop_, 6);
  script.keys[4] = tap(SDL_SCANCODE_F5);
  play(script);
  EXPECT_TRUE(run().loop.frame_debug);
  EXPECT_EQ(title(), frame_debug_title(true, 0, 0));
}

TEST_F(HiddenDemoRun, WithTheHistorySwitchedOffNothingIsRecorded) {
  process_.rewind.toggle();
  process_.test.disable_history = true;
  ScriptedPasses script(loop_, 10);
  play(script);
  EXPECT_EQ(script.pictures.size(), 10u);
  EXPECT_EQ(process_.rewind.history()->frame_count(), 0u);
}

TEST_F(HiddenDemoRun, AFrameTheHistoryRefusesTurnsRewindOffAndTheRunGoesOn) {
  process_.rewind.toggle();
  process_.test.fail_rewind_record = 5;
  ScriptedPasses script(loop_, 12);
  std::string title_after;
  script.at_pass = [&](uint64_t pass) {
    if (pass == 6) title_after = title();
  };
  diagnostics::ScopedCapture capture;
  play(script);
  EXPECT_FALSE(process_.rewind.on());
  EXPECT_EQ(title_after, status_title("REWIND DISABLED"));
  EXPECT_THAT(capture.lines(),
              Contains("warning: rewind disabled: presentation RGBA size does not match "
                       "dimensions"));
  // The frames after it were presented as ever.
  EXPECT_EQ(script.pictures.size(), 12u);
}

}  // namespace
}  // namespace zorvane::app
