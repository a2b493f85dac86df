/*
 * Fills in the fog and reflection requests of a frame's presentation effects. The fog request is
 * built anew from the frame's inputs, while a reflection is only completed when the effects
 * already carry its scene.
 */
#include "app/driver/ray_requests.h"

#include "diagnostics/trace.h"

namespace zorvane::app {

FogRequest fog_request(const FogInputs& in) {
  if (in.scene == nullptr || in.quality == 0) return {};
  // At scale 2 the focal lengths are 512, and a vanishing line of 100 with viewport_y 8 gives
  // center_y 216.
  const double scale = in.render_scale;
  const ShadowRays rays = shadow_rays({.eye = in.eye, .view = in.view, .ground = in.ground});
  FogRequest fog;
  fog.scene = in.scene;
  fog.quality = in.quality;
  // The fog runs over the whole frame, so the scene layer's vanishing point moves down with it.
  fog.projection = {.focal_x = 256.0 * scale,
                    .focal_y = 256.0 * scale,
                    .center_x = in.vanish[0] * scale,
                    .center_y = (in.vanish[1] + in.viewport_y) * scale};
  fog.ground = render::VolumetricGround{.point = rays.plane.point, .normal = rays.plane.normal};
  fog.light = rays.light;
  return fog;
}

void add_ray_requests(const RayRequestFrame& frame, PresentationEffects& effects) {
  // Set before the reflection check, so a frame without a reflection scene still gets its fog.
  effects.fog = fog_request(frame.fog);
  if (effects.reflection.scene == nullptr) return;
  effects.reflection.background = frame.reflection_capture;
  if (frame.trace.test_run && frame.trace.last_frame && kTraceGpu.on()) {
    diagnostics::write_line(reflection_scene_line(effects.reflection.settings.quality,
                                                  effects.reflection.scene->triangles.size()));
  }
}

}  // namespace zorvane::app
