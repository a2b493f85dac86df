// The march along one view ray: Beer-Lambert extinction per step, in-scattered ambient light and
// sunlight shaped by the Henyey-Greenstein phase, the sun tested through the scene per step.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

#include "render/raylight/volumetric_fog.h"

namespace zorvane::render {

namespace {

using shadows::Vec3;

constexpr double kSunFar = 65536;
constexpr double kSunNear = 0.01;

bool finite_in(const std::array<double, 3>& values, double low, double high) {
  return std::all_of(values.begin(), values.end(),
                     [&](double v) { return std::isfinite(v) && v >= low && v <= high; });
}

// A usable ray or sun direction: finite with a length of at least 1e-12.
bool usable_direction(const Vec3& v) {
  const double l = shadows::length(v);
  return shadows::finite(v) && std::isfinite(l) && l >= 1e-12;
}

Vec3 unit(const Vec3& v) {
  const double l = shadows::length(v);
  return {v.x / l, v.y / l, v.z / l};
}

}  // namespace

bool VolumetricMedium::valid() const {
  constexpr double kAny = std::numeric_limits<double>::infinity();
  return std::isfinite(density) && density >= 0 && finite_in(albedo, 0, 1) &&
         finite_in(ambient, 0, kAny) && finite_in(sunlight, 0, kAny) && std::isfinite(anisotropy) &&
         std::abs(anisotropy) <= 0.9 && max_distance > 0 && std::isfinite(max_distance) &&
         steps >= 1 && steps <= kMaxFogSteps;
}

VolumetricMedium presentation_fog_medium(uint32_t level) {
  constexpr double kDensity[4] = {0, 0.00003, 0.00006, 0.0001};
  constexpr int32_t kSteps[4] = {1, 8, 16, 32};
  const uint32_t l = std::min(level, 3U);
  return {kDensity[l], {0.9, 0.95, 1.0}, {0.12, 0.15, 0.2}, {0.18, 0.17, 0.15}, 0.35,
          8192,        kSteps[l]};
}

std::optional<VolumetricFogSample> integrate_volumetric_fog(
    const VolumetricMedium& medium, const Vec3& origin, const Vec3& direction, double distance,
    const Vec3& sun, const shadows::Scene& scene, const shadows::Scene::DirectionQuery* sun_query) {
  if (!shadows::finite(origin) || !usable_direction(direction) || !usable_direction(sun)) {
    return std::nullopt;
  }
  if (!medium.valid() || !std::isfinite(distance) || distance < 0) return std::nullopt;
  const double length = std::min(medium.max_distance, distance);
  if (length == 0 || medium.density == 0) return VolumetricFogSample{};

  const double step = length / medium.steps;
  const double step_transmittance = std::exp(-medium.density * step);
  const double step_extinction = -std::expm1(-medium.density * step);
  const Vec3 ray = unit(direction), light = unit(sun);
  const double c = std::clamp(dot(light, ray), -1.0, 1.0);
  const double g = medium.anisotropy;
  const double phase = (1 - g * g) / std::pow(1 + g * g - 2 * g * c, 1.5);
  const bool sunny =
      std::any_of(medium.sunlight.begin(), medium.sunlight.end(), [](double v) { return v != 0; });

  VolumetricFogSample sample;
  sample.transmittance = std::exp(-medium.density * length);
  if (sunny && !scene.triangles.empty()) {
    double t = 1;
    for (int32_t i = 0; i < medium.steps; ++i) {
      const Vec3 point = origin + ray * ((i + 0.5) * step);
      const bool lit = !scene.occluded(point, light, kSunNear, kSunFar, nullptr, sun_query);
      const double w = t * step_extinction;
      for (size_t k = 0; k < 3; ++k) {
        sample.inscatter[k] +=
            w * medium.albedo[k] * (medium.ambient[k] + (lit ? phase : 0) * medium.sunlight[k]);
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

}  // namespace zorvane::render
