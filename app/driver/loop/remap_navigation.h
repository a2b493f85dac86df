// Moving about the remap screen while it does not wait for a key: the menu library's remap
// controls on the frame loop's remap fields, with the bindings saved whenever they say so.
#pragma once

#include <cstdint>
#include <functional>

#include "app/driver/loop/frame_loop_host.h"
#include "app/driver/loop/frame_loop_state.h"
#include "app/menus/remap_controls.h"

namespace zorvane::app {

// One tick's menu presses on the remap screen.
void navigate_remap_screen(FrameLoopState& state, FrameLoopHost& host, uint16_t presses);

// Runs one of the menu library's remap steps on the frame loop's remap fields.
RemapOutcome capture_remap(FrameLoopState& state, FrameLoopHost& host,
                           const std::function<RemapOutcome(RemapState&, InputBindings&)>& step);

}  // namespace zorvane::app
