// One eye's volumetric fog, rendered before the eye is presented so that present_native takes it
// as already done. Two policies: "pair-shared" uploads the frame's fog scene once, for the left
// eye, and the right eye traces that upload with the eye's offset as its ray origin; "duplicated"
// builds and uploads a scene shifted by the eye's offset for each eye.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/window/presentation_effects.h"
#include "app/window/stereo_eye_projection.h"
#include "app/window/stereo_road.h"
#include "render/gpu/lighting/fog_records.h"
#include "render/shadows/scene.h"

namespace zorvane::app {

// The fog scene of one eye under the duplicated policy: every triangle moved by -`f` in x (its
// colour cleared), built.
render::shadows::Scene stereo_eye_fog_scene(const render::shadows::Scene& scene, double f);

struct StereoEyeFogFrame {
  void* device = nullptr;
  uint32_t width = 0;  // the canvas
  uint32_t height = 0;
  double convergence = 0;
  StereoFogPolicy policy = StereoFogPolicy::kPairShared;
  // The left eye's upload under the pair-shared policy, which the right eye reuses.
  render::GpuVolumetricSceneOutput* shared = nullptr;
  // The duplicated policy's eye scene; it must outlive the eye's presentation.
  std::optional<render::shadows::Scene>* eye_scene = nullptr;
};

// Renders eye 0 or 1's fog into `fog` and points the eye's request (`effects`, whose fog request
// is the frame's) at it, with the source its motion-blur underlay renders the fog from: the
// shared upload and the eye's offset (pair-shared) or the eye's own scene (duplicated). False
// when the pass fails ("eye volumetric fog").
bool render_stereo_eye_fog(render::GpuVolumetricFog& fog, uint32_t eye,
                           const StereoEyeProjection& projection, const StereoEyeFogFrame& frame,
                           PresentationEffects& effects);

}  // namespace zorvane::app
