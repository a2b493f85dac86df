/*
 * Selects the compositor for the frame's path and passes it the raster, the layers and, when one
 * applies, the upscale region. Path 2 reads the CPU inputs held by compositor 1, so path 1 has to
 * be composed first.
 */
#include "app/window/native_composition.h"

#include <array>

#include "diagnostics/environment.h"
#include "diagnostics/trace.h"

namespace zorvane::app {

bool compose_native_frame(NativeRoad& road, const NativeComposeFrame& c) {
  const SceneSubmissionState& submission = road.submission;
  std::array<uint32_t, 4> region{};
  // A region left at zeros stands for no upscaling, so an eye raster is composed without one.
  if (submission.upscale_region[0] != 0 && !c.eye_raster) {
    region = {submission.upscale_region[0], submission.upscale_region[1], c.frame.width,
              c.frame.height};
  }
  const render::GpuRasterOutput* late = c.late ? &*c.late : nullptr;
  const render::GpuCompositeBackground* background = c.background ? &*c.background : nullptr;
  render::GpuComposite& composite = road.composites[c.path];
  // The switch sends the right eye through the general call below, with its own CPU layer and
  // palette.
  if (c.path == 2 && !diagnostics::environment_switch("ZORVANE_TEST_STEREO_DUPLICATE_CPU_INPUTS")) {
    const bool composed = composite.compose_with_cpu_inputs(
        road.composites[1], c.raster, c.scale, c.layer, late, background, false, region, {});
    if (diagnostics::kTraceGpu.on()) {
      diagnostics::write_line("stereo-cpu-inputs: shared right eye");
    }
    return composed;
  }
  return composite.compose(c.raster, c.scale, c.frame, c.frame.coverage, c.layer, c.palette, late,
                           background, {}, false, region, {});
}

}  // namespace zorvane::app
