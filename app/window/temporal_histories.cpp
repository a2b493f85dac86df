// Window::finish_temporal_frame: the model motion history after a frame is presented, so that the
// next frame's scene draws its models with their previous poses.
#include <algorithm>
#include <string>
#include <variant>

#include "app/window/window.h"
#include "app/window/window_state.h"
#include "diagnostics/trace.h"

namespace zorvane::app {

void Window::finish_temporal_frame(bool presented) {
  NativeRoad& road = impl_->native;
  const bool mono_scene = road.submission.recording != nullptr && !road.submission.stereo;
  if (presented && mono_scene && road.submission.temporal) {
    road.motion_history.commit(road.scene_draws, road.motion_frame);
    if (diagnostics::kTraceGpu.on()) {
      const auto previous = std::count_if(
          road.scene_draws.begin(), road.scene_draws.end(), [](const render::GpuDrawRecord& r) {
            const auto* model = std::get_if<render::GpuModelDraw>(&r);
            return model != nullptr && model->previous_pose.has_value();
          });
      const render::GpuRasterOutput output = road.main_scene.resident_output();
      diagnostics::write_line(
          "temporal-inputs: serial=" + std::to_string(road.motion_frame.sequence) + " previous=" +
          std::to_string(previous) + " depth=" + (output.geometry_depth != nullptr ? "1" : "0") +
          " motion=" + (output.motion != nullptr ? "1" : "0"));
    }
  } else {
    // A frame that was not presented on the GPU breaks the chain of poses.
    road.motion_history.commit({}, {});
  }
  road.submission.temporal = false;
  road.scene_draws.clear();
}

}  // namespace zorvane::app
