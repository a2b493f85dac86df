// Moving about the remap screen while it does not wait for a key: Up and Down through the rows
// of the column, Left and Right between the keyboard and gamepad columns, Y back to the column's
// defaults, A to wait for a new key or button, B or Start to save and leave.
#pragma once

#include <cstdint>

#include "app/driver/frame_loop_host.h"
#include "app/driver/frame_loop_state.h"

namespace zorvane::app {

inline constexpr uint64_t kKeyboardRemapRows = 14;  // the twelve buttons, reset key, player
inline constexpr uint64_t kGamepadRemapRows = 12;

// One tick's menu presses on the remap screen.
void navigate_remap_screen(FrameLoopState& state, FrameLoopHost& host, uint16_t presses);

}  // namespace zorvane::app
