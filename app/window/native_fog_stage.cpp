/*
 * Chooses the fog buffer the effects chain reads: one already handed in with the effects wins,
 * otherwise the road's fog pass renders the scene when the frame allows it. The result tells the
 * caller whether the fog the frame asked for is really there.
 */
#include "app/window/native_fog_stage.h"

#include <string>

#include "diagnostics/environment.h"
#include "diagnostics/trace.h"
#include "render/raylight/volumetric_fog.h"

namespace zorvane::app {

bool prepare_native_fog(NativeRoad& road, const PresentationEffects& effects,
                        const NativeFogFrame& frame, render::GpuEffectSettings& settings) {
  settings.volumetric = effects.fog_output;
  const FogRequest& fog = effects.fog;
  if (settings.volumetric.buffer == nullptr && !frame.eye_raster && fog.scene != nullptr &&
      frame.sdl_gpu_renderer) {
    const bool fogged = !diagnostics::environment_switch("ZORVANE_TEST_FAIL_FOG_GPU") &&
                        road.fog.render(frame.device, *fog.scene, fog.projection, frame.width,
                                        frame.height, render::presentation_fog_medium(fog.quality),
                                        fog.light, fog.ground, false, {});
    if (diagnostics::kTraceGpu.on()) {
      diagnostics::write_line(std::string("volumetric-fog: gpu=") + (fogged ? "1" : "0") + " " +
                              road.fog.status());
    }
    // Drops the handed-in members as well, so a failed render leaves an empty input and the final
    // test sees a null buffer.
    settings.volumetric = {};
    if (fogged) {
      const render::GpuVolumetricFogOutput out = road.fog.output();
      settings.volumetric = {out.device, out.buffer, out.width, out.height};
    }
  }
  // A frame without a fog scene succeeds even with no buffer.
  return fog.scene == nullptr || settings.volumetric.buffer != nullptr;
}

}  // namespace zorvane::app
