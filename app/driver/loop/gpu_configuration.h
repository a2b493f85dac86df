// The GPU configuration the frame's work was recorded under, as one fingerprint of the settings
// that shape it, and its retirement: when the fingerprint changes between frames of a test run on
// the native GPU road, the work of the previous configuration is finished before the next is
// recorded. A failure to finish it is reported once and the run goes on; the GPU road's own
// fallback deals with a device that is gone.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

namespace zorvane::simulation {
class GameSimulation;
}

namespace zorvane::app {

inline constexpr size_t kGpuConfigurationValues = 27;

// RENDER_SCALE, ANTI_ALIASING, AA_TYPE, BLOOM, BLOOM_2D, VSYNC, TWO_D_FILTER, RAY_TRACING_QUALITY
// (0 with ray tracing off), REFLECTIVE_SURFACES, EFFECTS, WORLD_EFFECTS, MANIPULATION, MATERIAL,
// GLOBAL_ENHANCEMENTS, SCENE_, DEPTH_ and PARTICLE_ENHANCEMENTS, DISPLAY_MODE, DLSS_MODE,
// DLSS45_MODE, FSR1_MODE and ENVIRONMENT_0 to ENVIRONMENT_5, in this order.
std::array<uint64_t, kGpuConfigurationValues> gpu_configuration_values(
    const simulation::GameSimulation& game);

// The values folded as whole 64-bit values with FNV-1a's basis and prime.
uint64_t gpu_configuration_fingerprint(const simulation::GameSimulation& game);

// The fingerprint of the last retired frame; it survives runs, as the window does.
struct GpuConfigurationMark {
  uint64_t fingerprint = 0;
  bool valid = false;
  bool failure_reported = false;
};

// Stores `fingerprint`; when an earlier one differs, `finish_gpu_work` runs first (the renderer
// flushed, the device waited for). Its failure prints "warning: GPU settings retirement: " with
// SDL's error once. True when the previous configuration was retired.
bool retire_gpu_configuration(GpuConfigurationMark& mark, uint64_t fingerprint,
                              const std::function<bool()>& finish_gpu_work);

}  // namespace zorvane::app
