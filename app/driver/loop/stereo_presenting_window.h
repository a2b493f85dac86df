// The window's stereo road behind the frame's GPU scene road: the mono calls go to the road it
// wraps, the stereo calls to the window.
#pragma once

#include "app/driver/frame/gpu_scene_road.h"

namespace zorvane::app {

class Window;

// Holds only two references and no state of its own, so the wrapped road and the window must both
// outlive it.
class WindowStereoRoad final : public GpuSceneRoad {
 public:
  WindowStereoRoad(GpuSceneRoad& mono, Window& window) : mono_(mono), window_(window) {}

  // This and the other mono overrides forward unchanged, so a caller gets the wrapped road's own
  // answers whether or not this layer stands in front of it.
  bool native_gpu_enabled() const override { return mono_.native_gpu_enabled(); }
  bool submit_scene(const render::GpuSceneRecording& recording,
                    const SceneSubmission& sizes) override {
    return mono_.submit_scene(recording, sizes);
  }
  bool render_resident(const render::RasterCommands& commands, bool surfaces) override {
    return mono_.render_resident(commands, surfaces);
  }
  bool present_native(const NativeFrame& frame) override { return mono_.present_native(frame); }
  SceneSubmissionCost submission_cost() const override { return mono_.submission_cost(); }
  // Both spans are views handed straight on: the caller keeps ownership of the points and of the
  // sample storage, which must stay alive for the whole call.
  std::optional<size_t> match_scene_motion(std::span<const render::SceneMotionPoint> points,
                                           uint32_t width, uint32_t height, bool paused,
                                           std::span<render::SceneMotionSample> samples) override {
    return mono_.match_scene_motion(points, width, height, paused, samples);
  }

  // From here on the overrides are only declared, because their bodies need the window's full type
  // and this header knows it just by a forward declaration.
  bool stereo_scene_submitted() const override;
  bool submit_stereo_scene(const render::GpuSceneRecording& recording, uint32_t width,
                           uint32_t height) override;
  uint32_t scene_msaa_samples() const override;
  uint32_t stereo_msaa_samples() const override;
  bool resolve_stereo_msaa_palette(std::span<const render::Rgba8> palette) override;
  bool sr_platform_ready() override;
  void clear_eye_presented() override;
  bool present_stereo(const StereoFrame& frame) override;
  void report_stereo_failure(std::string_view text, bool result) override;
  void roll_back_stereo_history() override;

 private:
  GpuSceneRoad& mono_;
  Window& window_;
};

}  // namespace zorvane::app
