// One presented frame of the run: frame preparation, then the menu canvas as a plain UI frame, or
// the composed canvas through its final palette with the frame's effect request.
#pragma once

#include <span>

#include "render/software/rgba8.h"

namespace zorvane::app {

struct ProcessState;
struct RunState;

void prepare_and_present_frame(ProcessState& process, RunState& run);

// The palette the last presented frame was shown through.
std::span<const render::Rgba8> presented_palette(const RunState& run);

}  // namespace zorvane::app
