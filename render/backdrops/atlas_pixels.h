// Helpers shared by the atlas builders.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "render/backdrops/backdrop_image.h"

namespace zorvane::render {

inline constexpr uint32_t kOpaqueBlack = 0xFF000000U;
// Source pictures are 1254 pixels square: pixel p lies at p / 1253.
inline constexpr float kSourceSpan = 1253;
inline constexpr uint32_t kAtlasSide = 2048;  // four pixels per atlas unit

// The flat lookup of a source picture.
inline Rgb flat(const BackdropImage& source, float u, float v) {
  return source.sample_projected(u, v, 3, {0, 0.3125F, 0.54F});
}

inline uint32_t channel_byte(float value) {
  if (!(value > 0)) return 0;
  return static_cast<uint32_t>(std::min(value, 255.0F) + 0.5F);
}

inline uint32_t opaque(const Rgb& c) {
  return channel_byte(c[0]) | channel_byte(c[1]) << 8 | channel_byte(c[2]) << 16 | kOpaqueBlack;
}

inline uint32_t opaque_grey(uint32_t g) {
  return g | g << 8 | g << 16 | kOpaqueBlack;
}

inline Rgb as_rgb(const std::array<float, 3>& c) {
  return {c[0], c[1], c[2]};
}

}  // namespace zorvane::render
