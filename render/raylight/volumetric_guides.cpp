// Where each view ray ends: the nearest caster or the ground plane within the medium's reach.
#include <atomic>
#include <cmath>
#include <cstddef>

#include "render/raylight/volumetric_fog.h"
#include "render/workers/row_split.h"

namespace zorvane::render {

namespace {

using shadows::Vec3;

// No ground counts as valid input; rays then end on casters or on nothing.
bool valid_ground(const std::optional<VolumetricGround>& ground) {
  if (!ground) return true;
  return shadows::finite(ground->point) && shadows::finite(ground->normal) &&
         dot(ground->normal, ground->normal) >= 1e-20;
}

}  // namespace

bool VolumetricProjection::valid() const {
  return focal_x > 0 && std::isfinite(focal_x) && focal_y > 0 && std::isfinite(focal_y) &&
         std::isfinite(center_x) && std::isfinite(center_y);
}

bool build_volumetric_guides(const shadows::Scene& scene, const VolumetricProjection& projection,
                             uint32_t width, uint32_t height, std::span<const uint8_t> mask,
                             double max_distance, const std::optional<VolumetricGround>& ground,
                             std::vector<VolumetricPixel>& out, bool ground_only,
                             RowWorkers* workers) {
  out.clear();
  const size_t pixels = size_t{width} * height;
  if (pixels == 0 || mask.size() != pixels) return false;
  // The negated comparison also rejects NaN, which a plain max_distance <= 0 test would let
  // through.
  if (!(max_distance > 0) || !std::isfinite(max_distance) || !projection.valid()) return false;
  if (!valid_ground(ground)) return false;
  out.assign(pixels, VolumetricPixel{});

  // Row ranges may run on several workers, so the shared flag is atomic; out needs no lock because
  // each pixel writes only its own entry.
  std::atomic<bool> failed{false};
  run_rows(workers, height, [&](uint32_t first, uint32_t end) {
    for (uint32_t y = first; y < end; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const size_t i = size_t{y} * width + x;
        if (mask[i] == 0) continue;
        const Vec3 d = projection.direction(x, y);
        const double reach = shadows::length(d);
        if (!std::isfinite(reach)) {
          failed = true;
          return;
        }
        std::optional<double> surface;
        if (!ground_only) {
          // The direction has z = 1 and is not normalised, so the limit is divided by its length.
          // For d = (0.75, 0, 1), reach is 1.25 and a max_distance of 8192 becomes 6553.6.
          const auto hit = scene.nearest_hit({}, d, 0, max_distance / reach, false);
          if (hit) surface = hit->distance;
        }
        if (ground) {
          // Rays start at the origin, so the plane is met at t = dot(point, normal) / dot(d,
          // normal). With point (0, 100, 0), normal (0, 1, 0) and d = (0, 0.5, 1), t is 200.
          // Near-parallel rays skip the division.
          const double facing = dot(d, ground->normal);
          if (std::abs(facing) > 1e-12) {
            const double t = dot(ground->point, ground->normal) / facing;
            // Drops planes behind the eye and scales t by reach, since max_distance is a true
            // length; on a tie the caster's hit stays.
            if (t > 0 && std::isfinite(t) && t * reach <= max_distance &&
                (!surface || t < *surface)) {
              surface = t;
            }
          }
        }
        out[i] = {surface.value_or(0), true};
      }
    }
  });
  // One bad direction voids the whole result, finished rows included.
  if (failed) out.clear();
  return !failed;
}

}  // namespace zorvane::render
