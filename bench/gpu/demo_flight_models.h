// The model draws of the demo cartridge's flight frame, as the GPU road records them: the first
// level, a second in, prepared and assembled with the GPU renderer chosen; and the frame's whole
// recording. The shapes and recordings stay with the frame's resources, which live as long as
// the program.
#pragma once

#include <cstdint>
#include <vector>

#include "render/scene/draw_records.h"
#include "render/scene/scene_recording.h"

namespace zorvane::bench {

const std::vector<render::GpuModelDraw>& demo_flight_models();

// The whole scene recording of the same frame at render scale `scale` (1 to 4): every record in
// painter order, as the window hands it to the GPU scene.
const render::GpuSceneRecording& demo_flight_recording(uint32_t scale);

}  // namespace zorvane::bench
