/*
 * Renders volumetric fog for one eye and rewrites that eye's request to describe what was
 * rendered. The duplicated policy moves a copy of the geometry against the eye's offset, while the
 * pair-shared policy keeps the geometry and moves the ray origin. Under the shared policy eye 0
 * has to run before eye 1 with the same `shared` object, because eye 1 traces what eye 0 stored
 * there.
 */
#include "app/window/stereo_eye_fog.h"

#include <string>

#include "diagnostics/trace.h"
#include "render/raylight/volumetric_fog.h"

namespace zorvane::app {

// Moving the scene by -f looks the same as moving the eye by +f: with f = -3, a vertex at x = 10
// goes to 13. The loop copies each triangle, so the frame's scene stays unchanged.
render::shadows::Scene stereo_eye_fog_scene(const render::shadows::Scene& scene, double f) {
  render::shadows::Scene shifted;
  for (render::shadows::Triangle triangle : scene.triangles) {
    triangle.a.x -= f;
    triangle.b.x -= f;
    triangle.c.x -= f;
    triangle.colour = 0;
    triangle.dither_colour = 0;
    triangle.coloured = false;
    shifted.add(triangle);
  }
  shifted.build();
  return shifted;
}

bool render_stereo_eye_fog(render::GpuVolumetricFog& fog, uint32_t eye,
                           const StereoEyeProjection& projection, const StereoEyeFogFrame& frame,
                           PresentationEffects& effects) {
  const FogRequest& request = effects.fog;
  // Rounded to single precision as in eye_fog_projection, so the geometry shift or ray origin
  // agrees with the vanishing point.
  const double f = static_cast<float>(projection.offset);
  const render::VolumetricProjection eye_projection =
      eye_fog_projection(request.projection, projection, frame.convergence);
  std::optional<render::VolumetricGround> ground = request.ground;
  const render::VolumetricMedium medium = render::presentation_fog_medium(request.quality);
  bool rendered = false;
  if (frame.policy == StereoFogPolicy::kDuplicated) {
    *frame.eye_scene = stereo_eye_fog_scene(*request.scene, f);
    // The ground moves with the triangles here. The shared policy leaves it in place because its
    // ray origin carries the offset.
    if (ground) ground->point.x -= f;
    rendered = fog.render(frame.device, **frame.eye_scene, eye_projection, frame.width,
                          frame.height, medium, request.light, ground, false, {});
    // `request` refers to effects.fog, so request.scene is the shifted scene from here on.
    effects.fog.scene = &**frame.eye_scene;
    effects.fog_scene_output = nullptr;
    effects.fog_source_resident = 0;
    effects.fog_offset = {};
  } else if (eye == 0) {
    rendered = fog.render(frame.device, *request.scene, eye_projection, frame.width, frame.height,
                          medium, request.light, ground, false, {f, 0, 0});
    if (rendered) *frame.shared = fog.scene_output();
  } else {
    rendered = frame.shared->valid &&
               fog.render_resident(frame.device, *frame.shared, eye_projection, frame.width,
                                   frame.height, medium, request.light, ground, false, {f, 0, 0});
  }
  if (diagnostics::kTraceGpu.on()) {
    diagnostics::write_line("volumetric-fog: eye=" + std::to_string(eye) +
                            " projection=" + std::to_string(eye_projection.center_x));
  }
  // On failure fog_output, the projection and the ground keep their earlier values, but the
  // duplicated policy has already replaced the scene fields.
  if (!rendered) return false;
  if (frame.policy == StereoFogPolicy::kPairShared) {
    // The eye's underlay traces the same upload from the same origin.
    effects.fog_scene_output = frame.shared;
    effects.fog_source_resident = frame.shared->valid ? 1 : 0;
    effects.fog_offset = {f, 0, 0};
  }
  const render::GpuVolumetricFogOutput out = fog.output();
  effects.fog_output = {out.device, out.buffer, out.width, out.height};
  effects.fog.projection = eye_projection;
  effects.fog.ground = ground;
  return true;
}

}  // namespace zorvane::app
