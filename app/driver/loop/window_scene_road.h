// The window's native road as the frame composition sees it: a recorded scene is rendered on the
// window's GPU device, an unrecorded one's raster commands are drawn there, and a frame whose scene
// stayed on the GPU is composed, finished and presented by the window without coming back to the
// CPU. Everything the window cannot do on the GPU it answers with false or a CPU presentation.
#pragma once

#include "app/driver/frame/gpu_scene_road.h"

namespace zorvane::app {

class Window;

class WindowSceneRoad final : public GpuSceneRoad {
 public:
  explicit WindowSceneRoad(Window& window) : window_(window) {}

  bool native_gpu_enabled() const override;
  bool submit_scene(const render::GpuSceneRecording& recording,
                    const SceneSubmission& sizes) override;
  bool render_resident(const render::RasterCommands& commands, bool surfaces) override;
  // A mono frame: no eye raster, presented at once, no stereo fixed layers; a mono scene that
  // could not be submitted again after a stereo fallback is composed on the CPU.
  bool present_native(const NativeFrame& frame) override;
  SceneSubmissionCost submission_cost() const override;
  std::optional<size_t> match_scene_motion(std::span<const render::SceneMotionPoint> points,
                                           uint32_t width, uint32_t height, bool paused,
                                           std::span<render::SceneMotionSample> samples) override;

 private:
  Window& window_;
};

}  // namespace zorvane::app
