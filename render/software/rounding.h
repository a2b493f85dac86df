// Double-to-integer conversions of the model renderer and integer division helpers. The
// coprocessor paths round a coordinate to the nearest integer (halves away from zero) and keep its
// low 16 bits; a NaN or a value far outside any screen must still convert without undefined
// behaviour. C++'s `/` and `%` truncate toward zero; the floor forms below are for the places
// that need blocks and wrap-arounds to continue to the left of the origin.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "simulation/math/fixed_point.h"

namespace zorvane::render {

// Nearest integer, halves away from zero, of a value of magnitude below 2^52: there the truncated
// value and the fraction left over are both exact. Worked out inline (std::round is a library
// call on every vertex).
inline int64_t round_small_to_integer(double value) {
  const auto whole = static_cast<int64_t>(value);
  const double fraction = value - static_cast<double>(whole);
  return whole + (fraction >= 0.5 ? 1 : 0) - (fraction <= -0.5 ? 1 : 0);
}

// Nearest integer, halves away from zero; NaN gives 0, and magnitudes beyond 2^62 saturate.
inline int64_t round_to_integer(double value) {
  if (std::isnan(value)) return 0;
  // From 2^52 on every double is whole.
  constexpr double kWholeFrom = 4503599627370496.0;  // 2^52
  if (std::fabs(value) < kWholeFrom) return round_small_to_integer(value);
  constexpr double kLimit = 4611686018427387904.0;  // 2^62
  return static_cast<int64_t>(std::clamp(value, -kLimit, kLimit));
}

// The rounded value's low 16 bits, as the coprocessor holds a coordinate.
inline int16_t round_wrap16(double value) {
  return simulation::wrap16(round_to_integer(value));
}

// Division rounding toward minus infinity: -1 / 8 is -1, not 0.
constexpr int64_t floor_divide(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// The remainder that goes with floor_divide for a positive divisor: 0 to m - 1 also for
// negative values.
constexpr int64_t floor_modulo(int64_t a, int64_t m) {
  const int64_t r = a % m;
  return r < 0 ? r + m : r;
}

// floor(value) as an unsigned 32-bit hash input: negative cells wrap around as two's complement
// does (-1 gives 0xFFFFFFFF), where a direct float-to-unsigned conversion would be undefined;
// NaN gives 0 and huge magnitudes saturate before the wrap.
inline uint32_t floor_to_wrapped_u32(float value) {
  if (std::isnan(value)) return 0;
  constexpr float kLimit = 4611686018427387904.0f;  // 2^62
  return static_cast<uint32_t>(
      static_cast<int64_t>(std::clamp(std::floor(value), -kLimit, kLimit)));
}

}  // namespace zorvane::render
