// The per-pixel pieces of the environment pass, shared by its row jobs.
#pragma once

#include <algorithm>
#include <cstdint>

#include "render/environment/environment_effects.h"

namespace zorvane::render {

// A frame pixel in the console's logical space: x from the picture centre, y from the top.
struct LogicalPixel {
  float x;
  float y;
};

inline LogicalPixel logical_pixel(uint32_t x, uint32_t y, uint32_t width, uint32_t scale) {
  const auto s = static_cast<float>(scale);
  return {(static_cast<float>(x) + 0.5F) / s - static_cast<float>(width) / s * 0.5F,
          (static_cast<float>(y) + 0.5F) / s};
}

inline float horizon_line(const EnvironmentEffects& e, float x) {
  return e.horizon_offset + e.horizon_slope * x;
}

// Rounded to nearest and held to the byte range (NaN gives 0).
inline uint8_t round_channel(float value) {
  if (!(value > 0)) return 0;
  return static_cast<uint8_t>(std::clamp(value, 0.0F, 255.0F) + 0.5F);
}

// The backdrop branch for one background pixel of class `cls`: writes R, G and B and returns
// true when the backdrop draws the pixel, else leaves them and returns false.
bool draw_backdrop_pixel(const EnvironmentEffects& e, LogicalPixel p, int32_t cls, uint8_t* rgb);

}  // namespace zorvane::render
