#include "app/driver/loop/main_loop.h"

#include <utility>

#include <SDL3/SDL.h>

#include "app/driver/loop/event_pump.h"
#include "app/driver/loop/frame_debug.h"
#include "app/driver/loop/frame_presenting.h"
#include "app/driver/loop/input_sampler.h"
#include "app/driver/loop/layout_editors.h"
#include "app/driver/loop/logic_clock.h"
#include "app/driver/loop/logic_steps.h"
#include "app/driver/loop/options_menu_performer.h"
#include "app/driver/loop/presentation_pacer.h"
#include "app/driver/loop/renderer_changes.h"
#include "app/driver/loop/run_hooks.h"
#include "app/driver/loop/run_state.h"
#include "app/window/window.h"

namespace zorvane::app {
namespace {

void push_state_actions(const TestRunSettings& test, uint64_t frame) {
  for (const ScriptedPress& action : test.state_actions) {
    if (action.frame != frame) continue;
    SDL_Event event = state_action_event(action.value);
    SDL_PushEvent(&event);
  }
}

// The pre-game menu, or the options overlay shown over the game.
bool menu_visible(const simulation::GameSimulation& game) {
  return game.flow_state == simulation::GameFlowState::kPregameMenu || game.runtime_options_running;
}

}  // namespace

void run_main_loop(ProcessState& process, RestartState& loop, RunState& run, FrameLoopHost& host,
                   LayoutEditorHost& editor_host, RunHooks* hooks, const PacerClock& clock) {
  const TestRunSettings& test = process.test;
  FrameLoopState& state = run.loop;
  EventPump pump(state, loop, host, test.test_run);
  LayoutEditors editors(state, loop, host, editor_host);
  pump.set_layout_editors(&editors);
  // A run made to host an editor opens it at once.
  state.face_counts.attach(*run.game);
  if (state.hud_editor_run) editors.open_hud();
  if (state.touch_editor_run) editors.open_touch(kTouchControlsRow);
  PresentationPacer pacer(clock);
  // Unpaced and fixed-raster runs count raster phases, so the same script meets the same ticks.
  LogicClock logic_clock(test.unpaced || (test.test_run && test.fixed_raster), clock.now_ns());
  const SamplerOptions sampling{.test_run = test.test_run,
                                .presses = test.presses,
                                .press_frames = test.press_frames,
                                .run_start = loop.script_frames,
                                .menu_peek = test.test_run && test.menu_peek,
                                .fast_forward = test.test_run && test.fast_forward};
  Window& window = *process.window;
  while (loop.running) {
    FrameStageMarks marks{.loop_start = SDL_GetTicksNS()};
    // Counted as begun even when the frame ends early on a restart.
    state.script_frame = loop.script_frames++;
    if (hooks) hooks->frame_head();
    supervise_update_page(run);
    supervise_sr_output(window, *run.game);
    if (test.test_run) push_state_actions(test, state.script_frame);
    pump.pump(clock.now_ns());
    if (!loop.running) break;
    pump.apply_relative_mouse();

    apply_renderer_changes(process, run);
    const FrameDebugStep debug =
        run_frame_debug(state, {.window = window,
                                .host = host,
                                .history = process.rewind.history(),
                                .clock = logic_clock,
                                .frame_rate = run.composer->frame_rate(),
                                .time = clock,
                                .presentation_rate = run.game->presentation_fps});
    // Whatever the pacer queued for the last frame is not this frame's wait.
    window.drop_pending_pace();
    if (debug == FrameDebugStep::kFrameEnds) {
      // A paused frame is no frame of the script: its presses and limit wait for the game.
      --loop.script_frames;
      continue;
    }

    const uint16_t rate = run.game->presentation_fps;
    if (!test.unpaced && !state.frame_debug) {
      if (test.test_run && test.present_pacing) {
        // The wait happens after the frame's drawing, just before the window presents it.
        window.queue_pace([&pacer, rate] { pacer.wait_for_next_frame(rate); });
      } else {
        pacer.wait_for_next_frame(rate);
      }
    }
    const uint64_t now = clock.now_ns();
    marks.sampled = SDL_GetTicksNS();
    if (std::exchange(state.logic_clock_reset, false)) logic_clock.reset(now, state.raster_phase);
    if (!sample_input(state, loop, host, sampling, now)) break;
    return_to_requested_options_row(loop, editor_host, menu_visible(*run.game));
    const LogicSteps steps = logic_clock.advance(now, rate, state.speed, state.frame_debug);
    state.raster_phase = logic_clock.raster_phase();
    state.fraction = steps.fraction;
    run_logic_steps(process, loop, run, host, editors, hooks, steps.steps);
    if (!loop.running) break;

    prepare_and_present_frame(process, run, hooks, hooks ? &marks : nullptr);
    if (hooks) hooks->frame_presented(marks);
    ++state.frame_number;
    if (hooks && hooks->finished()) loop.running = false;
  }
}

}  // namespace zorvane::app
