// The march along one view ray, shared by integrate_volumetric_fog (which asks the scene whether
// each step sees the sun) and the frame pass (which asks the sun's bins): Beer-Lambert
// extinction per step, in-scattered ambient light and sunlight shaped by the Henyey-Greenstein
// phase. The caller has checked the medium, the ray and the sun.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "render/raylight/volumetric_fog.h"

namespace zorvane::render::fog_march {

// Start and end of the sun rays of the march steps.
inline constexpr double kSunNear = 0.01;
inline constexpr double kSunFar = 65536;

inline shadows::Vec3 unit(const shadows::Vec3& v) {
  const double l = shadows::length(v);
  return {v.x / l, v.y / l, v.z / l};
}

// `lit(point, light)` tells whether a step at `point` sees the sun along the unit `light`; it is
// asked only when the medium has sunlight and `casters` is set (the scene has triangles).
template <typename Lit>
VolumetricFogSample march(const VolumetricMedium& medium, const shadows::Vec3& origin,
                          const shadows::Vec3& direction, double distance, const shadows::Vec3& sun,
                          bool casters, const Lit& lit) {
  const double length = std::min(medium.max_distance, distance);
  if (length == 0 || medium.density == 0) return VolumetricFogSample{};

  const double step = length / medium.steps;
  const double step_transmittance = std::exp(-medium.density * step);
  const double step_extinction = -std::expm1(-medium.density * step);
  const shadows::Vec3 ray = unit(direction), light = unit(sun);
  const double c = std::clamp(dot(light, ray), -1.0, 1.0);
  const double g = medium.anisotropy;
  const double phase = (1 - g * g) / std::pow(1 + g * g - 2 * g * c, 1.5);
  const bool sunny =
      std::any_of(medium.sunlight.begin(), medium.sunlight.end(), [](double v) { return v != 0; });

  VolumetricFogSample sample;
  sample.transmittance = std::exp(-medium.density * length);
  if (sunny && casters) {
    double t = 1;
    for (int32_t i = 0; i < medium.steps; ++i) {
      const shadows::Vec3 point = origin + ray * ((i + 0.5) * step);
      const bool seen = lit(point, light);
      const double w = t * step_extinction;
      for (size_t k = 0; k < 3; ++k) {
        sample.inscatter[k] +=
            w * medium.albedo[k] * (medium.ambient[k] + (seen ? phase : 0) * medium.sunlight[k]);
      }
      t *= step_transmittance;
    }
    return sample;
  }
  for (size_t k = 0; k < 3; ++k) {
    sample.inscatter[k] = (1 - sample.transmittance) * medium.albedo[k] *
                          (medium.ambient[k] + phase * medium.sunlight[k]);
  }
  return sample;
}

}  // namespace zorvane::render::fog_march
