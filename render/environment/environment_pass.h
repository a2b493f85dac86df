// The CPU pass that turns the console's background layer 2 into the enhanced environment on the
// expanded RGBA frame: the layer's sub-pixel scroll, the backdrop picture over the sky, surface
// colours and ray-traced water by environment class, and the mirror reflection in water and
// lava below the horizon. Only pixels tagged as background layer 2 change.
#pragma once

#include <cstdint>
#include <vector>

#include "render/environment/environment_effects.h"
#include "render/software/framebuffer.h"
#include "render/workers/row_workers.h"

namespace zorvane::render {

// Frames of fewer pixels than this stay on the calling thread.
inline constexpr size_t kEnvironmentParallelPixels = 32768;

// `workers` may be null (everything on the caller); `water_ms`, when given, receives the
// milliseconds the water grid took. Does nothing unless the frame has its tag plane and `rgba`
// holds exactly four bytes per pixel.
void apply_environment(const EnvironmentEffects& effects, const Framebuffer& frame,
                       std::vector<uint8_t>& rgba, RowWorkers* workers, double* water_ms = nullptr);

// apply_environment with every wave of the backdrop's row form worked out per pixel: the form the
// pass is held to, within 1 per channel.
void apply_environment_reference(const EnvironmentEffects& effects, const Framebuffer& frame,
                                 std::vector<uint8_t>& rgba, RowWorkers* workers = nullptr);

// Whether the request carries a water surface: the pass then traces the water grid.
inline bool environment_has_water(const EnvironmentEffects& effects) {
  return effects.scene != nullptr && !effects.water_disabled;
}

// The water grid's cell size in physical pixels for a caustics mode and a frame scale.
uint32_t water_grid_cell(uint32_t caustics_mode, uint32_t scale);

}  // namespace zorvane::render
