// The checks of the medium and of one view ray, and the march along it with the sun tested
// through the scene per step.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

#include "render/raylight/fog_march.h"
#include "render/raylight/volumetric_fog.h"

namespace zorvane::render {

namespace {

using shadows::Vec3;

// Both bounds are inclusive. The separate finiteness test is what still rejects infinity when high
// is itself infinite.
bool finite_in(const std::array<double, 3>& values, double low, double high) {
  return std::all_of(values.begin(), values.end(),
                     [&](double v) { return std::isfinite(v) && v >= low && v <= high; });
}

// A usable ray or sun direction: finite with a length of at least 1e-12.
bool usable_direction(const Vec3& v) {
  // Large finite components can overflow the length, so it gets its own finiteness test.
  const double l = shadows::length(v);
  return shadows::finite(v) && std::isfinite(l) && l >= 1e-12;
}

}  // namespace

// A density of 0 passes, so the level 0 presentation medium is valid. Comparisons with NaN are
// false, and the finiteness tests refuse infinities.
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
  // The clamp keeps the index inside both tables: level 7 reads entry 3, density 0.0001 with 32
  // steps. Entry 0 still has one step because valid() refuses fewer.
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
  // A distance of exactly 0 is accepted and still yields a sample; only negative or non-finite
  // values are refused.
  if (!medium.valid() || !std::isfinite(distance) || distance < 0) return std::nullopt;
  const fog_march::MarchLight light = fog_march::march_light(medium, sun);
  // The direction is normalised here, while a guide distance counts in lengths of the unnormalised
  // view direction, so the two measures agree only where that direction has length 1.
  return fog_march::march(medium, fog_march::march_terms(medium, distance), light, origin,
                          fog_march::unit(direction), !scene.triangles.empty(),
                          [&](const Vec3& point, double) {
                            // The callback answers whether the point sees the sun, hence the
                            // negation. It tests along the direction held in the prepared light,
                            // not the raw sun argument, and ignores its second parameter.
                            return !scene.occluded(point, light.light, fog_march::kSunNear,
                                                   fog_march::kSunFar, nullptr, sun_query);
                          });
}

}  // namespace zorvane::render
