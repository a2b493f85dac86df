// The window's shadow and reflection submissions: each call describes the window's state to the
// ray back-ends (app/window/ray_submissions.h), which do the work.
#include <SDL3/SDL.h>

#include "app/window/ray_submissions.h"
#include "app/window/temporal_world_choices.h"
#include "app/window/window.h"
#include "app/window/window_state.h"
#include "diagnostics/environment.h"

namespace zorvane::app {

namespace {

// Built anew for each submission, so a renderer, device or setting that changed since the last one
// is picked up without any notification.
RaySubmissionContext ray_submission_context(const Window& window, const Window::Impl& w) {
  RaySubmissionContext context;
  context.renderer = w.renderer;
  context.gpu_renderer = w.gpu_renderer;
  // The device is asked for only under the GPU renderer; otherwise the back-ends get null.
  context.device = w.gpu_renderer ? static_cast<SDL_GPUDevice*>(window.effect_device()) : nullptr;
  context.native_gpu = window.native_gpu_enabled();
  // Takes the same inputs as temporal_surfaces_wanted in window_temporal_world.cpp, so the ray
  // passes and the temporal step agree on whether live motion blur runs.
  context.motion_blur_live = motion_blur_live(
      w.renderer_mode == simulation::RendererMode::kSoftware, w.settings.motion_blur_strength,
      diagnostics::environment_switch("ZORVANE_TEST_MOTION_BLUR_LIVE"));
  context.scenes = w.submitted_ray_scenes;
  return context;
}

}  // namespace

// The result is the back-ends' own answer, passed on unchanged; `hardware` and `resident_casters`
// are handed over as asked, without a check here against what the device offers.
bool Window::submit_shadows(const render::shadows::Scene& scene, render::shadows::Camera camera,
                            render::shadows::Vec3 light,
                            std::optional<render::shadows::ReceiverPlane> receiver, bool hardware,
                            bool resident_casters) {
  return impl_->rays.submit_shadows(ray_submission_context(*this, *impl_), scene, camera, light,
                                    receiver, hardware, resident_casters);
}

// Differs from the mono call only in naming the eye, which is not range-checked here; both eyes'
// calls get their context from the same window state.
bool Window::submit_stereo_shadows(uint32_t eye, const render::shadows::Scene& scene,
                                   render::shadows::Camera camera, render::shadows::Vec3 light,
                                   std::optional<render::shadows::ReceiverPlane> receiver,
                                   bool hardware, bool resident_casters) {
  return impl_->rays.submit_stereo_shadows(eye, ray_submission_context(*this, *impl_), scene,
                                           camera, light, receiver, hardware, resident_casters);
}

// Needs no context: the answer comes from what the back-ends themselves hold, not from the
// window's present settings.
bool Window::shadow_gpu_geometry() const {
  return impl_->rays.shadow_gpu_geometry();
}

bool Window::stereo_shadow_gpu_geometry(uint32_t eye) const {
  return impl_->rays.stereo_shadow_gpu_geometry(eye);
}

// The `app::` is required: without it the name would find this member, which takes no argument,
// instead of the free function.
uint64_t Window::resident_caster_count() const {
  return app::resident_caster_count(impl_->submitted_ray_scenes);
}

bool Window::submit_reflections(render::shadows::Camera camera,
                                std::span<const render::Rgba8> palette, uint32_t slot,
                                render::Effect material,
                                const render::GpuBackgroundDraw* background,
                                std::optional<render::shadows::ReceiverPlane> receiver,
                                const render::shadows::RayWater* water, uint8_t quality) {
  // Fields are named so that neighbouring arguments cannot trade places unnoticed. `background`
  // and `water` go through as the pointers given, null included.
  const GpuReflectionRequest request{.camera = camera,
                                     .palette = palette,
                                     .slot = slot,
                                     .material = material,
                                     .background = background,
                                     .receiver = receiver,
                                     .water = water,
                                     .quality = quality};
  return impl_->rays.submit_reflections(ray_submission_context(*this, *impl_), request);
}

// A reference into the window's own state, valid only while the window lives.
RaySubmissions& Window::ray_submissions() {
  return impl_->rays;
}

}  // namespace zorvane::app
