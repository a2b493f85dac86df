// The frame's bookkeeping after a composed frame was presented: the run's first-frame marks, the
// rewind recording (once per presented frame), and the frame-debug position in the title or else
// the live frame-rate counter. A test run's captures, profile and frame lines follow through its
// hooks. Every frame takes the software road in this build: no scene stays resident on the GPU,
// which the native and stereo roads would present.
#pragma once

#include <cstdint>

#include "app/driver/process_state.h"

namespace zorvane::render {
class Framebuffer;
}

namespace zorvane::app {

struct RunState;

// The run's first presented frame: its start-up mark (`text`) and, traced, how much GPU
// preparation ran on a worker under the event pump until then.
void mark_first_frame(const ProcessState& process, const char* text);

// After a frame of the scene road was presented. `canvas` is the composed canvas the window's
// frame was made from. A frame the rewind history refuses turns rewind off ("REWIND DISABLED")
// and the run goes on.
void finish_presented_frame(ProcessState& process, RunState& run,
                            const render::Framebuffer& canvas);

}  // namespace zorvane::app
