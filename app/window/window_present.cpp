// Window::present: the software road's frame through the presentation stages into the upload.
#include "app/window/ray_submissions.h"
#include "app/window/software_presentation.h"
#include "app/window/window.h"
#include "app/window/window_state.h"

namespace zorvane::app {

void Window::present(const render::Framebuffer& frame, std::span<const render::Rgba8> palette,
                     const simulation::CircleEffectState& circle,
                     const PresentationEffects& effects, bool nested) {
  Impl& w = *impl_;
  w.frame_scale = frame.scale;
  w.direct_presented = false;
  ensure_dimensions(frame.width, frame.height);
  // A shadow owner names one of the window's GPU shadow passes, whose mask is read back.
  const PresentationContext context{
      .settings = w.settings,
      .workers = w.row_workers,
      .shadow_sources = w.rays.shadow_sources(),
      .software_renderer = w.renderer_mode == simulation::RendererMode::kSoftware,
  };
  const PresentationOutcome outcome = w.presentation.run(
      frame, palette, circle, effects, context,
      {.rgba = w.rgba, .bloom = w.bloom_planes, .model_layer = w.model_layer}, nested);
  w.bloom_layer_active = outcome.bloom_layer_active;
  w.model_layer_presented = outcome.model_layer_presented;
  if (nested) return;
  present_rgba_pixels(frame.width, frame.height, w.rgba, false, effects.touch_overlay_request != 0,
                      false, true);
}

}  // namespace zorvane::app
