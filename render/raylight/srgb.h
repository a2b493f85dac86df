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

// The byte thresholds of linear_to_srgb_stepped and where to start counting them: the bytes
// below each of 128 equal parts of every octave from 2^-13 to 1 (every value below 2^-13 gives
// byte 0 or 1 and starts at 0).
struct SrgbSteps {
  static constexpr int kPartBits = 7;
  static constexpr uint64_t kFirstPart = uint64_t{1023 - 13} << kPartBits;  // the part of 2^-13
  static constexpr size_t kParts = size_t{13} << kPartBits;

  std::array<double, 256> thresholds{};
  std::array<uint8_t, kParts> starts{};

  static uint64_t part_of(double value) {
    return std::bit_cast<uint64_t>(value) >> (52 - kPartBits);
  }
};

// Each threshold is the smallest double that linear_to_srgb itself takes to that byte, found once
// by bisection over the doubles' bit patterns (which are ordered like the values for
// non-negative doubles).
inline const SrgbSteps& srgb_steps() {
  static const SrgbSteps steps = [] {
    SrgbSteps s;
    const auto bits = [](double v) { return std::bit_cast<uint64_t>(v); };
    for (int b = 1; b < 256; ++b) {
      uint64_t low = bits(0.0), high = bits(1.0);  // byte 0 at low, 255 at high
      while (high - low > 1) {
        const uint64_t middle = low + (high - low) / 2;
        (linear_to_srgb(std::bit_cast<double>(middle)) >= b ? high : low) = middle;
      }
      s.thresholds[static_cast<size_t>(b)] = std::bit_cast<double>(high);
    }
    s.thresholds[0] = -1;  // never compared
    for (size_t p = 0; p < SrgbSteps::kParts; ++p) {
      const double low =
          std::bit_cast<double>((SrgbSteps::kFirstPart + p) << (52 - SrgbSteps::kPartBits));
      uint8_t below = 0;
      while (below < 255 && s.thresholds[size_t{below} + 1U] <= low) ++below;
      s.starts[p] = below;
    }
    return s;
  }();
  return steps;
}

// linear_to_srgb without the power: the byte only grows with the value, so it is the number of
// byte thresholds at or below the value, counted on from the bytes below the value's part of
// its octave (a part holds at most a threshold or two).
inline uint8_t linear_to_srgb_stepped(double value) {
  const SrgbSteps& steps = srgb_steps();
  if (!(value > 0)) return 0;
  if (value >= 1) return 255;
  const uint64_t part = SrgbSteps::part_of(value);
  size_t byte = part < SrgbSteps::kFirstPart ? 0 : steps.starts[part - SrgbSteps::kFirstPart];
  while (byte < 255 && steps.thresholds[byte + 1] <= value) ++byte;
  return static_cast<uint8_t>(byte);
}

}  // namespace zorvane::render
