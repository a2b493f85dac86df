// What the remap screen does with the player's presses and with the key, button or axis it
// captures. The bindings refuse what their file refuses (a reset key that is a modifier or
// Escape, an unknown key, a button or axis out of range); the outcome tells the driver whether
// to save the bindings and whether the screen closes.
#pragma once

#include <cstdint>

#include "app/input/input_bindings.h"
#include "app/menus/options_menu.h"

namespace zorvane::app {

enum class RemapOutcome : uint8_t {
  kNone,       // nothing changed
  kSave,       // the bindings changed: save them; the screen stays
  kSaveLeave,  // save the bindings and leave the screen
  kRefused,    // the capture was refused; still waiting
  kWaitEnded,  // the capture was abandoned; nothing changed
};

inline constexpr uint64_t kRemapKeyboardRows = 14;  // twelve buttons, the reset key, the player
inline constexpr uint64_t kRemapGamepadRows = 12;
// A stick must be pushed this far before it counts as a binding.
inline constexpr int32_t kRemapAxisThreshold = 24000;

// Up, Down, Left, Right, A, B, Y, Start as the console's joypad bits, newly pressed.
RemapOutcome remap_navigate(RemapState& state, InputBindings& bindings, uint16_t pressed);

// A key while waiting. Escape abandons the wait.
RemapOutcome remap_capture_key(RemapState& state, InputBindings& bindings, int32_t scancode);
// A gamepad button or axis while waiting in the gamepad column.
RemapOutcome remap_capture_button(RemapState& state, InputBindings& bindings, int button);
RemapOutcome remap_capture_axis(RemapState& state, InputBindings& bindings, int axis,
                                int32_t value);

}  // namespace zorvane::app
