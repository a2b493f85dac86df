/*
 * Supplies the underlay with its own fog, ray lighting and background in place of those made for
 * the main frame. Fog and background are rendered here and come back empty on failure, while
 * shadows and reflections are picked from the motion outputs already held by the ray submissions.
 * Lighting takes two steps: underlay_lighting fetches the outputs with their ready flags, and
 * use_underlay_lighting puts them into the settings after the caller has judged the flags.
 */
#include "app/window/motion_blur_underlay_sources.h"

#include <string>

#include "diagnostics/trace.h"
#include "render/raylight/volumetric_fog.h"

namespace zorvane::app {

std::optional<render::ResidentFogImage> render_underlay_fog(render::GpuVolumetricFog& fog,
                                                            void* device,
                                                            const PresentationEffects& effects,
                                                            uint32_t width, uint32_t height) {
  const FogRequest& request = effects.fog;
  const render::VolumetricMedium medium = render::presentation_fog_medium(request.quality);
  // The resident source needs both the flag and an actual output; otherwise the request's own
  // scene is tried.
  const bool resident = effects.fog_source_resident == 1 && effects.fog_scene_output != nullptr;
  bool ready = false;
  if (resident) {
    ready =
        fog.render_resident(device, *effects.fog_scene_output, request.projection, width, height,
                            medium, request.light, request.ground, true, effects.fog_offset);
  } else if (request.scene != nullptr) {
    // Takes the same medium, light, ground and offset as the resident path, so the two differ only
    // in where the scene comes from.
    ready = fog.render(device, *request.scene, request.projection, width, height, medium,
                       request.light, request.ground, true, effects.fog_offset);
  }
  if (diagnostics::kTraceGpu.on()) {
    diagnostics::write_line(std::string("motion-blur-fog-underlay: ready=") + (ready ? "1" : "0"));
    if (ready && effects.stereo_eye != 0) {
      diagnostics::write_line(std::string("motion-blur-fog-source: ") +
                              (resident ? "resident" : "independent") +
                              " eye=" + std::to_string(effects.stereo_eye - 1));
    }
  }
  // Also reached when there was no source at all, since ready then keeps its initial false.
  if (!ready) return std::nullopt;
  const render::GpuVolumetricFogOutput out = fog.output();
  // Passes on handles rather than pixels, so fog must not be released until the chain has used
  // them.
  return render::ResidentFogImage{out.device, out.buffer, out.width, out.height};
}

UnderlayLighting underlay_lighting(RaySubmissions& rays, uint32_t stereo_eye) {
  // Eye numbers start at 1 and slots at 0: eye 2 reads slot 1. For mono, shadows take an empty
  // optional while reflections take slot 2.
  const bool eye = stereo_eye == 1 || stereo_eye == 2;
  const ShadowSubmission& shadows =
      rays.shadows(eye ? std::optional<uint32_t>(stereo_eye - 1) : std::nullopt);
  // Reflection slots: 0 and 1 the eyes, 2 the mono frame.
  const ReflectionSubmission& reflections = rays.reflections(eye ? stereo_eye - 1 : 2);
  const render::shadows::ResidentReflection& reflection = reflections.motion_output();
  return {.shadow = shadows.motion_output(),
          .shadow_ready = shadows.motion_ready(),
          .reflection = {.device = reflection.device,
                         .buffer = reflection.buffer,
                         .width = reflection.width,
                         .height = reflection.height,
                         .stride = reflection.row_bytes},
          .reflection_ready = reflections.motion_ready()};
}

void use_underlay_lighting(render::GpuEffectSettings& settings, const UnderlayLighting& lighting) {
  // Replaces only what the main frame uses, so the underlay never gains a reflection or shadow
  // that the frame lacks.
  if (settings.resident_reflection.buffer != nullptr) {
    settings.resident_reflection = lighting.reflection;
  }
  if (settings.resident_shadow.buffer != nullptr) {
    settings.resident_shadow = lighting.shadow;
    // The mask pointer and its size are dropped together, leaving the resident shadow as the only
    // shadow source.
    settings.shadow_mask = nullptr;
    settings.shadow_mask_size = 0;
  }
}

std::optional<render::GpuCompositeBackground> underlay_background(
    render::GpuScene& scene, void* device, const render::GpuCompositeBackground& frame_background,
    const NativeBackground& background, uint32_t width, uint32_t height) {
  // The null test guards the dereference after it; a missing recording and a failed render both
  // give no background.
  if (background.recording == nullptr ||
      !scene.render_resident(device, width, height, background.recording->draws, {}, nullptr,
                             nullptr)) {
    return std::nullopt;
  }
  // Everything but the raster is kept from the frame's background. The new raster belongs to
  // scene, so it has to be composed before scene is rendered again or released.
  render::GpuCompositeBackground out = frame_background;
  out.raster = scene.resident_output();
  return out;
}

}  // namespace zorvane::app
