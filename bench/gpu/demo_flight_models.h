// The model draws of the demo cartridge's flight frame, as the GPU road records them: the first
// level, a second in, prepared and assembled with the GPU renderer chosen. The shapes stay with
// the frame's resources, which live as long as the program.
#pragma once

#include <vector>

#include "render/scene/draw_records.h"

namespace zorvane::bench {

const std::vector<render::GpuModelDraw>& demo_flight_models();

}  // namespace zorvane::bench
