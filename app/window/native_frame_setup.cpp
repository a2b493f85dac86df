/*
 * Settles which compositor and chain a frame uses and which raster they start from. The path index
 * picks one entry in both of the road's arrays, and the queue policy is written into that pair on
 * each call, so a setting from an earlier frame does not linger. The raster choice may then
 * resolve the main scene's samples, which changes what that scene hands out.
 */
#include "app/window/native_frame_setup.h"

#include <algorithm>
#include <string>

#include "app/window/anti_aliasing_choices.h"
#include "diagnostics/environment.h"
#include "diagnostics/trace.h"

namespace zorvane::app {

size_t native_path(const render::GpuRasterOutput* eye_raster, uint32_t stereo_eye) {
  if (eye_raster == nullptr || (stereo_eye != 1 && stereo_eye != 2) ||
      diagnostics::environment_switch("ZORVANE_TEST_SERIAL_STEREO_LAYERS")) {
    return 0;
  }
  return stereo_eye;
}

void set_native_queue_policy(NativeRoad& road, size_t path) {
  render::GpuComposite& composite = road.composites[path];
  render::SdlGpuEffects& chain = road.effects_chains[path];
  if (path == 0) {
    composite.ordered_queue = false;
    chain.ordered_queue = 0;
    return;
  }
  const bool bounded = !diagnostics::environment_switch("ZORVANE_TEST_STEREO_WAIT");
  const char* owner = diagnostics::environment_value("ZORVANE_TEST_STEREO_ORDERED_OWNER");
  const std::string owner_text = owner != nullptr ? owner : "";
  const bool ordered = diagnostics::environment_switch("ZORVANE_TEST_STEREO_ORDERED_QUEUE");
  // The owner text counts only together with the ordered switch. With both set and the owner
  // "effects", the compositor gets false and the chain gets 1; "composite" gives the reverse, and
  // any other text leaves both ordered.
  composite.ordered_queue = bounded && !(ordered && owner_text == "effects");
  chain.ordered_queue = bounded && !(ordered && owner_text == "composite") ? 1 : 0;
  if (diagnostics::kTraceGpu.on() ||
      diagnostics::environment_switch("ZORVANE_TEST_STEREO_RESULT")) {
    const std::string policy =
        !bounded ? "forced synchronous" : (ordered ? "forced bounded" : "automatic bounded");
    if (policy != road.queue_policy_reported) {
      diagnostics::write_line("stereo-layer-queue-policy: " + policy);
      road.queue_policy_reported = policy;
    }
  }
}

NativeSceneRaster native_scene_raster(NativeRoad& road, const PresentationSettings& options,
                                      const NativeRasterRequest& request) {
  NativeSceneRaster out;
  const bool submitted = road.submission.recording != nullptr;
  if (request.eye_raster != nullptr) {
    out.raster = *request.eye_raster;
  } else if (submitted) {
    out.raster = road.main_scene.resident_output();
  } else {
    out.raster = request.rasteriser;
  }
  // An eye raster or the rasteriser's output did not come from the main scene, so there are no
  // samples of this frame there to resolve.
  if (options.anti_aliasing_type != kAntiAliasingMsaa || options.anti_aliasing_quality == 0 ||
      request.eye_raster != nullptr || !submitted || request.force_cpu_composition ||
      !request.native_gpu || request.fsr1) {
    return out;
  }
  if (road.main_scene.resolve_msaa_palette(request.palette)) {
    // Fetched again because the copy taken above predates the resolve.
    out.raster = road.main_scene.resident_output();
  } else if (!road.msaa_fallback_reported) {
    diagnostics::write_line("MSAA scene fallback: " + road.main_scene.status());
    road.msaa_fallback_reported = true;
  }
  if (road.main_scene.msaa_output() == nullptr) out.raster.msaa_colour = nullptr;
  // Quality 1 gives 2 samples, 2 gives 4, and 3 or more gives 8. The layers receive these settings
  // even when the resolve failed.
  out.msaa_settings = {.samples = 1U << std::min<uint32_t>(options.anti_aliasing_quality, 3),
                       .palette = request.palette,
                       .retain_samples = false};
  out.msaa = true;
  return out;
}

}  // namespace zorvane::app
