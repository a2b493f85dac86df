// A scripted test run's hooks into its frame loop (ZORVANE_TEST_FRAMES): the fixtures, the
// scripted-input trace, the profile, the captures, the frame lines and the final model
// diagnostics, and the end of the run at its frame limit or on a stable results screen.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "app/driver/loop/run_hooks.h"
#include "app/driver/process_state.h"
#include "app/driver/scenery/scenery_diagnostics.h"
#include "app/driver/test_runs/final_model_diagnostics.h"
#include "app/driver/test_runs/frame_captures.h"
#include "app/driver/test_runs/render_profile.h"
#include "app/driver/test_runs/run_profile.h"
#include "app/driver/test_runs/run_traces.h"
#include "app/driver/test_runs/scripted_input_trace.h"

namespace zorvane::app {

struct RunState;

// The scenery stage's share of the test-run switches.
SceneryDiagnostics scenery_diagnostics(const TestRunSettings& test);

class TestRunHooks final : public RunHooks {
 public:
  // Made as the run starts: the run's time is counted from here.
  TestRunHooks(ProcessState& process, RunState& run);

  // On the booted game, before the presentation's symbols are bound: the fixtures, and the
  // trace of the scripted presses.
  void set_up_game();

  void frame_head() override;
  void before_logic_tick() override;
  void after_logic_tick(uint16_t pressed) override;
  FrameTestSwitches preparation_switches() const override;
  EffectTraceFrame effect_trace() const override;
  bool touch_overlay_forced() const override;
  ModelObserver* model_observer() override;
  void plain_menu_presented() override;
  void frame_presented(const FrameStageMarks& marks) override;
  bool finished() override;

 private:
  bool last_frame() const;

  ProcessState& process_;
  const TestRunSettings& test_;
  RunState& run_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  FrameCaptures captures_;
  TestRunProfile profile_;
  TickCuts tick_cuts_;
  StableResults results_;
  bool results_stable_ = false;
  uint64_t previous_present_ = 0;
  std::optional<ScriptedInputTrace> input_trace_;
  int32_t bombs_before_ = 0;
  std::optional<FinalModelDiagnostics> final_models_;
};

}  // namespace zorvane::app
