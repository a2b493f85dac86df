// Window::render_raster_resident and Window::scene_cost: the two other ways a frame's scene layer
// reaches the native road besides a submitted recording, and what the submission cost.
#include <SDL3/SDL.h>

#include "app/window/window.h"
#include "app/window/window_state.h"

namespace zorvane::app {

bool Window::render_raster_resident(const render::RasterCommands& commands, bool surfaces) {
  Impl& w = *impl_;
  // The raster stands for the frame's scene: nothing submitted earlier may be composed with it,
  // nor traced by the shadows and reflections.
  w.native.submission = {};
  w.submitted_ray_scenes = {};
  auto* device = static_cast<SDL_GPUDevice*>(effect_device());
  if (!w.gpu_renderer || device == nullptr) return false;
  SDL_FlushRenderer(w.renderer);
  return w.scene_raster.render_resident(device, commands, surfaces, w.gpu_bins);
}

Window::SceneCost Window::scene_cost() const {
  const SceneSubmissionState& submission = impl_->native.submission;
  if (submission.recording == nullptr || submission.stereo) return {};
  const render::GpuScene::SubmissionCost cost = impl_->native.main_scene.submission_cost();
  return {.retire_us = cost.retire_us,
          .encode_us = cost.encode_us,
          .submit_us = cost.submit_us,
          .draws = cost.draws};
}

}  // namespace zorvane::app
