/*
 * Runs the program's frame loop from the first frame until something clears the running flag. Each
 * pass handles events, waits for its time slot, samples input, runs the logic steps that are due,
 * then prepares and presents one picture. The loop state is shared by the pump, the editors, the
 * sampler and the logic, any of which may end the loop, so the flag is checked again between
 * stages. Test runs add scripted situations at the head of the pass and captures, profiling and a
 * frame limit at its end.
 */
#include "app/driver/main_loop.h"

#include <optional>
#include <stdexcept>
#include <utility>

#include <SDL3/SDL.h>

#include "app/driver/event_pump.h"
#include "app/driver/final_model_diagnostics.h"
#include "app/driver/frame_captures.h"
#include "app/driver/frame_presenting.h"
#include "app/driver/input_sampler.h"
#include "app/driver/layout_editors.h"
#include "app/driver/logic_clock.h"
#include "app/driver/logic_steps.h"
#include "app/driver/options_menu_performer.h"
#include "app/driver/presentation_pacer.h"
#include "app/driver/run.h"
#include "app/driver/run_loop_host.h"
#include "app/driver/scheduled_fixtures.h"
#include "app/driver/test_fixtures.h"
#include "app/driver/test_run_profile.h"
#include "app/driver/test_traces.h"
#include "app/window/window.h"

namespace zorvane::app {
namespace {

// The situations a test run sets up at a chosen frame, before the frame's events.
void apply_loop_head_fixtures(const TestRunSettings& test, RunState& run) {
  const assets::SymbolMap& symbols = run.assets->symbols;
  FrameLoopState& state = run.loop;
  if (test.revival && test.revival_frame == state.frame_number) {
    apply_scheduled_revival(symbols, *run.game, state.frame_number);
  }
  if (test.defeat) apply_scheduled_defeat(*test.defeat, symbols, *run.game, state.frame_number);
  if (test.broken_wings) {
    apply_broken_wings(*test.broken_wings, symbols, *run.game, state.frame_number);
  }
  // An already open confirmation is left alone, so its current choice is not put back to no.
  if (test.exit_confirmation_frame == state.frame_number && !state.exit_confirm_open) {
    state.exit_confirm_open = true;
    state.exit_confirm_yes = false;
  }
}

void push_state_actions(const TestRunSettings& test, uint64_t frame) {
  for (const ScriptedPress& action : test.state_actions) {
    // Several actions may share a frame; they are queued in the order of the list.
    if (action.frame != frame) continue;
    SDL_Event event = state_action_event(action.value);
    SDL_PushEvent(&event);
  }
}

}  // namespace

void run_main_loop(ProcessState& process, RestartState& loop, RunState& run) {
  const TestRunSettings& test = process.test;
  FrameLoopState& state = run.loop;
  RunLoopHost host(process, run);
  EventPump pump(state, loop, host, test.test_run);
  LayoutEditors editors(state, loop, host, host);
  // The pump is built before the editors and so gets them afterwards, before its first use in the
  // loop.
  pump.set_layout_editors(&editors);
  // A run made to host an editor opens it at once.
  state.face_counts.attach(*run.game);
  if (state.hud_editor_run) editors.open_hud();
  if (state.touch_editor_run) editors.open_touch(kTouchControlsRow);
  PresentationPacer pacer(sdl_pacer_clock());
  // Unpaced and fixed-raster runs count raster phases, so the same script meets the same ticks.
  LogicClock clock(test.unpaced || (test.test_run && test.fixed_raster), SDL_GetTicksNS());
  const SamplerOptions sampling{.test_run = test.test_run,
                                .presses = test.presses,
                                .press_frames = test.press_frames,
                                .menu_peek = test.test_run && test.menu_peek,
                                .fast_forward = test.test_run && test.fast_forward};
  FrameCaptures captures(test);
  StableResults results;
  TestRunProfile profile(test.profile_distribution, test.profile_warmup, test.slow_frame_us);
  // Zero means that no frame has been presented yet.
  uint64_t previous_present = 0;
  while (loop.running) {
    const uint64_t loop_start = SDL_GetTicksNS();
    if (test.test_run) apply_loop_head_fixtures(test, run);
    supervise_update_page(run);
    supervise_sr_output(*process.window, *run.game);
    // Queued before the pump runs, so that the scripted events are waiting for it in this same
    // frame.
    if (test.test_run) push_state_actions(test, state.frame_number);
    pump.pump(SDL_GetTicksNS());
    // An event may have ended the loop; leaving here avoids waiting for and drawing one more
    // frame.
    if (!loop.running) break;
    pump.apply_relative_mouse();

    const uint16_t rate = run.game->presentation_fps;
    if (!test.unpaced && !state.frame_debug) {
      // The closure holds the pacer by reference, which works because the pacer lives outside the
      // loop, and the rate by value, because that local ends with the pass.
      if (test.test_run && test.present_pacing) {
        // The wait happens after the frame's drawing, just before the window presents it.
        process.window->queue_pace([&pacer, rate] { pacer.wait_for_next_frame(rate); });
      } else {
        pacer.wait_for_next_frame(rate);
      }
    }
    // Taken after the wait, so the input sample and the logic clock work with the current time
    // rather than the time the pass began.
    const uint64_t now = SDL_GetTicksNS();
    // The exchange reads and clears the request in one go, so it resets the clock once. It has to
    // precede the advance below, which counts from the reset time.
    if (std::exchange(state.logic_clock_reset, false)) clock.reset(now);
    if (!sample_input(state, loop, host, sampling, now)) break;
    return_to_requested_options_row(loop, host, host.menu_visible());
    const LogicSteps steps = clock.advance(now, rate, state.speed, state.frame_debug);
    state.fraction = steps.fraction;
    run_logic_steps(process, loop, run, host, editors, steps.steps);
    // A logic step can also end the loop, in which case no picture is made.
    if (!loop.running) break;

    FrameStageMarks marks;
    std::optional<FinalModelDiagnostics> final_models;
    // True only for the last frame of a limited run: with a limit of 600 that is frame 599, since
    // numbering starts before the increment at the end of the pass.
    if (test.test_run && (test.capture_model_layers || test.trace_final_model_poses) &&
        test.frame_limit != 0 && state.frame_number + 1 == test.frame_limit) {
      final_models.emplace(test.capture_model_layers, test.trace_final_model_poses, captures,
                           run.game->map_vm.bridge().ppu_state());
      run.frame_resources->final_models = &*final_models;
    }
    prepare_and_present_frame(process, run, test.test_run ? &marks : nullptr);
    // The diagnostics object is local to this pass, so the shared pointer to it must be cleared
    // before the pass ends, or the next frame would follow a dangling pointer.
    run.frame_resources->final_models = nullptr;
    if (test.test_run) {
      // With the pass begun at 0 ms, now at 4 and the marks at 6, 9, 12 and 16, logic is 2,
      // background 3, world 3 and present 4. They add up to the 12 of input to present; the total
      // of 16 also holds the events and the wait before now.
      profile.add(
          {.frame = state.frame_number,
           .logic_tick = run.logic_ticks,
           .total = marks.presented - loop_start,
           .logic = marks.start - now,
           .background = marks.prepared - marks.start,
           .world = marks.requested - marks.prepared,
           .present = marks.presented - marks.requested,
           .present_interval = previous_present == 0 ? 0 : marks.presented - previous_present,
           .input_to_present = marks.presented - now,
           .background_number = run.game->map_vm.background(),
           .flow = static_cast<uint32_t>(run.game->flow_state),
           .interpolation = run.frame_preparation->values().interpolation_alpha,
           .hud = run.frame_preparation->road() == FrameRoad::kScene &&
                  run.frame_preparation->values().geometry.hud_sprites});
      previous_present = marks.presented;
    }

    if (test.test_run) {
      captures.after_frame(state.frame_number, *process.window, run.frame);
      captures.dump_picture_unit(state.frame_number, *run.game);
      trace_test_frame(test, run);
    }
    // The chain stops early, so the results are observed only in runs that capture them, once per
    // frame.
    const bool results_stable =
        test.test_run && test.capture_results && results.observe(run.game->stage_results_state());
    // Raised after the captures and the profile have used the old number and before the limit
    // check, so a limit of 600 ends the run after 600 frames if it started at 0.
    ++state.frame_number;
    // Tested before the limit, so results that settle on the very last frame still count as a
    // success.
    if (results_stable) {
      finish_test_run(process, run, captures, profile, &results);
      loop.running = false;
    } else if (test.test_run && test.frame_limit != 0 && state.frame_number >= test.frame_limit) {
      // A run that waits for results must not end quietly without them: reaching the limit throws,
      // and the normal finish is skipped.
      if (test.capture_results) {
        throw std::runtime_error(
            "Results capture deadline reached without a visible completed tally");
      }
      finish_test_run(process, run, captures, profile);
      loop.running = false;
    }
  }
}

}  // namespace zorvane::app
