// The box and triangle tests every CPU ray query applies. The GPU kernels apply the same rules in
// f32, so the CPU answer is the reference of theirs: keep the thresholds and comparisons in step
// with them. Shared by the hierarchy walk of the Scene and the accelerated walks beside it, which
// must reach exactly the same answers.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "render/shadows/scene.h"

namespace zorvane::render::shadows::ray_tests {

inline constexpr double kParallel = 1e-15;     // a direction component below this runs along
inline constexpr double kDeterminant = 1e-10;  // relative to the product of the two edge lengths

// Slab test over x, y, z narrowing [t0, t1]; touching intervals pass.
inline bool enters_box(const Vec3& low_corner, const Vec3& high_corner, const Vec3& origin,
                       const Vec3& direction, double t0, double t1) {
  for (uint32_t axis = 0; axis < 3; ++axis) {
    const double o = origin[axis], d = direction[axis];
    const double low = low_corner[axis], high = high_corner[axis];
    if (std::abs(d) < kParallel) {
      if (o < low || o > high) return false;
      continue;
    }
    double near = (low - o) / d, far = (high - o) / d;
    if (near > far) std::swap(near, far);
    t0 = std::max(t0, near);
    t1 = std::min(t1, far);
    if (t0 > t1) return false;
  }
  return true;
}

inline bool enters_box(const Scene::Node& node, const Vec3& origin, const Vec3& direction,
                       double t0, double t1) {
  return enters_box(node.low, node.high, origin, direction, t0, t1);
}

// Moller-Trumbore with pvec and 1/det given; the hit distance or NaN.
inline double hit_distance(const Scene::PreparedTriangle& p, const Vec3& origin,
                           const Vec3& direction, const Vec3& pvec, double inverse, double tmin,
                           double tmax) {
  constexpr double kMiss = std::numeric_limits<double>::quiet_NaN();
  const Vec3 s = origin - p.origin;
  const double u = dot(s, pvec) * inverse;
  if (u < 0 || u > 1) return kMiss;
  const Vec3 q = cross(s, p.edge1);
  const double v = dot(direction, q) * inverse;
  if (v < 0 || u + v > 1) return kMiss;
  const double t = dot(p.edge2, q) * inverse;
  return std::isfinite(t) && t > tmin && t <= tmax ? t : kMiss;
}

// Whether a determinant lets the test go on: finite and not too small for the triangle's size.
inline bool usable_determinant(const Scene::PreparedTriangle& p, double det) {
  return std::isfinite(det) && p.edge_product != 0 && std::abs(det) > p.edge_product * kDeterminant;
}

// The test without a usable query: pvec and the determinant computed for this ray.
inline double hit_distance(const Scene::PreparedTriangle& p, const Vec3& origin,
                           const Vec3& direction, double tmin, double tmax) {
  const Vec3 pvec = cross(direction, p.edge2);
  const double det = dot(p.edge1, pvec);
  if (!usable_determinant(p, det)) return std::numeric_limits<double>::quiet_NaN();
  return hit_distance(p, origin, direction, pvec, 1 / det, tmin, tmax);
}

// The test with a query's pvec and 1/det, worked out without branching on the intermediate
// values: the same comparisons on the same values, so the same answer, but the rejections that
// the binned queries meet most of the time cost no mispredicted branches.
inline double hit_distance_flat(const Scene::PreparedTriangle& p, const Vec3& origin,
                                const Vec3& direction, const Vec3& pvec, double inverse,
                                double tmin, double tmax) {
  const Vec3 s = origin - p.origin;
  const double u = dot(s, pvec) * inverse;
  const Vec3 q = cross(s, p.edge1);
  const double v = dot(direction, q) * inverse;
  const double t = dot(p.edge2, q) * inverse;
  const bool hit =
      !(u < 0) & !(u > 1) & !(v < 0) & !(u + v > 1) & std::isfinite(t) & (t > tmin) & (t <= tmax);
  return hit ? t : std::numeric_limits<double>::quiet_NaN();
}

// The same answer as the test without a query, but a ray whose barycentric coordinates fall out
// of range by more than rounding could move them is turned away before the division, without
// branching on the way.
// The screen's bounds on u x |det| and v x |det|, relative to |det|: far above the few units in
// the last place the products and the reciprocal can add, and far above the underflow that could
// turn a small negative into -0.
inline constexpr double kScreenOver = 1 + 0x1p-46;
inline constexpr double kScreenUnder = -1e-200;

inline double hit_distance_screened(const Scene::PreparedTriangle& p, const Vec3& origin,
                                    const Vec3& direction, double tmin, double tmax) {
  constexpr double kOver = kScreenOver;
  constexpr double kUnder = kScreenUnder;
  const Vec3 pvec = cross(direction, p.edge2);
  const double det = dot(p.edge1, pvec);
  const double sign = det > 0 ? 1.0 : -1.0;
  const double scale = std::abs(det);
  const Vec3 s = origin - p.origin;
  const double u = dot(s, pvec) * sign;                       // u x |det|
  const double v = dot(direction, cross(s, p.edge1)) * sign;  // v x |det|
  // A NaN anywhere fails none of the screens: the full test then decides.
  const bool maybe = !(u < scale * kUnder) & !(u > scale * kOver) & !(v < scale * kUnder) &
                     !(u + v > scale * kOver) & !(scale <= p.edge_product * kDeterminant);
  if (!maybe || !usable_determinant(p, det)) return std::numeric_limits<double>::quiet_NaN();
  return hit_distance(p, origin, direction, pvec, 1 / det, tmin, tmax);
}

}  // namespace zorvane::render::shadows::ray_tests
