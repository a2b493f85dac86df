// The standard sRGB transfer functions, between bytes and linear light.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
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

// linear_to_srgb without the power: the byte only grows with the value, so it is the number of
// byte thresholds at or below the value. Each threshold is the smallest double that
// linear_to_srgb itself takes to that byte, found once by bisection over the doubles' bit
// patterns (which are ordered like the values for non-negative doubles).
inline uint8_t linear_to_srgb_stepped(double value) {
  static const std::array<double, 256> thresholds = [] {
    std::array<double, 256> t{};
    const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
    for (int b = 1; b < 256; ++b) {
      uint64_t low = bits(0.0), high = bits(1.0);  // byte 0 at low, 255 at high
      while (high - low > 1) {
        const uint64_t middle = low + (high - low) / 2;
        (linear_to_srgb(std::bit_cast<double>(middle)) >= b ? high : low) = middle;
      }
      t[static_cast<size_t>(b)] = std::bit_cast<double>(high);
    }
    t[0] = -1;  // never compared
    return t;
  }();
  if (!(value > 0)) return 0;
  return static_cast<uint8_t>(std::upper_bound(thresholds.begin() + 1, thresholds.end(), value) -
                              thresholds.begin() - 1);
}

}  // namespace zorvane::render
