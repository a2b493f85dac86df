// Two-dimensional value noise of the backdrop and surface colouring: a hashed lattice value in
// 0-1 at each integer point, blended with smoothstep weights, along x first.
#pragma once

#include <cmath>
#include <cstdint>

#include "render/backdrops/colour_maths.h"
#include "render/software/rounding.h"

namespace zorvane::render {

inline float lattice_value(uint32_t i, uint32_t k) {
  uint32_t v = (i * 0x5F356495U) ^ (k * 0xE336BEB9U);
  v ^= v >> 16;
  v *= 0x85EBCA77U;
  v ^= v >> 13;
  return static_cast<float>(v & 0xFFFF) / 65535.0F;
}

inline float value_noise(float x, float y) {
  const float fx = x - std::floor(x);
  const float fy = y - std::floor(y);
  const uint32_t i = floor_to_wrapped_u32(x);
  const uint32_t k = floor_to_wrapped_u32(y);
  const float sx = smoothstep(fx);
  const float sy = smoothstep(fy);
  const float upper = interpolate(lattice_value(i, k), lattice_value(i + 1, k), sx);
  const float lower = interpolate(lattice_value(i, k + 1), lattice_value(i + 1, k + 1), sx);
  return interpolate(upper, lower, sy);
}

}  // namespace zorvane::render
