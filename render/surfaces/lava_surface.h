// The procedural molten lava surface of the environment colouring: animated waves with their
// gradient, a glow and a dark crust from warped value noise, and bubbles that swell and burst in
// a grid of 128-unit cells. A pure f32 function of the position, the time and the footprint (the
// world size one screen sample covers); fine detail fades out as the footprint grows. The GPU
// environment stage evaluates the same formulas.
#pragma once

#include <cstdint>

namespace zorvane::render::lava_detail {

struct LavaSample {
  float height = 0;  // waves plus bubble domes
  float slope_x = 0;
  float slope_y = 0;
  float heat = 0;    // glow, 0 to 1
  float crust = 0;   // dark crust cover, 0 to 0.97
  float bubble = 0;  // bubble dome, 0 to 1
};

// Bubbles appear only for footprints below this.
inline constexpr float kBubbleFootprint = 24.0F;
inline constexpr float kBubbleCell = 128.0F;

// The cell hash, 0 to 1 in steps of 1/65535: wrapping 32-bit products and shifts.
float lava_hash(int32_t i, int32_t j);

LavaSample lava_surface(float x, float y, float t, float footprint);

}  // namespace zorvane::render::lava_detail
