// The value noise the terrain heights are made of: hashed lattice values in 0-1 that repeat
// every 512 cells, blended with smoothstep weights (along x, then z).
#pragma once

#include <cstdint>

namespace zorvane::render {

// At (x, z) in cell units, with lattice spacing `scale` cells and a salt that decorrelates the
// octaves.
double terrain_noise(double x, double z, double scale, uint32_t salt);

}  // namespace zorvane::render
