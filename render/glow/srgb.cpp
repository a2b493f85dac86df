/*
 * Converts between sRGB and linear light, by table for bytes and by formula for floats.
 */
#include "render/glow/srgb.h"

#include <cmath>

namespace zorvane::render {

const std::array<float, 256>& srgb_decode_table() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int i = 0; i < 256; ++i) {
      const float c = static_cast<float>(i) / 255.0f;
      // Level 10 (about 0.0392) still takes the straight segment, level 11 (about 0.0431) the
      // power curve.
      t[i] = c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
    }
    return t;
  }();
  return table;
}

float srgb_encode(float linear) {
  return linear <= 0.0031308f ? 12.92f * linear : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
}

}  // namespace zorvane::render
