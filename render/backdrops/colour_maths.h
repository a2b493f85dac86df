// The colour arithmetic shared by the backdrop samplers and the colour styles: three-float
// colours on the 0-255 scale, the exact-ended blend and the smoothstep curve.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace zorvane::render {

using Rgb = std::array<float, 3>;

inline constexpr Rgb kBlackRgb{0.0f, 0.0f, 0.0f};

// a + t (b - a), monotonic in t, exactly a at 0 and exactly b at 1.
inline float interpolate(float a, float b, float t) {
  return std::lerp(a, b, t);
}

inline Rgb interpolate(const Rgb& a, const Rgb& b, float t) {
  return {interpolate(a[0], b[0], t), interpolate(a[1], b[1], t), interpolate(a[2], b[2], t)};
}

inline float smoothstep(float t) {
  return t * t * (3.0F - 2.0F * t);
}

inline float clamp_unit(float v) {
  return std::clamp(v, 0.0F, 1.0F);
}

inline Rgb clamp_bytes(const Rgb& c) {
  return {std::clamp(c[0], 0.0F, 255.0F), std::clamp(c[1], 0.0F, 255.0F),
          std::clamp(c[2], 0.0F, 255.0F)};
}

// A packed colour word: red in bits 0-7, green 8-15, blue 16-23.
inline Rgb unpack_rgb(uint32_t word) {
  return {static_cast<float>(word & 0xFF), static_cast<float>((word >> 8) & 0xFF),
          static_cast<float>((word >> 16) & 0xFF)};
}

}  // namespace zorvane::render
