// The frame of the ray-pass benchmarks, CPU and GPU alike: a 256 x 224 camera over 3,000 small
// caster triangles scattered in front of it above a ground plane, lit from above.
#pragma once

#include <cstdint>
#include <random>

#include "render/shadows/scene.h"

namespace zorvane::bench {

inline constexpr uint32_t kRayWidth = 256;
inline constexpr uint32_t kRayHeight = 224;
inline constexpr uint32_t kRayTriangles = 3000;
inline const render::shadows::Camera kRayCamera{kRayWidth, kRayHeight, 220, 128, 100, 0, 2, 2};
inline const render::shadows::ReceiverPlane kRayGround{{0, 40, 0}, {0, -1, 0}};
inline const render::shadows::Vec3 kRayLight{0.35, -1, 0.25};

// The same scene on every call (a fixed seed).
inline render::shadows::Scene ray_bench_scene() {
  using render::shadows::Vec3;
  render::shadows::Scene scene;
  scene.reset_for_frame(true);
  std::mt19937 random(17);
  std::uniform_real_distribution<double> across(-90, 90), high(-40, 38), deep(40, 400), size(-7, 7);
  while (scene.triangles.size() < kRayTriangles) {
    const Vec3 a{across(random), high(random), deep(random)};
    const auto colour = static_cast<uint8_t>(16 + random() % 200);
    scene.add({a, a + Vec3{size(random), size(random), size(random)},
               a + Vec3{size(random), size(random), size(random)}, colour, colour, true});
  }
  scene.build();
  return scene;
}

}  // namespace zorvane::bench
