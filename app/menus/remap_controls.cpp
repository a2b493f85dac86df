/*
 * Turns the player's input on the remap screen into changes to RemapState and InputBindings, and
 * tells the driver through RemapOutcome what to do next. remap_navigate works while no capture is
 * pending and sets waiting when A asks for one. The capture functions act only while waiting is
 * set, keys for the keyboard and buttons or axes for the gamepad, and clear it when the capture
 * ends.
 */
#include "app/menus/remap_controls.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdlib>

#include "app/menus/remap_screen.h"
#include "simulation/game/joypad_buttons.h"

namespace zorvane::app {
namespace {

using input::kButtonA;
using input::kButtonB;
using input::kButtonDown;
using input::kButtonLeft;
using input::kButtonRight;
using input::kButtonStart;
using input::kButtonUp;
using input::kButtonY;

}  // namespace

RemapOutcome remap_navigate(RemapState& state, InputBindings& bindings, uint16_t pressed) {
  if (!state.active || state.waiting) return RemapOutcome::kNone;
  const uint64_t rows = state.gamepad ? kRemapGamepadRows : kRemapKeyboardRows;
  // Adding rows before subtracting keeps the unsigned value from wrapping below zero: Up on
  // keyboard row 0 gives (0 + 14 - 1) % 14 = 13.
  if (pressed & kButtonUp) state.row = (state.row % rows + rows - 1) % rows;
  if (pressed & kButtonDown) state.row = (state.row % rows + 1) % rows;

  RemapOutcome outcome = RemapOutcome::kNone;
  bool handled = false;
  const bool sideways = (pressed & (kButtonLeft | kButtonRight)) != 0;
  if (state.gamepad) {
    if (sideways) {
      state.gamepad = false;
      state.row = std::min<uint64_t>(state.row, kRemapKeyboardRows - 1);
    }
    if (pressed & kButtonY) {
      bindings.reset(BindingDevice::kGamepad);
      outcome = RemapOutcome::kSave;
    }
  } else {
    // The row has already moved, so a press of Down with A acts on the new row. The player row
    // flips its value here, and handled keeps the same A from starting a wait.
    if (remap_row_action(state.row) == kKeyboardPlayerAction &&
        (sideways || (pressed & kButtonA))) {
      bindings.keyboard_player = bindings.keyboard_player == 1 ? 0 : 1;
      outcome = RemapOutcome::kSave;
      handled = true;
    } else if (sideways) {
      state.gamepad = true;
      // The gamepad list is shorter, so keyboard row 12 lands on row 11.
      state.row = std::min<uint64_t>(state.row, kRemapGamepadRows - 1);
    }
    if (pressed & kButtonY) {
      bindings.reset(BindingDevice::kKeyboard);
      outcome = RemapOutcome::kSave;
    }
  }

  const bool a = (pressed & kButtonA) != 0;
  // A wins over B and Start unless the player row has used it up.
  if (!a || handled) {
    if (pressed & (kButtonB | kButtonStart)) {
      state.active = false;
      outcome = RemapOutcome::kSaveLeave;
    }
  } else {
    state.waiting = true;
  }
  return outcome;
}

RemapOutcome remap_capture_key(RemapState& state, InputBindings& bindings, int32_t scancode) {
  if (!state.active || !state.waiting || state.gamepad) return RemapOutcome::kNone;
  if (scancode == SDL_SCANCODE_ESCAPE) {
    state.waiting = false;
    return RemapOutcome::kWaitEnded;
  }
  const int action = remap_row_action(state.row);
  if (action == kResetKeyAction) {
    // Returning before waiting is cleared lets the player try another key.
    if (!bindings.bind_reset_key(scancode)) return RemapOutcome::kRefused;
  } else {
    // The keyboard-player row takes no key; bind_keyboard ignores it and out-of-range keys.
    bindings.bind_keyboard(action, scancode);
  }
  state.waiting = false;
  return RemapOutcome::kSave;
}

RemapOutcome remap_capture_button(RemapState& state, InputBindings& bindings, int button) {
  if (!state.active || !state.waiting || !state.gamepad) return RemapOutcome::kNone;
  bindings.bind_gamepad_button(remap_row_action(state.row), button);
  state.waiting = false;
  return RemapOutcome::kSave;
}

RemapOutcome remap_capture_axis(RemapState& state, InputBindings& bindings, int axis,
                                int32_t value) {
  if (!state.active || !state.waiting || !state.gamepad) return RemapOutcome::kNone;
  // Smaller movements leave the wait running. A value of -30000 passes and binds the negative
  // direction, since value >= 1 is false.
  if (std::abs(value) < kRemapAxisThreshold) return RemapOutcome::kNone;
  bindings.bind_gamepad_axis(remap_row_action(state.row), axis, value >= 1);
  state.waiting = false;
  return RemapOutcome::kSave;
}

}  // namespace zorvane::app
