// Small scenes for the ray-pass tests: axis-aligned quads of two triangles and a seeded field of
// random casters.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "render/shadows/scene.h"

namespace zorvane::render::shadows::testing {

// A horizontal quad at height y over [x0, x1] x [z0, z1].
inline void add_roof(Scene& scene, double y, double x0, double x1, double z0, double z1,
                     uint8_t colour = 0, bool coloured = false) {
  scene.add({{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, colour, colour, coloured});
  scene.add({{x0, y, z0}, {x1, y, z1}, {x0, y, z1}, colour, colour, coloured});
}

// A quad facing the camera at depth z over [x0, x1] x [y0, y1].
inline void add_screen(Scene& scene, double z, double x0, double x1, double y0, double y1,
                       uint8_t colour = 0, uint8_t dither = 0, bool coloured = false) {
  scene.add({{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, colour, dither, coloured});
  scene.add({{x0, y0, z}, {x1, y1, z}, {x0, y1, z}, colour, dither, coloured});
}

// `count` small triangles scattered in front of the camera, some coloured.
inline void add_random_casters(Scene& scene, uint32_t count, uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> across(-60, 60), deep(20, 200), size(-6, 6);
  for (uint32_t i = 0; i < count; ++i) {
    const Vec3 a{across(random), across(random) * 0.5, deep(random)};
    const auto colour = static_cast<uint8_t>(random());
    scene.add({a, a + Vec3{size(random), size(random), size(random)},
               a + Vec3{size(random), size(random), size(random)}, colour,
               static_cast<uint8_t>(colour + 1), random() % 2 == 0});
  }
}

// How two shadow masks of one frame (one byte a pixel, `width` wide) differ: the pixels that
// differ, the largest difference and where the first one is ("" when none).
struct MaskDifference {
  size_t differing = 0;
  int worst = 0;
  std::string first;
};

inline MaskDifference compare_masks(const std::vector<uint8_t>& gpu,
                                    const std::vector<uint8_t>& cpu, uint32_t width) {
  MaskDifference result;
  for (size_t i = 0; i < std::min(gpu.size(), cpu.size()); ++i) {
    const int difference = std::abs(int{gpu[i]} - int{cpu[i]});
    if (difference == 0) continue;
    if (result.differing++ == 0) {
      result.first = "first at (" + std::to_string(i % width) + ", " + std::to_string(i / width) +
                     "): gpu " + std::to_string(gpu[i]) + " cpu " + std::to_string(cpu[i]);
    }
    result.worst = std::max(result.worst, difference);
  }
  return result;
}

}  // namespace zorvane::render::shadows::testing
