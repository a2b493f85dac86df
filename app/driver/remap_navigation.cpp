#include "app/driver/remap_navigation.h"

#include <algorithm>

#include "app/driver/event_pump.h"
#include "app/driver/pad_gate.h"
#include "app/input/input_bindings.h"

namespace zorvane::app {

void navigate_remap_screen(FrameLoopState& state, FrameLoopHost& host, uint16_t presses) {
  const uint64_t rows = state.remap_gamepad ? kGamepadRemapRows : kKeyboardRemapRows;
  if (presses & kPadUp) state.remap_step = (state.remap_step + rows - 1) % rows;
  if (presses & kPadDown) state.remap_step = (state.remap_step + 1) % rows;
  const bool sideways = (presses & (kPadLeft | kPadRight)) != 0;
  InputBindings& bindings = host.bindings();
  bool handled = false;
  if (state.remap_gamepad) {
    if (presses & kPadY) {
      bindings.reset(BindingDevice::kGamepad);
      host.save_bindings();
    }
    if (sideways) {
      state.remap_gamepad = false;
      state.remap_step = std::min<uint64_t>(state.remap_step, kKeyboardRemapRows - 1);
    }
  } else {
    if (presses & kPadY) {
      bindings.reset(BindingDevice::kKeyboard);
      host.save_bindings();
    }
    const bool player_row = remap_step_action(state.remap_step) == kKeyboardPlayerAction;
    if (player_row && (presses & (kPadA | kPadLeft | kPadRight))) {
      bindings.keyboard_player = bindings.keyboard_player == 0 ? 1 : 0;
      host.save_bindings();
      handled = true;
    } else if (sideways) {
      state.remap_gamepad = true;
      state.remap_step = std::min<uint64_t>(state.remap_step, kGamepadRemapRows - 1);
    }
  }
  const bool confirm = (presses & kPadA) != 0;
  if (!confirm || handled) {
    if (presses & (kPadB | kPadStart)) {
      host.save_bindings();
      state.remap_active = false;
    }
  } else {
    state.remap_waiting = true;
  }
}

}  // namespace zorvane::app
