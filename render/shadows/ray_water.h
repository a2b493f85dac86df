// The water description handed to the reflection back-ends: the surface kind and how it is seen,
// filled per frame by the composition road (only when the frame has water and a receiver plane).
#pragma once

#include <array>
#include <cstdint>

namespace zorvane::render::shadows {

struct RayWater {
  float time = 0;          // animation time of the waves and the lava, seconds
  float reflectivity = 0;  // 0 to 1: scale of the surface's reflection
  uint32_t kind = 0;       // 0 water, 1 metal, 2 gold-tinted metal, 3 lava
  bool mirrors = false;    // reflection rays bounce off object surfaces as off mirrors
  // Row-major; its columns are the surface's first horizontal axis, its depth axis (pointing
  // down into the liquid) and its second horizontal axis.
  std::array<float, 9> transform{};
  std::array<float, 3> translation{};    // offsets of the three surface coordinates
  float intensity = 0;                   // 0 to 1: gain of the surface's colour
  uint32_t caustics = 0;                 // 0 (off) to 3: caustics strength of water
  std::array<float, 3> source_colour{};  // calibrated source colour, linear, each 0 to 1
  bool calibrated = false;               // the source colour and the transform are calibrated
  bool extra_layer = false;              // request the larger water-layer set
  bool layers = false;                   // request water layers
};

}  // namespace zorvane::render::shadows
