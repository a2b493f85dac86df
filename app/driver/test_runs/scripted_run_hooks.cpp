/*
 * Carries a scripted test run through the frame loop: it fires timed fixtures ahead of a frame,
 * gathers timings, captures and traces around it, and decides when the run is over. The hooks
 * share state between calls, so their order counts. before_logic_tick leaves the bomb count that
 * after_logic_tick hands to the input trace, and frame_presented works out the results verdict
 * that finished acts on. The end of the run is measured by script_frame, while the fixtures go by
 * frame_number.
 */
#include "app/driver/test_runs/scripted_run_hooks.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "app/driver/loop/frame_presenting.h"
#include "app/driver/loop/run_state.h"
#include "app/driver/test_runs/fixtures.h"
#include "app/driver/test_runs/scheduled_fixtures.h"
#include "app/window/scene_counter_lines.h"
#include "app/window/window.h"

namespace zorvane::app {

// The shadow mask, forced portable shadows and stereo download are dropped unless test_run is set,
// whereas the frame limit and the two disable switches pass through in any run.
SceneryDiagnostics scenery_diagnostics(const TestRunSettings& test) {
  return {.test_run = test.test_run,
          .frame_limit = test.frame_limit,
          .shadow_mask = test.test_run ? test.shadow_mask : std::nullopt,
          .force_portable_shadows = test.test_run && test.force_portable_shadows,
          .stereo_shadow_download = test.test_run && test.stereo.shadow_download,
          .disable_dxr = test.disable_dxr,
          .disable_portable_shadows = test.disable_portable_shadows};
}

// profile_ is built from test_, which is itself bound from process_, so this relies on the class
// declaring process_ and test_ ahead of it: members are initialised in declaration order, not in
// the order of this list.
TestRunHooks::TestRunHooks(ProcessState& process, RunState& run)
    : process_(process),
      test_(process.test),
      run_(run),
      captures_(process.test),
      profile_(test_.profile_distribution, test_.profile_warmup, test_.slow_frame_us) {}

void TestRunHooks::set_up_game() {
  apply_test_fixtures(test_, run_.assets->symbols, *run_.game);
  // The trace exists only when presses are scripted; both logic tick hooks test for it, so a run
  // without presses skips the bomb bookkeeping.
  if (!test_.presses.empty()) input_trace_.emplace(run_.assets->symbols);
}

// With a frame limit of 10 this holds while script_frame is 9. A limit of 0 means no limit, so no
// frame is then the last.
bool TestRunHooks::last_frame() const {
  return test_.frame_limit != 0 && run_.loop.script_frame + 1 == test_.frame_limit;
}

void TestRunHooks::frame_head() {
  const assets::SymbolMap& symbols = run_.assets->symbols;
  FrameLoopState& state = run_.loop;
  if (test_.revival && test_.revival_frame == state.frame_number) {
    apply_scheduled_revival(symbols, *run_.game, state.frame_number);
  }
  if (test_.defeat) apply_scheduled_defeat(*test_.defeat, symbols, *run_.game, state.frame_number);
  if (test_.broken_wings) {
    apply_broken_wings(*test_.broken_wings, symbols, *run_.game, state.frame_number);
  }
  // An exit confirmation that is already open is left alone, so the choice made in it is not
  // reset. One opened here starts with "yes" unselected.
  if (test_.exit_confirmation_frame == state.frame_number && !state.exit_confirm_open) {
    state.exit_confirm_open = true;
    state.exit_confirm_yes = false;
  }
}

void TestRunHooks::before_logic_tick() {
  // Read ahead of the tick because the tick may change the count; after_logic_tick passes this
  // earlier value on next to the game's new state.
  if (input_trace_) bombs_before_ = ScriptedInputTrace::bombs(*run_.game);
}

void TestRunHooks::after_logic_tick(uint16_t pressed) {
  const simulation::GameSimulation& game = *run_.game;
  if (input_trace_ && pressed != 0) {
    input_trace_->after_tick(game, run_.loop.frame_number, pressed, bombs_before_);
  }
  if (test_.trace_profile) tick_cuts_.observe(tick_marks(game, run_.symbols));
}

FrameTestSwitches TestRunHooks::preparation_switches() const {
  return {.test_run = true,
          .source_frame = test_.source_frame,
          .grid_lines = test_.grid_lines,
          .dlss_toggles = test_.dlss_toggles,
          .fsr1_selection = test_.fsr1_selection,
          .camera_switches = test_.camera_switches,
          .trace_menu_placement = test_.ov_menu_background.has_value() && render_state_traced(),
          .render_scale_audit = test_.render_scale_audit};
}

EffectTraceFrame TestRunHooks::effect_trace() const {
  return {.test_run = true,
          .frame_number = run_.loop.frame_number,
          .last_frame = last_frame(),
          .scramble_wipe = test_.scramble_wipe,
          .camera_bank = test_.camera_bank};
}

bool TestRunHooks::touch_overlay_forced() const {
  return test_.touch_overlay;
}

ModelObserver* TestRunHooks::model_observer() {
  // The previous frame's observer goes first, so one from an earlier frame never outlives this
  // call. The pointer returned refers to final_models_ and dies at the next call here or in
  // finished.
  final_models_.reset();
  if (!(test_.capture_model_layers || test_.trace_final_model_poses) || !last_frame()) {
    return nullptr;
  }
  final_models_.emplace(test_.capture_model_layers, test_.trace_final_model_poses, captures_,
                        run_.game->map_vm.bridge().ppu_state());
  return &*final_models_;
}

void TestRunHooks::plain_menu_presented() {
  const auto work = std::chrono::steady_clock::now() - run_.frame_preparation->values().frame_start;
  std::printf(
      "plain-menu: frame=%llu scale=1 effects=0 scene=0 work-us=%lld\n",
      static_cast<unsigned long long>(run_.loop.frame_number),
      static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(work).count()));
}

void TestRunHooks::frame_presented(const FrameStageMarks& marks) {
  const FrameLoopState& state = run_.loop;
  const FramePreparation& preparation = *run_.frame_preparation;
  // Logic, background, world and present lie end to end from the input sample to the present, so
  // they add up to input_to_present: marks of 10, 13, 15, 19 and 24 give 3 + 2 + 4 + 5 = 14. The
  // total starts at loop_start instead and so is measured separately.
  profile_.add(
      {.frame = state.frame_number,
       .logic_tick = run_.logic_ticks,
       .total = marks.presented - marks.loop_start,
       .logic = marks.start - marks.sampled,
       .background = marks.prepared - marks.start,
       .world = marks.requested - marks.prepared,
       .present = marks.presented - marks.requested,
       .present_interval = previous_present_ == 0 ? 0 : marks.presented - previous_present_,
       .input_to_present = marks.presented - marks.sampled,
       .background_number = run_.game->map_vm.background(),
       .flow = static_cast<uint32_t>(run_.game->flow_state),
       .scene = marks.scene_cost,
       .interpolation = preparation.values().interpolation_alpha,
       .hud =
           preparation.road() == FrameRoad::kScene && preparation.values().geometry.hud_sprites});
  // Stored after the sample is built, which still needs the older mark. The initial 0 makes the
  // first frame's interval 0 rather than the whole clock value.
  previous_present_ = marks.presented;

  captures_.after_frame(state.frame_number, *process_.window, run_.frame);
  captures_.dump_picture_unit(state.frame_number, *run_.game);
  trace_test_frame(test_, run_);
  end_scene_counter_frame(state.frame_number, state.frame_number >= test_.profile_warmup);
  // Overwritten on each call, so only the latest frame's verdict counts. Without capture_results
  // the observer is not fed at all.
  results_stable_ = test_.capture_results && results_.observe(run_.game->stage_results_state());
}

bool TestRunHooks::finished() {
  final_models_.reset();
  const TestRunEnd end{
      .captures = captures_, .profile = profile_, .tick_cuts = tick_cuts_, .started = started_};
  // Checked ahead of the frame limit, so a tally that settles on the very last allowed frame still
  // ends the run normally instead of throwing below.
  if (results_stable_) {
    finish_test_run(process_, run_, end, &results_);
    return true;
  }
  // The limit counts the frames of every run of the process.
  if (test_.frame_limit != 0 && run_.loop.script_frame + 1 >= test_.frame_limit) {
    // A run meant to capture results fails loudly here, since reaching the limit means no stable
    // tally was seen.
    if (test_.capture_results) {
      throw std::runtime_error(
          "Results capture deadline reached without a visible completed tally");
    }
    finish_test_run(process_, run_, end);
    return true;
  }
  return false;
}

}  // namespace zorvane::app
