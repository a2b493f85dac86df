// Double-to-integer conversions of the model renderer. The coprocessor paths round a coordinate
// to the nearest integer (halves away from zero) and keep its low 16 bits; a NaN or a value far
// outside any screen must still convert without undefined behaviour.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "simulation/math/fixed_point.h"

namespace zorvane::render {

// Nearest integer, halves away from zero; NaN gives 0, and magnitudes beyond 2^62 saturate.
inline int64_t round_to_integer(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kLimit = 4611686018427387904.0;  // 2^62
  return static_cast<int64_t>(std::clamp(std::round(value), -kLimit, kLimit));
}

// The rounded value's low 16 bits, as the coprocessor holds a coordinate.
inline int16_t round_wrap16(double value) {
  return simulation::wrap16(round_to_integer(value));
}

}  // namespace zorvane::render
