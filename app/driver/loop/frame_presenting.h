// One presented frame of the run: frame preparation and scene assembly, then the menu canvas as a
// plain UI frame, or the composed canvas through its final palette with the frame's effect
// request.
#pragma once

#include <cstdint>
#include <span>

#include "render/software/rgba8.h"

namespace zorvane::app {

struct ProcessState;
struct RunState;
class RunHooks;
struct FrameStageMarks;

// `hooks` (a test run's, or null) gives the frame's switches and sees its models; `marks`, when
// given, takes the times the stages ended.
void prepare_and_present_frame(ProcessState& process, RunState& run, RunHooks* hooks,
                               FrameStageMarks* marks = nullptr);

// The palette the last presented frame was shown through.
std::span<const render::Rgba8> presented_palette(const RunState& run);

}  // namespace zorvane::app
