/*
 * Runs the frame-debug mode as one decision per frame: the rest of the frame goes on or ends here.
 * A pending toggle is handled first, then the step keys and the held-key repeat are merged into
 * one back and one forward request, and a request moves the history's cursor and presents the
 * frame found there. The state shared with the rest of the loop is FrameLoopState, whose one-shot
 * flags are consumed here.
 */
#include "app/driver/loop/frame_debug.h"

#include <chrono>
#include <utility>

#include "app/driver/loop/frame_loop_host.h"
#include "app/driver/loop/frame_loop_state.h"
#include "app/driver/loop/logic_clock.h"
#include "app/window/window.h"
#include "render/history/presentation_history.h"
#include "timing/frame_clock.h"

namespace zorvane::app {
namespace {

// Two flags in browse_keys: bit 8 says a browse key is held, bit 0 gives its direction. 0x0101
// repeats back, 0x0100 repeats forward.
constexpr uint16_t kBrowseHeldBit = 0x0100;
constexpr uint16_t kBrowseBackBit = 0x0001;

// Without a history the mode is still shown as on, at position 0 of 0.
void show_position(Window& window, render::PresentationHistory* history) {
  if (history == nullptr) {
    window.set_frame_debug_status(true, 0, 0);
    return;
  }
  window.set_frame_debug_status(true, history->cursor(), history->frame_count());
}

void present_current(Window& window, render::PresentationHistory& history) {
  if (const render::PresentationFrame* frame = history.current()) {
    window.present_rgba(frame->width, frame->height, frame->rgba);
  }
}

// Shows the history's frame in view with its position.
void show_current(Window& window, render::PresentationHistory& history) {
  present_current(window, history);
  show_position(window, &history);
}

// Used on both entering and leaving, so input gathered before the switch does not act after it.
void clear_accumulators(FrameLoopState& state) {
  state.clear_pad_edges();
  state.mouse_dx = 0;
  state.mouse_dy = 0;
  state.mouse_buttons = 0;
}

// F5: the pads start from what they hold now, and the history from its live frame.
void toggle(FrameLoopState& state, const FrameDebugContext& c) {
  state.pad_edges = 0;
  for (int player = 0; player < kSecondaryPlayers; ++player) {
    PadEdges& edges = state.players[static_cast<size_t>(player)];
    // Equal previous and current samples leave no difference between them, so a button held across
    // the switch does not look newly pressed.
    edges.previous = edges.current = c.host.sample_player(player + 1);
  }
  state.menu_navigation = c.host.sample_menu_navigation();
  if (c.history != nullptr) c.history->to_live();

  if (state.frame_debug) {
    // The cursor was moved to the live frame above, so this replaces a browsed picture with the
    // newest one. An empty history has nothing to present.
    if (c.history != nullptr && c.history->frame_count() != 0)
      present_current(c.window, *c.history);
    c.host.set_audio_paused(false);
    c.window.set_frame_debug_status(false, 0, 0);
    const uint64_t now = c.time.now_ns();
    // However long the pause was, the game goes on from now rather than catching up.
    c.clock.leave_frame_debug(now);
    c.frame_rate.reset(timing::LiveFpsCounter::Clock::now(), c.presentation_rate);
    // The direction bit may stay set, as run_frame_debug reads it only while the held bit is set.
    state.browse_keys &= static_cast<uint16_t>(~kBrowseHeldBit);
    clear_accumulators(state);
    state.frame_debug = false;
    return;
  }
  c.clock.enter_frame_debug(state.fraction);
  c.host.set_audio_paused(true);
  // The flag is cleared only when the host reports success, so a refusal does not leave it
  // claiming that the mode is off.
  if (c.host.set_relative_mouse(false)) state.relative_mouse_set = false;
  show_position(c.window, c.history);
  clear_accumulators(state);
  state.mouse_captured = false;
  state.menu_presses = 0;
  state.frame_debug = true;
}

}  // namespace

uint64_t next_browse_repeat(uint64_t repeat_at, uint64_t now_ns) {
  if (now_ns < repeat_at) return repeat_at;
  // With a repeat due at 1000 ms and now at 1300 ms, 300 / 125 gives 2 whole periods, plus 1 makes
  // 3, so the next is at 1375 ms. Reached exactly at 1000 ms, it gives 1125 ms, so the result is
  // always later than now.
  return repeat_at + ((now_ns - repeat_at) / kBrowseRepeatNs + 1) * kBrowseRepeatNs;
}

FrameDebugStep run_frame_debug(FrameLoopState& state, const FrameDebugContext& c) {
  if (state.frame_debug_toggle) {
    state.frame_debug_toggle = false;
    toggle(state, c);
  }
  // A step pressed outside the mode is not kept for it.
  const bool back_pressed = std::exchange(state.step_back_pressed, false);
  const bool forward_pressed = std::exchange(state.step_forward_pressed, false);
  if (!state.frame_debug) return FrameDebugStep::kFrameGoesOn;

  bool back = back_pressed;
  bool forward = forward_pressed;
  const uint64_t now = c.time.now_ns();
  if ((state.browse_keys & kBrowseHeldBit) != 0 && now >= state.browse_repeat_at_ns) {
    ((state.browse_keys & kBrowseBackBit) != 0 ? back : forward) = true;
    state.browse_repeat_at_ns = next_browse_repeat(state.browse_repeat_at_ns, now);
  }

  render::PresentationHistory* history = c.history;
  // Back wins when both are requested, and the forward press is lost because its flag is already
  // consumed. At the end of the history nothing is redrawn, but the frame still ends.
  if (back) {
    if (history != nullptr && history->step_back()) show_current(c.window, *history);
    return FrameDebugStep::kFrameEnds;
  }
  if (forward) {
    // With rewind off there is nothing to browse, so forward always lets a normal frame run.
    if (history == nullptr || history->at_live()) return FrameDebugStep::kFrameGoesOn;
    history->step_forward();
    show_current(c.window, *history);
    return FrameDebugStep::kFrameEnds;
  }
  // Reached only without a step request, so stepping is not delayed by the idle sleep.
  c.time.sleep_ns(kFrameDebugIdleNs);
  return FrameDebugStep::kFrameEnds;
}

}  // namespace zorvane::app
