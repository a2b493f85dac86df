#include "render/shadows/eye_ray_bins.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "render/shadows/ray_tests.h"

namespace zorvane::render::shadows {

namespace {

constexpr double kEyeSlack = 0x1p-30;  // many times the worst rounding of the ray-triangle test
constexpr double kEyeCellsPerFootprint = 1.5;
constexpr uint32_t kEyeMaxCells = 512;
constexpr double kEyeInfinity = std::numeric_limits<double>::infinity();

// The footprint of a triangle in slopes as seen from the eye, and the depth below which none of
// its hits can lie. Infinite when the triangle reaches the eye's plane; none when every hit lies
// nearer than `near`.
std::optional<TriangleGrid::Footprint> footprint(const Triangle& triangle,
                                                 const Scene::PreparedTriangle& p, double widest,
                                                 double near, uint32_t index) {
  const Vec3 corners[3] = {triangle.a, triangle.b, triangle.c};
  const double e1 = length(p.edge1), e2 = length(p.edge2);
  const double z_low = std::min({triangle.a.z, triangle.b.z, triangle.c.z});
  const double z_high = std::max({triangle.a.z, triangle.b.z, triangle.c.z});
  // Every ray meeting the plane at depth z has a determinant of (a . n) / z against the normal
  // n: the smallest over the triangle, halved, bounds how far rounding can carry a hit outside.
  const double facing = std::abs(dot(p.origin, cross(p.edge2, p.edge1)));
  const double det = std::max(0.5 * facing / std::max(z_high, 1e-300), 1e-10 * p.edge_product);
  const double span = length(p.origin);
  const double margin =
      kEyeSlack * (span * widest * (e1 + e2) * std::max(e1, e2) / det + span + e1 + e2 + 1);
  if (z_high + 3 * margin < near - kEyeSlack * (std::abs(near) + 1)) return std::nullopt;
  TriangleGrid::Footprint f{-kEyeInfinity,
                            -kEyeInfinity,
                            kEyeInfinity,
                            kEyeInfinity,
                            z_low - 3 * margin - kEyeSlack * (std::abs(z_low) + 1),
                            index};
  const double z_near = z_low - margin;
  if (!(z_near > kEyeSlack * (std::abs(z_low) + 1)) || !std::isfinite(f.key)) return f;
  double x0 = kEyeInfinity, y0 = kEyeInfinity, x1 = -kEyeInfinity, y1 = -kEyeInfinity;
  for (const Vec3& c : corners) {
    const double x = c.x / c.z, y = c.y / c.z;
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  }
  const double spread = 1 + std::max({std::abs(x0), std::abs(x1), std::abs(y0), std::abs(y1)});
  const double slope_margin = 2 * margin * spread / z_near + kEyeSlack * spread;
  f = {x0 - slope_margin, y0 - slope_margin, x1 + slope_margin, y1 + slope_margin, f.key, index};
  if (!std::isfinite(f.x0 + f.x1 + f.y0 + f.y1)) {
    f.x0 = f.y0 = -kEyeInfinity;
    f.x1 = f.y1 = kEyeInfinity;
  }
  return f;
}

}  // namespace

EyeRayBins::EyeRayBins(const HierarchyWalker& walker, SlopeWindow window, double near)
    : walker_(walker), window_(window), near_(near) {
  const Scene& scene = walker.scene();
  usable_ = walker.usable() && std::isfinite(window.x0) && std::isfinite(window.x1) &&
            std::isfinite(window.y0) && std::isfinite(window.y1) && window.x1 >= window.x0 &&
            window.y1 >= window.y0 && std::isfinite(near);
  if (!usable_) return;
  const double widest = std::sqrt(std::max(window.x0 * window.x0, window.x1 * window.x1) +
                                  std::max(window.y0 * window.y0, window.y1 * window.y1) + 1);
  std::vector<TriangleGrid::Footprint> footprints;
  footprints.reserve(scene.prepared.size());
  for (uint32_t i = 0; i < scene.prepared.size(); ++i) {
    const auto f = footprint(scene.triangles[i], scene.prepared[i], widest, near, i);
    if (f) footprints.push_back(*f);
  }
  // A little wider than the window, so that the edge cells are not crowded by footprints that
  // only graze it.
  const double pad_x = (window.x1 - window.x0) * 1e-3 + 1e-9;
  const double pad_y = (window.y1 - window.y0) * 1e-3 + 1e-9;
  grid_.build(footprints, window.x0 - pad_x, window.y0 - pad_y, window.x1 + pad_x,
              window.y1 + pad_y, kEyeCellsPerFootprint, kEyeMaxCells, true);
}

std::optional<Scene::Hit> EyeRayBins::nearest_hit(const Vec3& direction, double tmin, double tmax,
                                                  bool coloured_only) const {
  const bool binned = usable_ && direction.z == 1 && direction.x >= window_.x0 &&
                      direction.x <= window_.x1 && direction.y >= window_.y0 &&
                      direction.y <= window_.y1 && tmin >= near_ && !std::isnan(tmax);
  if (!binned) return walker_.nearest_hit({}, direction, tmin, tmax, coloured_only);
  const Scene& scene = walker_.scene();
  double best = tmax;
  uint32_t found = 0;
  bool any = false;
  bool tie = false;
  for (const TriangleGrid::Entry& e : grid_.cell(direction.x, direction.y)) {
    if (e.key > best) break;  // nearer than anything from here on can be
    if (coloured_only && !scene.triangles[e.triangle].coloured) continue;
    const double t =
        ray_tests::hit_distance_screened(scene.prepared[e.triangle], {}, direction, tmin, tmax);
    if (std::isnan(t) || t > best) continue;
    if (any && t == best) {
      tie = true;
      continue;
    }
    best = t;
    found = e.triangle;
    any = true;
    tie = false;
  }
  if (!any) return std::nullopt;
  // Equal distances go to the triangle the walk tests last, and a hit the walk cannot reach is
  // not the walk's: both are left to the walk.
  if (tie || !walker_.reaches(found, HierarchyWalker::make_ray({}, direction), tmin, best)) {
    return walker_.nearest_hit({}, direction, tmin, tmax, coloured_only);
  }
  return Scene::Hit{best, found};
}

}  // namespace zorvane::render::shadows
