// The standard sRGB transfer functions, between bytes and linear light.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zorvane::render {

inline double srgb_to_linear(uint8_t value) {
  const double c = value / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Linear values below 0 count as 0 and above 1 as 1 (NaN as 0); the byte is rounded half away
// from zero.
inline uint8_t linear_to_srgb(double value) {
  const double v = value > 0 ? std::min(value, 1.0) : 0.0;
  const double c = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
  return static_cast<uint8_t>(std::round(std::clamp(c, 0.0, 1.0) * 255));
}

}  // namespace zorvane::render
