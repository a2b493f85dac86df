// Doubles carried to the GPU as single-precision parts: high = float(v), low = float(v - high),
// second low = float(v - high - low). Three parts rebuild every double inside the float range
// exactly (53 bits need at most 24 + 24 + 5); two keep 48 bits.
#pragma once

#include <cmath>
#include <limits>

namespace zorvane::render {

struct FloatParts {
  float high = 0;
  float low = 0;
  float second_low = 0;
};

// A value whose high part is a finite float.
inline bool fits_float_parts(double value) {
  return std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max();
}

// The caller checks fits_float_parts first: a larger value does not convert.
inline FloatParts split_double(double value) {
  FloatParts parts;
  parts.high = static_cast<float>(value);
  const double rest = value - static_cast<double>(parts.high);
  parts.low = static_cast<float>(rest);
  parts.second_low = static_cast<float>(rest - static_cast<double>(parts.low));
  return parts;
}

}  // namespace zorvane::render
