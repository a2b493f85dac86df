// The march along one view ray, shared by integrate_volumetric_fog (which asks the scene whether
// each step sees the sun) and the frame pass (which asks the sun's bins): Beer-Lambert
// extinction per step, in-scattered ambient light and sunlight shaped by the Henyey-Greenstein
// phase. The caller has checked the medium, the ray and the sun.
#pragma once

#include <algorithm>
#include <array>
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

// The terms of a march that depend only on its length (the medium fixed): pixels whose rays
// reach equally far share them.
struct MarchTerms {
  double length = 0;
  double step = 0;
  double step_transmittance = 1;
  double step_extinction = 0;
  double transmittance = 1;
};

inline MarchTerms march_terms(const VolumetricMedium& medium, double distance) {
  MarchTerms terms;
  terms.length = std::min(medium.max_distance, distance);
  if (terms.length == 0 || medium.density == 0) return terms;
  terms.step = terms.length / medium.steps;
  terms.step_transmittance = std::exp(-medium.density * terms.step);
  terms.step_extinction = -std::expm1(-medium.density * terms.step);
  terms.transmittance = std::exp(-medium.density * terms.length);
  return terms;
}

// What the march takes from the medium and the sun alone: the unit light, whether there is
// sunlight, and the light a step out of the sun gathers.
struct MarchLight {
  shadows::Vec3 light;
  bool sunny = false;
  std::array<double, 3> in_shade{};
};

inline MarchLight march_light(const VolumetricMedium& medium, const shadows::Vec3& sun) {
  MarchLight m;
  m.light = unit(sun);
  m.sunny =
      std::any_of(medium.sunlight.begin(), medium.sunlight.end(), [](double v) { return v != 0; });
  for (size_t k = 0; k < 3; ++k) m.in_shade[k] = medium.ambient[k] + 0.0 * medium.sunlight[k];
  return m;
}

// The march along the unit `ray`. `lit(point, along)` tells whether a step at `point` (`along`
// the ray from `origin`) sees the sun along the unit light; it is asked only when the medium has
// sunlight and `casters` is set (the scene has triangles).
template <typename Lit>
VolumetricFogSample march(const VolumetricMedium& medium, const MarchTerms& terms,
                          const MarchLight& sun, const shadows::Vec3& origin,
                          const shadows::Vec3& ray, bool casters, const Lit& lit) {
  if (terms.length == 0 || medium.density == 0) return VolumetricFogSample{};

  const double step = terms.step;
  const double step_transmittance = terms.step_transmittance;
  const double step_extinction = terms.step_extinction;
  const double c = std::clamp(dot(sun.light, ray), -1.0, 1.0);
  const double g = medium.anisotropy;
  const double phase = (1 - g * g) / std::pow(1 + g * g - 2 * g * c, 1.5);

  VolumetricFogSample sample;
  sample.transmittance = terms.transmittance;
  if (sun.sunny && casters) {
    // The light a step gathers in the sun: the same sum for every step.
    std::array<double, 3> in_sun{};
    for (size_t k = 0; k < 3; ++k) in_sun[k] = medium.ambient[k] + phase * medium.sunlight[k];
    double t = 1;
    for (int32_t i = 0; i < medium.steps; ++i) {
      const double along = (i + 0.5) * step;
      const shadows::Vec3 point = origin + ray * along;
      const std::array<double, 3>& gathered = lit(point, along) ? in_sun : sun.in_shade;
      const double w = t * step_extinction;
      for (size_t k = 0; k < 3; ++k) sample.inscatter[k] += w * medium.albedo[k] * gathered[k];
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
