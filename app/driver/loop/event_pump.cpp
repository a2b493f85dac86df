/*
 * Turns SDL events into changes of the frame loop's state and calls on the host. A key event
 * passes through a chain of handlers, and the first to claim it ends its journey; unclaimed ones
 * go on with all other events to the device, editor, mouse and remap handling. The handlers' order
 * therefore decides which meaning of a key wins. The input they gather stays in the shared state
 * until the logic steps take it, and the pointer's relative mode is settled separately from what
 * the events left behind.
 */
#include "app/driver/loop/event_pump.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "app/driver/loop/remap_navigation.h"
#include "app/driver/loop/touch_controls.h"
#include "app/input/input_bindings.h"
#include "app/menus/remap_controls.h"
#include "app/menus/remap_screen.h"
#include "diagnostics/trace.h"

namespace zorvane::app {
namespace {

constexpr uint32_t kFlowTraining = 6;
constexpr uint32_t kFlowLevel = 9;
constexpr uint16_t kBrowseHeld = 0x0100;
constexpr uint16_t kBrowseBack = 0x0001;
constexpr double kLookPerPixel = 72.0;
constexpr double kMostPitch = 16000.0;
constexpr double kZoomPerNotch = 320.0;
constexpr double kLeastZoom = -1600.0;
constexpr double kMostZoom = 12000.0;
constexpr int kScopeRight = 255;
constexpr int kScopeBottom = 223;

// Key repeat does not count, so a held key acts once.
bool press(const SDL_KeyboardEvent& key) {
  return key.down && !key.repeat;
}
bool shift(const SDL_KeyboardEvent& key) {
  return (key.mod & SDL_KMOD_SHIFT) != 0;
}
bool ctrl(const SDL_KeyboardEvent& key) {
  return (key.mod & SDL_KMOD_CTRL) != 0;
}
bool alt(const SDL_KeyboardEvent& key) {
  return (key.mod & SDL_KMOD_ALT) != 0;
}
bool is_return(SDL_Scancode code) {
  return code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER;
}
bool backwards(SDL_Scancode code) {
  return code == SDL_SCANCODE_LEFT || code == SDL_SCANCODE_UP;
}
bool forwards(SDL_Scancode code) {
  return code == SDL_SCANCODE_RIGHT || code == SDL_SCANCODE_DOWN;
}

// The sum is made in a wider type and then limited, so it cannot wrap: 32760 + 20 gives 32767.
int16_t add_clamped(int16_t value, long delta) {
  return static_cast<int16_t>(std::clamp<long>(value + delta, -32768, 32767));
}
uint8_t move_clamped(uint8_t value, long delta, int most) {
  return static_cast<uint8_t>(std::clamp<long>(value + delta, 0, most));
}
uint8_t mouse_button_bit(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT:
      return 1;
    case SDL_BUTTON_RIGHT:
      return 2;
    case SDL_BUTTON_MIDDLE:
      return 4;
    default:
      return 8;  // either extra button
  }
}

}  // namespace

EventPump::EventPump(FrameLoopState& state, RestartState& loop, FrameLoopHost& host, bool test_run)
    : state_(state), loop_(loop), host_(host), test_run_(test_run) {}

void EventPump::pump(uint64_t now_ns) {
  // These two flags stand for presses seen in this pump, so they drop before the queue is read.
  state_.frame_debug_toggle = false;
  state_.step_forward_pressed = false;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    // Only the reset shortcut returns false; events behind it stay queued.
    if (!handle(event, now_ns)) return;
  }
}

bool EventPump::handle(const SDL_Event& event, uint64_t now_ns) {
  if (event.type == SDL_EVENT_KEY_DOWN || event.type == SDL_EVENT_KEY_UP) {
    const SDL_KeyboardEvent& key = event.key;
    // The next sample sees the key held even when it is up again by then.
    if (press(key)) state_.key_taps.press(key.scancode);
    // Key capture goes first, so a key being bound is not also acted on as a shortcut, such as
    // Alt+Return.
    if (reset_key_capture(key) || options_overlay(key)) return true;
    // The remap screen needs these keys for binding, so save states, the slot picker, reset and
    // god mode are off while it is up. The window keys below still work.
    if (!state_.remap_active) {
      if (save_state_keys(key) || slot_picker(key)) return true;
      if (press(key) && host_.bindings().matches_reset_shortcut(key)) {
        loop_.start_map = "BOOT";
        loop_.restart_requested = true;
        loop_.running = false;
        return false;
      }
      if (god_mode(key)) return true;
    }
    if (window_keys(key)) return true;
    // Claims nothing, so F5 to F7 also reach the handlers after it.
    frame_debug_keys(key, now_ns);
    if (rewind_toggle(key) || exit_confirmation(key)) return true;
  }
  device_event(event);
  // An open editor sees the event before the mouse and remap handling, and can keep it from them.
  if (editors_ != nullptr && editors_->handle(event)) return true;
  mouse_event(event);
  remap_capture(event);
  return true;
}

// The remap screen's reset-key row takes any key but Escape, which only ends the wait.
bool EventPump::reset_key_capture(const SDL_KeyboardEvent& key) {
  // Applies only to the keyboard column, while waiting, on the reset row. Ordinary rows are bound
  // later, in remap_capture.
  if (!state_.remap_active || !state_.remap_waiting || state_.remap_gamepad ||
      remap_row_action(state_.remap_step) != kResetKeyAction || !press(key)) {
    return false;
  }
  // Escape ends the wait; a refused key leaves it waiting.
  if (capture_remap(state_, host_, [&](RemapState& remap, InputBindings& bindings) {
        return remap_capture_key(remap, bindings, key.scancode);
      }) == RemapOutcome::kSave) {
    host_.save_bindings();
  }
  resample_menu_navigation();
  return true;
}

bool EventPump::options_overlay(const SDL_KeyboardEvent& key) {
  if (state_.slot_picker_open() || state_.exit_confirm_open || state_.frame_debug) return false;
  // F1 with a modifier is left alone here, since Ctrl+F1 saves a state.
  if (!press(key) || key.scancode != SDL_SCANCODE_F1 || shift(key) || ctrl(key) || alt(key) ||
      state_.remap_active || state_.editor_active()) {
    return false;
  }
  // An open overlay can be closed in any flow state, but it does not open over the pre-game menu
  // or over options already visible.
  const bool can_toggle =
      host_.options_open() || (!host_.options_visible() && host_.flow_state() != kFlowPregameMenu);
  if (can_toggle && host_.toggle_options()) {
    const bool open = host_.options_open();
    host_.set_audio_paused(open);
    // Edges gathered on one side of the toggle must not act on the other.
    state_.clear_pad_edges();
    if (test_run_) {
      diagnostics::write_line(std::string("runtime-options open=") + (open ? "1" : "0") +
                              " experience=" + std::to_string(host_.experience()));
    }
  }
  // A plain F1 is claimed even when the toggle was refused.
  return true;
}

bool EventPump::save_state_keys(const SDL_KeyboardEvent& key) {
  if (!press(key) || !ctrl(key) || shift(key) || alt(key)) return false;
  if (key.scancode != SDL_SCANCODE_F1 && key.scancode != SDL_SCANCODE_F2 &&
      key.scancode != SDL_SCANCODE_F3) {
    return false;
  }
  // With another mode in charge the key is not claimed and goes on down the chain.
  if (state_.frame_debug || state_.exit_confirm_open || host_.options_open() ||
      state_.editor_active()) {
    return false;
  }
  if (key.scancode == SDL_SCANCODE_F1) {
    host_.save_slot(state_.slot);
  } else if (key.scancode == SDL_SCANCODE_F2) {
    // A failed load leaves the input and the clock as they were.
    if (host_.load_slot(state_.slot)) {
      // The loaded game starts from released buttons and a centred scope.
      state_.pad_now = 0;
      for (PadEdges& player : state_.players) player = {};
      state_.clear_pad_edges();
      state_.gate.suppress_after_picker = true;
      state_.scope_x = kScopeHomeX;
      state_.scope_y = kScopeHomeY;
      state_.mouse_buttons = 0;
      state_.mouse_dx = 0;
      state_.mouse_dy = 0;
      // No time from before the load is caught up.
      state_.logic_clock_reset = true;
    }
  } else {
    // The same key opens and closes the picker, and the sound is paused exactly while it is open.
    state_.gate.slot_picker_open = !state_.gate.slot_picker_open;
    host_.set_audio_paused(state_.gate.slot_picker_open);
    state_.gamepad_navigation = host_.sample_gamepad_navigation();
    state_.clear_pad_edges();
    state_.gate.suppress_after_picker = true;
  }
  return true;
}

bool EventPump::slot_picker(const SDL_KeyboardEvent& key) {
  // While the picker is open it claims every press that gets this far, so none leaks to later
  // handlers; releases pass.
  if (!state_.slot_picker_open() || !press(key)) return false;
  if (backwards(key.scancode)) {
    // Adding the count before taking 1 off keeps the value from going negative: with ten slots,
    // slot 0 becomes (0 + 9) % 10 = 9.
    state_.slot = static_cast<uint8_t>((state_.slot + kStateSlotCount - 1) % kStateSlotCount);
  } else if (forwards(key.scancode)) {
    state_.slot = static_cast<uint8_t>((state_.slot + 1) % kStateSlotCount);
  } else if (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_ESCAPE) {
    close_slot_picker();
  }
  return true;
}

void EventPump::close_slot_picker() {
  state_.gate.slot_picker_open = false;
  host_.set_audio_paused(false);
  state_.clear_pad_edges();
  // Return closes the picker but is also Start, so the closing press is kept from the game.
  state_.gate.suppress_after_picker = true;
}

bool EventPump::god_mode(const SDL_KeyboardEvent& key) {
  // Tested without a bindings object, unlike the reset shortcut, which asks the user's bindings.
  if (!InputBindings::matches_god_mode_shortcut(key)) return false;
  const bool on = !host_.god_mode();
  host_.set_god_mode(on);
  host_.show_status(on ? "GOD MODE ON" : "GOD MODE OFF");
  return true;
}

bool EventPump::window_keys(const SDL_KeyboardEvent& key) {
  // Stands before the Alt test, so the latch is freed even when Alt is let go first. The release
  // is not claimed.
  if (!key.down && is_return(key.scancode)) state_.gate.return_latch = false;
  if (!press(key) || !alt(key)) return false;
  if (is_return(key.scancode)) {
    host_.toggle_fullscreen();
    // The Return of Alt+Return is not Start for the game until it is let go.
    state_.gate.return_latch = true;
    return true;
  }
  // The scancodes for 1 to 9 run in sequence, so Alt+3 gives 2 + 1 = 3. The code for 0 comes after
  // 9 and has its own test below.
  if (key.scancode >= SDL_SCANCODE_1 && key.scancode <= SDL_SCANCODE_4 && !shift(key) &&
      !ctrl(key)) {
    host_.set_window_scale(static_cast<uint32_t>(key.scancode - SDL_SCANCODE_1) + 1);
    return true;
  }
  if (key.scancode == SDL_SCANCODE_0) {
    host_.set_window_scale(0);
    return true;
  }
  return false;
}

void EventPump::frame_debug_keys(const SDL_KeyboardEvent& key, uint64_t now_ns) {
  if (press(key)) {
    if (key.scancode == SDL_SCANCODE_F5) state_.frame_debug_toggle = true;
    if (key.scancode == SDL_SCANCODE_F6 || key.scancode == SDL_SCANCODE_F7) {
      const bool back = key.scancode == SDL_SCANCODE_F7;
      (back ? state_.step_back_pressed : state_.step_forward_pressed) = true;
      // The high bit says a key is held and the low bit gives the direction: F6 stores 0x0100 and
      // F7 stores 0x0101.
      state_.browse_keys = static_cast<uint16_t>(kBrowseHeld | (back ? kBrowseBack : 0));
      state_.browse_repeat_at_ns = now_ns + kBrowseRepeatDelayNs;
    }
  } else if (!key.down) {
    // A release counts only for the key now browsing: letting go of F6 after F7 took over changes
    // nothing.
    if (key.scancode == SDL_SCANCODE_F6 && state_.browse_keys == kBrowseHeld) {
      state_.browse_keys = 0;
    }
    if (key.scancode == SDL_SCANCODE_F7 && state_.browse_keys == (kBrowseHeld | kBrowseBack)) {
      // Only the held bit goes; the backward direction stays recorded.
      state_.browse_keys = kBrowseBack;
    }
  }
}

bool EventPump::rewind_toggle(const SDL_KeyboardEvent& key) {
  // F12 works only with a menu visible on page 0; elsewhere it goes unclaimed.
  if (!press(key) || key.scancode != SDL_SCANCODE_F12 || !menu_visible() ||
      host_.menu_page() != 0) {
    return false;
  }
  host_.show_status(host_.toggle_rewind() ? "REWIND ENABLED" : "REWIND DISABLED");
  return true;
}

bool EventPump::exit_confirmation(const SDL_KeyboardEvent& key) {
  if (!press(key)) return false;
  // Editors and the remap screen have their own use for Escape, so it opens no question over them.
  if (key.scancode == SDL_SCANCODE_ESCAPE && !state_.editor_active() && !state_.remap_active) {
    state_.exit_confirm_open = !state_.exit_confirm_open;
    if (state_.exit_confirm_open) {
      // The question opens on No, so a stray Return does not end the run.
      state_.exit_confirm_yes = false;
      state_.mouse_captured = false;
      // The flag follows only a successful change; otherwise apply_relative_mouse still sees a
      // difference and tries again.
      if (host_.set_relative_mouse(false)) state_.relative_mouse_set = false;
    }
    return true;
  }
  if (!state_.exit_confirm_open) return false;
  if (backwards(key.scancode)) {
    state_.exit_confirm_yes = true;
  } else if (forwards(key.scancode)) {
    state_.exit_confirm_yes = false;
  } else if (is_return(key.scancode) || key.scancode == SDL_SCANCODE_SPACE) {
    // Yes only clears the running flag; the remaining events are still handled.
    if (state_.exit_confirm_yes) loop_.running = false;
    state_.exit_confirm_open = false;
    // Return is also the pad's Start: the press that answered must not reach the game.
    state_.gate.suppress_after_confirmation = true;
  }
  // Any other press is swallowed while the question is open.
  return true;
}

void EventPump::device_event(const SDL_Event& event) {
  switch (event.type) {
    case SDL_EVENT_QUIT:
      loop_.running = false;  // the queue is still drained
      break;
    // Releases made while another window has the focus may not arrive here, so held fingers,
    // browsing and mouse buttons are dropped now. For browsing, 0x0101 becomes 0x0001: held ends,
    // direction stays.
    case SDL_EVENT_WINDOW_FOCUS_LOST:
      state_.touch_fingers.clear();
      state_.browse_keys &= static_cast<uint16_t>(~kBrowseHeld);
      state_.mouse_buttons = 0;
      state_.mouse_dx = 0;
      state_.mouse_dy = 0;
      state_.mouse_captured = false;
      state_.has_focus = false;
      break;
    case SDL_EVENT_WINDOW_FOCUS_GAINED:
      state_.has_focus = true;
      break;
    case SDL_EVENT_GAMEPAD_ADDED:
    case SDL_EVENT_GAMEPAD_REMOVED:
      replug_gamepads();
      break;
    case SDL_EVENT_FINGER_DOWN:
      state_.touch_seen = true;  // the on-screen controls show from now on
      // Touch presses count only while no gamepad is active and no editor is open.
      if (host_.on_screen_controls() && host_.active_pad_id() == 0 && !state_.editor_active()) {
        const TouchOverlayLayout layout = host_.touch_layout();
        // SDL gives finger positions as fractions of the window, so they are scaled to the layout:
        // 0.5 on a width of 800 is 400.
        const uint16_t bits = touch_pad_bits_at(
            layout, {event.tfinger.x * layout.width, event.tfinger.y * layout.height});
        // The buttons are kept by finger, so lifting one finger releases only its own. They are
        // fixed at touch-down, as finger motion is not followed.
        if (bits != 0) state_.touch_fingers[event.tfinger.fingerID] = bits;
      }
      break;
    case SDL_EVENT_FINGER_UP:
    case SDL_EVENT_FINGER_CANCELED:
      state_.touch_fingers.erase(event.tfinger.fingerID);
      break;
    default:
      break;
  }
}

void EventPump::replug_gamepads() {
  // The host gets the rumble flag before it is cleared, and the pads are replaced before the
  // sampling below reads them.
  host_.replug_gamepads(state_.rumble_active);
  state_.rumble_active = false;
  state_.touch_fingers.clear();
  // Buttons held across the plug are where the next edges start from, not new presses.
  for (int player = 0; player < kSecondaryPlayers; ++player) {
    PadEdges& edges = state_.players[static_cast<size_t>(player)];
    // The array starts with the second player, so entry 0 samples player 1, counted from 0.
    edges.previous = edges.current = host_.sample_player(player + 1);
  }
  state_.pads_replugged = true;
  state_.clear_pad_edges();
}

// The mouse serves one of two ends: with OV control it feeds the game's own mouse and scope,
// otherwise holding the right button turns the view.
void EventPump::mouse_event(const SDL_Event& event) {
  if (state_.remap_active || state_.editor_active()) return;
  const bool ov_control = host_.ov_mouse_control();
  switch (event.type) {
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP: {
      const bool down = event.type == SDL_EVENT_MOUSE_BUTTON_DOWN;
      if (ov_control) {
        const uint8_t bit = mouse_button_bit(event.button.button);
        state_.mouse_buttons =
            static_cast<uint8_t>(down ? state_.mouse_buttons | bit : state_.mouse_buttons & ~bit);
      } else if (event.button.button == SDL_BUTTON_RIGHT) {
        const uint32_t flow = host_.flow_state();
        // A release ends the capture in any flow state, so leaving the level with the button down
        // cannot leave it stuck.
        if (!down) {
          state_.mouse_captured = false;
        } else if (flow == kFlowLevel || flow == kFlowTraining) {
          state_.mouse_captured = true;
        }
      }
      break;
    }
    case SDL_EVENT_MOUSE_MOTION:
      if (ov_control) {
        // Rounded once, so motion and scope move by the same whole pixels. The motion adds up
        // until a logic tick takes it, while the scope is a position held on the screen: 250 moved
        // by 10 stops at 255.
        const long dx = std::lround(event.motion.xrel);
        const long dy = std::lround(event.motion.yrel);
        state_.mouse_dx = add_clamped(state_.mouse_dx, dx);
        state_.mouse_dy = add_clamped(state_.mouse_dy, dy);
        state_.scope_x = move_clamped(state_.scope_x, dx, kScopeRight);
        state_.scope_y = move_clamped(state_.scope_y, dy, kScopeBottom);
      } else if (state_.mouse_captured) {
        // Moving 10 pixels down takes 720 off the pitch, which stops at either limit; the yaw is
        // left unbounded.
        state_.mouse_pitch = std::clamp(state_.mouse_pitch - event.motion.yrel * kLookPerPixel,
                                        -kMostPitch, kMostPitch);
        state_.mouse_yaw += event.motion.xrel * kLookPerPixel;
      }
      break;
    case SDL_EVENT_MOUSE_WHEEL:
      if (!ov_control && state_.mouse_captured) {
        // Each notch up takes off 320, so five notches from 0 reach the lower limit of -1600.
        state_.mouse_zoom =
            std::clamp(state_.mouse_zoom - kZoomPerNotch * event.wheel.y, kLeastZoom, kMostZoom);
      }
      break;
    default:
      break;
  }
}

void EventPump::remap_capture(const SDL_Event& event) {
  if (!state_.remap_active) return;
  RemapOutcome outcome = RemapOutcome::kNone;
  if (event.type == SDL_EVENT_KEY_DOWN && press(event.key)) {
    if (event.key.scancode != SDL_SCANCODE_ESCAPE) {
      outcome = capture_remap(state_, host_, [&](RemapState& remap, InputBindings& bindings) {
        return remap_capture_key(remap, bindings, event.key.scancode);
      });
    } else if (state_.remap_waiting) {
      state_.remap_waiting = false;  // in either column
    } else {
      host_.save_bindings();
      state_.remap_active = false;
    }
  } else if (state_.remap_waiting && state_.remap_gamepad) {
    // Only the active pad binds; with none, any pad does.
    const SDL_JoystickID active = host_.active_pad_id();
    if (event.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN &&
        (active == 0 || event.gbutton.which == active)) {
      outcome = capture_remap(state_, host_, [&](RemapState& remap, InputBindings& bindings) {
        return remap_capture_button(remap, bindings, event.gbutton.button);
      });
    } else if (event.type == SDL_EVENT_GAMEPAD_AXIS_MOTION &&
               (active == 0 || event.gaxis.which == active)) {
      outcome = capture_remap(state_, host_, [&](RemapState& remap, InputBindings& bindings) {
        return remap_capture_axis(remap, bindings, event.gaxis.axis, event.gaxis.value);
      });
    }
  }
  // Bindings are written only when a capture asks for it, so a refused or ignored input saves
  // nothing.
  if (outcome == RemapOutcome::kSave) {
    host_.save_bindings();
    resample_menu_navigation();
  }
}

// Takes what is held now as the new starting point and drops waiting presses, so the key or button
// just bound does not also move the menu.
void EventPump::resample_menu_navigation() {
  state_.menu_navigation = host_.sample_menu_navigation();
  state_.menu_presses = 0;
}

bool EventPump::menu_visible() const {
  return host_.flow_state() == kFlowPregameMenu || host_.options_visible();
}

// Brings the pointer mode in line with the state. Relative mode is wanted for OV control with
// focus and nothing modal open, or while the view is being turned.
void EventPump::apply_relative_mouse() {
  const bool ov_control = host_.ov_mouse_control();
  const bool modal = state_.remap_active || state_.editor_active() || state_.exit_confirm_open;
  const bool wanted = state_.has_focus && ov_control && !modal;
  const uint32_t flow = host_.flow_state();
  // View turning ends outside a level or training, in an editor, or once OV control takes the
  // mouse.
  if ((flow != kFlowLevel && flow != kFlowTraining) || state_.editor_active() || wanted) {
    state_.mouse_captured = false;
  }
  // Gathered input is dropped when an editor, the remap screen or the end of OV control takes the
  // mouse away. An open exit confirmation alone does not drop it.
  if (!wanted && (state_.editor_active() || state_.remap_active || !ov_control)) {
    state_.mouse_buttons = 0;
    state_.mouse_dx = 0;
    state_.mouse_dy = 0;
  }
  const bool relative = wanted || state_.mouse_captured;
  // The host is called only on a difference, and the flag moves only on success, so a failed
  // change is tried again at the next call.
  if (relative != state_.relative_mouse_set && host_.set_relative_mouse(relative)) {
    state_.relative_mouse_set = relative;
  }
}

}  // namespace zorvane::app
