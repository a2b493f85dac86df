// The frame's bookkeeping after a composed frame was presented: the run's first-frame marks, the
// rewind recording (once per presented frame), and the frame-debug position in the title or else
// the live frame-rate counter. A test run's captures, profile and frame lines follow through its
// hooks. Rewind reads the presented frame back from the window on every road, so a frame whose
// scene stayed on the GPU costs one read-back.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "app/driver/process_state.h"

namespace zorvane::render {
class Framebuffer;
}

namespace zorvane::app {

struct RunState;

// The run's first presented frame: its start-up mark (`text`) and, traced, how much GPU
// preparation ran on a worker under the event pump until then.
void mark_first_frame(const ProcessState& process, const char* text);

// The presented frame's RGBA bytes: the window's, read back from the GPU when the frame stayed
// there. Throws when the read-back fails.
using PresentedPixels = std::function<std::span<const uint8_t>()>;

// Rewind's share of a presented frame: its `width` x `height` pixels from `pixels` go into the
// history while rewind is on. A frame the history refuses, or whose read-back fails, turns rewind
// off ("REWIND DISABLED" in the title) and the run goes on.
void record_rewind_frame(ProcessState& process, uint64_t frame_number, uint32_t width,
                         uint32_t height, const PresentedPixels& pixels);

// After a frame of the scene road was presented. `canvas` is the composed canvas the window's
// frame was made from, `pixels` what the window presented.
void finish_presented_frame(ProcessState& process, RunState& run, const render::Framebuffer& canvas,
                            const PresentedPixels& pixels);

}  // namespace zorvane::app
