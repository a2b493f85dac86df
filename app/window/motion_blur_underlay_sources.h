// What the motion-blur underlay renders for itself besides its world: the fog (from the eye's
// resident fog scene or from the request's triangles, with the eye's ray origin), the motion
// versions of the ground shadow and reflection, and the background of a TAA frame drawn again
// without the jitter.
// Not for use outside app/window.
#pragma once

#include <cstdint>
#include <optional>

#include "app/window/presentation_effects.h"
#include "app/window/ray_submissions.h"
#include "render/gpu/lighting/gpu_volumetric_fog.h"
#include "render/gpu/scene/gpu_composite_background.h"
#include "render/gpu/scene/gpu_scene.h"
#include "render/scene/gpu_effect_settings.h"

namespace zorvane::app {

// The underlay's fog of a frame `width` x `height`, rendered on `fog` to the full depth from the
// request's source; its image, or nothing when the pass failed. Traces whether it is ready and,
// for an eye, which source it took.
std::optional<render::ResidentFogImage> render_underlay_fog(render::GpuVolumetricFog& fog,
                                                            void* device,
                                                            const PresentationEffects& effects,
                                                            uint32_t width, uint32_t height);

// The motion ground shadow and reflection of the frame's view (mono, or the stereo eye 1 or 2),
// as the driver's ray submissions of this frame left them.
struct UnderlayLighting {
  render::ResidentShadowMask shadow{};
  bool shadow_ready = false;
  render::ResidentReflectionImage reflection{};
  bool reflection_ready = false;
};
UnderlayLighting underlay_lighting(RaySubmissions& rays, uint32_t stereo_eye);

// The underlay's settings take the motion versions in place of the frame's resident shadow and
// reflection (the frame's carry what the blur would smear twice).
void use_underlay_lighting(render::GpuEffectSettings& settings, const UnderlayLighting& lighting);

// The deferred background of a TAA frame drawn again on `scene` at the frame's size, without
// jitter and MSAA, in place of the frame's jittered one; nothing when it failed.
std::optional<render::GpuCompositeBackground> underlay_background(
    render::GpuScene& scene, void* device, const render::GpuCompositeBackground& frame_background,
    const NativeBackground& background, uint32_t width, uint32_t height);

}  // namespace zorvane::app
