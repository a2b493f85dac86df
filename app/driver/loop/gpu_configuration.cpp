/*
 * Reduces the settings that shape GPU work to one number and compares it with the number of the
 * frame before. When they differ, the caller's function finishes the outstanding work before the
 * new number is stored in the mark.
 */
#include "app/driver/loop/gpu_configuration.h"

#include <string>

#include <SDL3/SDL_error.h>

#include "app/driver/loop/window_frame_sync.h"
#include "diagnostics/trace.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {

std::array<uint64_t, kGpuConfigurationValues> gpu_configuration_values(
    const simulation::GameSimulation& g) {
  const auto& e = g.environment;
  // The fold depends on position, so reordering entries changes the fingerprint. Ray-tracing
  // quality counts as 0 while ray tracing is off, so changing it then retires nothing.
  return {static_cast<uint64_t>(g.render_scale),
          static_cast<uint64_t>(g.anti_aliasing),
          g.aa_type,
          g.bloom,
          g.bloom_2d,
          g.vsync ? 1u : 0u,
          static_cast<uint64_t>(g.two_d_filter),
          g.ray_tracing ? g.rt_quality : uint64_t{0},
          g.reflective_surfaces,
          g.model_effect,
          g.world_effect,
          g.manipulation_effect,
          g.material_effect,
          g.global_enhancements,
          g.scene_enhancements,
          g.depth_enhancements,
          g.particle_enhancements,
          static_cast<uint64_t>(g.display_mode),
          g.dlss_mode,
          g.dlss45_mode,
          g.fsr1_mode,
          e[0],
          e[1],
          e[2],
          e[3],
          e[4],
          e[5]};
}

uint64_t gpu_configuration_fingerprint(const simulation::GameSimulation& game) {
  return fold_settings_hash(gpu_configuration_values(game));
}

bool retire_gpu_configuration(GpuConfigurationMark& mark, uint64_t fingerprint,
                              const std::function<bool()>& finish_gpu_work) {
  // An unset mark retires nothing: of the fingerprints 5, 5, 9 only the third call does.
  const bool retire = mark.valid && mark.fingerprint != fingerprint;
  if (retire) {
    if (finish_gpu_work()) {
      if (diagnostics::kTraceGpu.on()) {
        diagnostics::write_line("gpu-settings: retired previous configuration");
      }
    } else if (!mark.failure_reported) {
      mark.failure_reported = true;
      diagnostics::warning(std::string("GPU settings retirement: ") + SDL_GetError());
    }
  }
  // Stored after a failure too, so the same configuration is not retried each frame, and the
  // result is still true.
  mark.fingerprint = fingerprint;
  mark.valid = true;
  return retire;
}

}  // namespace zorvane::app
