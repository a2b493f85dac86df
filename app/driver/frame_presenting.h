// One presented frame of the run: frame preparation, then the menu canvas as a plain UI frame, or
// the composed canvas through its final palette with the frame's effect request.
#pragma once

#include <cstdint>
#include <span>

#include "render/software/rgba8.h"

namespace zorvane::app {

struct ProcessState;
struct RunState;

// When the frame's stages ended (SDL_GetTicksNS), for the test run's profile.
struct FrameStageMarks {
  uint64_t start = 0;
  uint64_t prepared = 0;   // frame preparation
  uint64_t requested = 0;  // the enhanced scenery request
  uint64_t presented = 0;  // the window's present
};

void prepare_and_present_frame(ProcessState& process, RunState& run,
                               FrameStageMarks* marks = nullptr);

// The palette the last presented frame was shown through.
std::span<const render::Rgba8> presented_palette(const RunState& run);

}  // namespace zorvane::app
