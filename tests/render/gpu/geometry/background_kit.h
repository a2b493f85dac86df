// The background tests' two roads: a layer drawn by the software background renderer (through
// the scene recording's replay of one background record, the road the GPU's fallback takes) and
// by GpuBackground on the shared device, read back into the same planes; and synthetic
// picture-unit states for layers 1 and 3.
#pragma once

#include <cstdint>

#include "render/gpu/geometry/gpu_background.h"
#include "render/scene/background_settings.h"
#include "simulation/console/tavi_ppu_state.h"
#include "tests/render/gpu/geometry/raster_kit.h"

namespace zorvane::render::testing {

// The process's background pass.
GpuBackground& background_pass();

// Layer `layer` (1 or 3) over a map of `map_size` of patterned tiles with random palettes,
// priorities and flips, in BG mode `mode` (layer 1 has 8 bits a pixel in mode 3).
simulation::TaviPpuState tile_layer_state(uint32_t layer, uint8_t mode, uint8_t map_size,
                                          bool large_tiles, uint32_t seed);

// The layer drawn in software into a width x height frame at `scale` (the settings' logical size
// must be 0).
Picture software_layer(const simulation::TaviPpuState& state, const GpuBackgroundSettings& settings,
                       uint32_t width, uint32_t height, uint32_t scale);

// The layer drawn by the GPU pass, submitted and read back; `output` receives what the pass
// returned.
Picture gpu_layer(const simulation::TaviPpuState& state, const GpuBackgroundSettings& settings,
                  uint32_t width, uint32_t height, uint32_t scale,
                  GpuRasterOutput* output = nullptr);

}  // namespace zorvane::render::testing
