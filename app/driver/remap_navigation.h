// Moving about the remap screen while it does not wait for a key: the menu library's remap
// controls on the frame loop's remap fields, with the bindings saved whenever they say so.
#pragma once

#include <cstdint>

#include "app/driver/frame_loop_host.h"
#include "app/driver/frame_loop_state.h"

namespace zorvane::app {

// One tick's menu presses on the remap screen.
void navigate_remap_screen(FrameLoopState& state, FrameLoopHost& host, uint16_t presses);

}  // namespace zorvane::app
