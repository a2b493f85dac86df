/*
 * Turns a position into a repeatable value by hashing the four lattice corners around it and
 * blending them; no state is kept, so equal arguments give equal results.
 */
#include "render/terrain/terrain_noise.h"

#include <cmath>

namespace zorvane::render {

namespace {

double lattice(uint32_t i, uint32_t k, uint32_t salt) {
  const uint32_t a = ((i + salt) & 0x1FF) * 0x5F356495U;
  const uint32_t b = ((k - salt) & 0x1FF) * 0xE336BEB9U;
  uint32_t v = a ^ b;
  v ^= v >> 16;
  v *= 0x85EBCA77U;
  v ^= v >> 13;
  return static_cast<double>(v & 0xFFFF) / 65535.0;
}

// The slope is zero at 0 and at 1, so neighbouring lattice cells join without a crease.
double smooth(double t) {
  return t * t * (3 - 2 * t);
}

// The cell index as two's-complement bits, so the mask wraps negative cells like positive ones.
uint32_t cell_bits(double floored) {
  return static_cast<uint32_t>(static_cast<int64_t>(floored));
}

}  // namespace

double terrain_noise(double x, double z, double scale, uint32_t salt) {
  const double xs = x / scale;
  const double zs = z / scale;
  const double fx_floor = std::floor(xs);
  const double fz_floor = std::floor(zs);
  const double fx = xs - fx_floor;
  const double fz = zs - fz_floor;
  // The wrap needs 512 / scale to be a power of two: scale 8 gives 64 lattice cells and mask 63.
  const auto mask = static_cast<uint32_t>(static_cast<int64_t>(512 / scale) - 1);
  const uint32_t ix = cell_bits(fx_floor) & mask;
  const uint32_t iz = cell_bits(fz_floor) & mask;
  // Masking after the increment joins the edges: with mask 63, cell 63 blends towards cell 0.
  const uint32_t ix1 = (cell_bits(fx_floor) + 1) & mask;
  const uint32_t iz1 = (cell_bits(fz_floor) + 1) & mask;
  const double sx = smooth(fx);
  const double sz = smooth(fz);
  const double near = std::lerp(lattice(ix, iz, salt), lattice(ix1, iz, salt), sx);
  const double far = std::lerp(lattice(ix, iz1, salt), lattice(ix1, iz1, salt), sx);
  return std::lerp(near, far, sz);
}

}  // namespace zorvane::render
