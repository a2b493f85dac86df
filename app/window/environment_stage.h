// The one place the software presentation hands its frame to the environment pass (water, lava
// and the sky drawn over the expanded frame). The presentation calls it once per frame, before
// the console colour effects or with the other CPU effects (see environment_runs_early).
#pragma once

#include <cstdint>
#include <vector>

#include "app/window/presentation_effects.h"
#include "diagnostics/trace.h"
#include "render/software/framebuffer.h"
#include "render/workers/row_workers.h"

namespace zorvane::app {

// Prints the water grid's time and the whole pass's time of frames with water.
inline diagnostics::EnvironmentSwitch kTraceSceneCost{"ZORVANE_TRACE_SCENE_COST"};

// Runs the pass with the frame's environment request on the row workers.
void apply_environment_stage(const render::Framebuffer& frame, std::vector<uint8_t>& rgba,
                             const PresentationEffects& effects, render::RowWorkers& workers);

}  // namespace zorvane::app
