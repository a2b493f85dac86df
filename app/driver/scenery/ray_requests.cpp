/*
 * Builds the inputs of the window's water, fog and reflection passes from one frame's camera,
 * vanishing point and ground height. add_ray_requests drives it: the water values go into the
 * environment effects, the fog request replaces the old one, and the reflections get their
 * background last. The fog and the water each scale the vanishing point and the 256 focal length
 * by the render scale, so a change to one projection needs the same change in the other.
 */
#include "app/driver/scenery/ray_requests.h"

#include <cmath>

#include "diagnostics/trace.h"

namespace zorvane::app {
namespace {

// A world coordinate folded into [-32768, 32768), the 16-bit world's range.
double wrap_world(double value) {
  // fmod keeps the sign of its first argument, so values below -32768 leave a negative remainder
  // that needs one more 65536. For example 40000 gives 7264 and then -25504, while -40000 gives
  // -7232, then 58304 and then 25536.
  const double folded = std::fmod(value + 32768.0, 65536.0);
  return (folded < 0 ? folded + 65536.0 : folded) - 32768.0;
}

}  // namespace

FogRequest fog_request(const FogInputs& in) {
  if (in.scene == nullptr || in.quality == 0) return {};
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

void add_environment_rays(const WaterInputs& in, render::EnvironmentEffects& environment) {
  const double scale = in.render_scale;
  environment.water_reflections = in.reflective_surfaces;
  environment.scene = in.scene;
  render::WaterCaustics& water = environment.caustics;
  water.mode = in.caustics;
  water.time = static_cast<float>(in.time);
  water.level = in.ground;
  water.center_x = static_cast<float>(in.vanish[0] * scale);
  water.center_y = static_cast<float>((in.vanish[1] + in.viewport_y) * scale);
  water.focal = static_cast<float>(256.0 * scale);
  // A world axis seen from the camera is a row of the view's Q15 matrix.
  const auto axis = [&](size_t row) {
    // Q15 stores 1.0 as 32768, so the division restores unit scale; row 1 reads view entries 3 to
    // 5.
    return render::Float3{static_cast<float>(in.view[row * 3] / 32768.0),
                          static_cast<float>(in.view[row * 3 + 1] / 32768.0),
                          static_cast<float>(in.view[row * 3 + 2] / 32768.0)};
  };
  water.u_axis = axis(0);
  water.depth_axis = axis(1);  // world y points down, into the water
  water.v_axis = axis(2);
  // Wrapping happens in double, before the narrowing to float, so a far eye position does not lose
  // its fraction.
  water.u_offset = static_cast<float>(wrap_world(in.eye[0]));
  water.depth_offset = static_cast<float>(wrap_world(in.eye[1]));
  water.v_offset = static_cast<float>(wrap_world(in.eye[2]));
}

void add_ray_requests(const RayRequestFrame& frame, PresentationEffects& effects) {
  add_environment_rays(frame.water, effects.environment);
  effects.fog = fog_request(frame.fog);
  // The reflection scene must already be set by now. Without one the water and fog above still
  // stand, and the trace line below can read the scene's triangles without a null check.
  if (effects.reflection.scene == nullptr) return;
  effects.reflection.background = frame.reflection_capture;
  if (frame.trace.test_run && frame.trace.last_frame && kTraceGpu.on()) {
    diagnostics::write_line(reflection_scene_line(effects.reflection.settings.quality,
                                                  effects.reflection.scene->triangles.size()));
  }
}

}  // namespace zorvane::app
