/*
 * Samples the keyboard, pads, touch and scripted presses once per frame into the loop state.
 * Player one's word goes through the gate and is turned into edges, which the exit confirmation
 * may use up before the game sees them. The slot picker, the held setup reset and the speed keys
 * are handled in the same pass. A false result means that the run is to end, either by a confirmed
 * exit or by a reset that asks for a restart.
 */
#include "app/driver/loop/input_sampler.h"

#include <array>
#include <cstdio>

#include "app/driver/loop/speed_keys.h"
#include "diagnostics/trace.h"
#include "simulation/game/joypad_buttons.h"

namespace zorvane::app {
namespace {

constexpr uint16_t kBackwards = input::kButtonUp | input::kButtonLeft;
constexpr uint16_t kForwards = input::kButtonDown | input::kButtonRight;

bool held(const FrameLoopHost& host, SDL_Scancode key) {
  return host.key_held(key);
}

// Combines the bits of every finger that is down. An active pad silences touch altogether, even
// while fingers are held.
uint16_t touch_word(const FrameLoopState& state, const FrameLoopHost& host) {
  if (!host.on_screen_controls() || host.active_pad_id() != 0) return 0;
  uint16_t word = 0;
  for (const auto& [finger, bits] : state.touch_fingers) word |= bits;
  return word;
}

void drive_slot_picker(FrameLoopState& state, FrameLoopHost& host) {
  const uint16_t previous = state.gamepad_navigation;
  // Updated with the picker closed as well, so a button already held when it opens is not taken
  // for a new press.
  state.gamepad_navigation = host.sample_gamepad_navigation();
  if (!state.slot_picker_open()) return;
  const auto pressed = static_cast<uint16_t>(state.gamepad_navigation & ~previous);
  if (pressed & kBackwards) {
    // Adding the count before taking the remainder keeps the value from going negative: from slot
    // 0 back is (0 + 9) % 10 = 9, and forward from 9 is 0.
    state.slot = static_cast<uint8_t>((state.slot + kStateSlotCount - 1) % kStateSlotCount);
  } else if (pressed & kForwards) {
    state.slot = static_cast<uint8_t>((state.slot + 1) % kStateSlotCount);
  }
  if (pressed & (input::kButtonA | input::kButtonB | input::kButtonStart)) {
    state.gate.slot_picker_open = false;
    host.set_audio_paused(false);
    // The press that closed the picker must not reach the game, so its pending edge goes and the
    // gate is told to suppress.
    state.pad_edges = 0;
    state.gate.suppress_after_picker = true;
  }
}

// The exit confirmation answers to player one's pad too. False when the exit was confirmed.
bool drive_exit_confirmation(FrameLoopState& state, RestartState& loop) {
  // Takes only the pressed half and then clears all of player one's edges, so while the question
  // is open none are left for a logic tick.
  const auto pressed = static_cast<uint16_t>(state.pad_edges & 0xFFFF);
  state.pad_edges = 0;
  // Up or left chooses yes, down or right no; with both in one sample no wins.
  if (pressed & (kBackwards | kForwards)) state.exit_confirm_yes = (pressed & kForwards) == 0;
  if (pressed & (input::kButtonA | input::kButtonB | input::kButtonStart)) {
    state.exit_confirm_open = false;
    // B always declines: it closes the question without leaving, even with yes chosen or A pressed
    // in the same sample.
    if ((pressed & input::kButtonB) == 0 && state.exit_confirm_yes) {
      loop.running = false;
      return false;
    }
    // The game runs again from this frame: the buttons that answered reach it only once let go.
    state.pad_now = 0;
    state.gate.suppress_after_confirmation = true;
  }
  return true;
}

bool sample_frame(FrameLoopState& state, RestartState& loop, FrameLoopHost& host,
                  const SamplerOptions& options, uint64_t now_ns) {
  const bool menu_mode = host.flow_state() == kFlowPregameMenu || host.options_visible();
  const bool in_game = !menu_mode;
  const bool tab = held(host, SDL_SCANCODE_TAB);
  state.menu_peek = menu_mode && state.has_focus && (tab || options.menu_peek) &&
                    !state.editor_active() && !(state.remap_active && state.remap_waiting);
  if (!held(host, SDL_SCANCODE_RETURN) && !held(host, SDL_SCANCODE_KP_ENTER)) {
    state.gate.return_latch = false;
  }
  const uint16_t raw = menu_mode ? host.sample_menu_navigation() : host.sample_player(0);
  const uint16_t touch = touch_word(state, host);

  const bool reset_eligible =
      menu_mode && state.has_focus && !state.remap_active && !state.editor_active();
  // Uses the mapped pad word plus touch, not the navigation word sampled above. Returning here
  // skips the rest of the sampling, since the run is about to restart from BOOT.
  if (state.setup_reset.update(reset_eligible, host.sample_pad() | touch, now_ns)) {
    host.reset_setup();
    loop.run_experience = 0;
    loop.start_pressed_request = false;
    diagnostics::write_line("Setup settings reset after holding mapped L+R for five seconds");
    loop.start_map = "BOOT";
    loop.restart_requested = true;
    loop.running = false;
    return false;
  }

  drive_slot_picker(state, host);
  const bool swap = host.swap_face_buttons();
  const uint16_t scripted = options.test_run
                                ? scripted_buttons(options.presses, state.script_frame,
                                                   options.press_frames, options.run_start)
                                : 0;
  // Menus get their word without the face-button swap; it applies to player one only in the game.
  const uint16_t word = state.gate.filter(raw | touch, in_game && swap, scripted);
  if (state.pads_replugged) {
    // Buttons held across a plug event are not new presses.
    state.pad_now = word;
    state.pads_replugged = false;
  } else {
    state.record_player_one(word);
  }
  // Has to follow the recording above, because the confirmation reads the edges of this very
  // sample.
  if (state.exit_confirm_open && !drive_exit_confirmation(state, loop)) return false;

  for (int player = 0; player < kSecondaryPlayers; ++player) {
    uint16_t secondary = host.sample_player(player + 1);
    if (swap) secondary = swap_face_buttons(secondary);
    state.players[static_cast<size_t>(player)].sample(secondary);
  }
  // Scripted presses reach the editors and the remap screen through player one's word.
  const bool scripted_menus = options.test_run && (state.editor_active() || state.remap_active);
  const uint16_t navigation = scripted_menus ? word : host.sample_menu_navigation();
  // Presses pile up until clear_pad_edges, so one made on a frame without a logic tick is kept.
  // With 1 held before and 3 now, only bit 1 is added.
  state.menu_presses |= static_cast<uint16_t>(navigation & ~state.menu_navigation);
  state.menu_navigation = navigation;

  state.speed =
      speed_multiplier({.tab = tab,
                        .ctrl = held(host, SDL_SCANCODE_LCTRL) || held(host, SDL_SCANCODE_RCTRL),
                        .shift = held(host, SDL_SCANCODE_LSHIFT) || held(host, SDL_SCANCODE_RSHIFT),
                        .grave = held(host, SDL_SCANCODE_GRAVE),
                        .in_game = in_game,
                        .remap_waiting = state.remap_active && state.remap_waiting,
                        .fast_forward = options.fast_forward,
                        .frame_debug = state.frame_debug});
  return true;
}

}  // namespace

bool sample_input(FrameLoopState& state, RestartState& loop, FrameLoopHost& host,
                  const SamplerOptions& options, uint64_t now_ns) {
  // Every way out of the sampling passes through here, so the taps are cleared on the early
  // returns too.
  const bool going_on = sample_frame(state, loop, host, options, now_ns);
  // The keys tapped since the last sample were seen held in this one.
  state.key_taps.clear();
  return going_on;
}

// Bits 0 to 9 stand for the digits, 10 to 13 and 15 for the other keys; bit 14 is never set.
uint16_t ov_keypad_word(const FrameLoopHost& host) {
  static constexpr std::array<SDL_Scancode, 10> kDigits = {
      SDL_SCANCODE_0, SDL_SCANCODE_1, SDL_SCANCODE_2, SDL_SCANCODE_3, SDL_SCANCODE_4,
      SDL_SCANCODE_5, SDL_SCANCODE_6, SDL_SCANCODE_7, SDL_SCANCODE_8, SDL_SCANCODE_9};
  static constexpr std::array<SDL_Scancode, 10> kKeypadDigits = {
      SDL_SCANCODE_KP_0, SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_3,
      SDL_SCANCODE_KP_4, SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_6, SDL_SCANCODE_KP_7,
      SDL_SCANCODE_KP_8, SDL_SCANCODE_KP_9};
  const bool shift = held(host, SDL_SCANCODE_LSHIFT) || held(host, SDL_SCANCODE_RSHIFT);
  uint16_t word = 0;
  for (size_t digit = 0; digit < kDigits.size(); ++digit) {
    // Shift mutes the top-row digits but not the keypad's. 8 alone gives 0x0100, while Shift+8
    // gives just 0x0400 through bit 10 below.
    if (held(host, kKeypadDigits[digit]) || (!shift && held(host, kDigits[digit]))) {
      word |= static_cast<uint16_t>(1u << digit);
    }
  }
  const auto set_if = [&word](bool down, unsigned bit) {
    if (down) word |= static_cast<uint16_t>(1u << bit);
  };
  set_if(held(host, SDL_SCANCODE_KP_MULTIPLY) || (shift && held(host, SDL_SCANCODE_8)), 10);
  set_if(held(host, SDL_SCANCODE_KP_DIVIDE) || (shift && held(host, SDL_SCANCODE_3)), 11);
  set_if(held(host, SDL_SCANCODE_PERIOD) || held(host, SDL_SCANCODE_KP_PERIOD), 12);
  set_if(held(host, SDL_SCANCODE_C), 13);
  set_if(held(host, SDL_SCANCODE_H), 15);
  return word;
}

}  // namespace zorvane::app
