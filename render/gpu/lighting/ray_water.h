// The water description of a reflection pass: the surface kind and its animation, the
// liquid's transform and colour calibration, and which extra water layers are wanted.
#pragma once

#include <array>
#include <cstdint>

namespace zorvane::render::shadows {

struct RayWater {
  float time = 0;          // finite: animation time of the waves and the lava
  float reflectivity = 0;  // 0 to 1: scale of the surface's reflection
  uint32_t kind = 0;       // 0 water, 1 metal, 2 gold-tinted metal, 3 lava
  bool mirrors = false;    // rays bounce off object surfaces (up to four bounces)
  // Rows of the liquid/planar transform; its columns are the first horizontal axis, the depth
  // axis (down into the liquid) and the second horizontal axis. Finite.
  std::array<float, 9> transform{};
  std::array<float, 3> translation{};    // finite
  float intensity = 0;                   // 0 to 1: gain of the surface's colour
  uint32_t caustics = 0;                 // 0 to 3: caustics strength of water (0 off)
  std::array<float, 3> source_colour{};  // each 0 to 1, linear
  bool calibrated = false;               // the source colour and the transform are calibrated
  bool extra_layer = false;              // the larger water-layer set is wanted
  bool layers = false;                   // water layers are wanted
};

}  // namespace zorvane::render::shadows
