/*
 * Translates the frame composition's calls into the window's own, unpacking the request structures
 * into arguments and converting the cost figures. It keeps no state, so results and failures are
 * the window's.
 */
#include "app/driver/loop/window_scene_road.h"

#include "app/window/window.h"

namespace zorvane::app {

bool WindowSceneRoad::native_gpu_enabled() const {
  return window_.native_gpu_enabled();
}

bool WindowSceneRoad::submit_scene(const render::GpuSceneRecording& recording,
                                   const SceneSubmission& sizes) {
  // The sizes are passed by position: scene size, stereo flag, canvas size, then the two scales.
  // Swapping two of the same type would still compile.
  return window_.submit_scene(recording, sizes.width, sizes.height, sizes.stereo_output,
                              sizes.canvas_width, sizes.canvas_height, sizes.canvas_scale,
                              sizes.layer_scale);
}

bool WindowSceneRoad::render_resident(const render::RasterCommands& commands, bool surfaces) {
  return window_.render_raster_resident(commands, surfaces);
}

bool WindowSceneRoad::present_native(const NativeFrame& frame) {
  // Canvas, circle, effects, commands and host ink are dereferenced here without a check, so the
  // caller must have set all five.
  return window_.present_native(*frame.canvas, frame.palette, *frame.circle, *frame.effects,
                                *frame.commands, frame.layer_scale, *frame.host_ink, nullptr, true,
                                frame.mono_resubmit_failed, nullptr);
}

SceneSubmissionCost WindowSceneRoad::submission_cost() const {
  constexpr uint64_t kNsPerUs = 1000;
  const Window::SceneCost cost = window_.scene_cost();
  // The window counts in microseconds and the caller in nanoseconds: 250 becomes 250000. The draw
  // count is not scaled.
  return {.retire_ns = cost.retire_us * kNsPerUs,
          .encode_ns = cost.encode_us * kNsPerUs,
          .submit_ns = cost.submit_us * kNsPerUs,
          .draws = cost.draws};
}

std::optional<size_t> WindowSceneRoad::match_scene_motion(
    std::span<const render::SceneMotionPoint> points, uint32_t width, uint32_t height, bool paused,
    std::span<render::SceneMotionSample> samples) {
  return window_.match_scene_motion(points, width, height, paused, samples);
}

}  // namespace zorvane::app
