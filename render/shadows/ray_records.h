// The small records every ray pass shares, on the CPU and the GPU: view-space vectors, the pixel
// grid of a pass, the plane that receives shadows and reflections, and the accepted depth range
// of primary rays. Camera space: the eye at the origin, x right, y down (image rows), z forward.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

namespace zorvane::render::shadows {

struct Vec3 {
  double x = 0;
  double y = 0;
  double z = 0;

  double operator[](uint32_t axis) const { return axis == 0 ? x : axis == 1 ? y : z; }
  bool operator==(const Vec3&) const = default;
};

inline Vec3 operator+(const Vec3& a, const Vec3& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(const Vec3& a, const Vec3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(const Vec3& a, double k) {
  return {a.x * k, a.y * k, a.z * k};
}
inline double dot(const Vec3& a, const Vec3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double length(const Vec3& v) {
  return std::sqrt(dot(v, v));
}
inline bool finite(const Vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
// v / |v|, or the zero vector when |v| is not above 1e-12 or not finite: the rule every ray pass
// applies to surface normals.
inline Vec3 unit_or_zero(const Vec3& v) {
  const double l = length(v);
  if (!(l > 1e-12) || !std::isfinite(l)) return {};
  return {v.x / l, v.y / l, v.z / l};
}

// The pixel grid of a ray pass; quality and softness choose the light samples and the light
// cone of shadow passes.
struct Camera {
  uint32_t width = 0;
  uint32_t height = 0;
  double focal_x = 0;
  double center_x = 0;
  double center_y = 0;
  double focal_y = 0;  // 0: the same as focal_x
  uint32_t quality = 0;
  uint32_t softness = 0;

  // The primary ray of pixel (px, py) through the pixel's centre; z is 1, so distances along it
  // are depths.
  Vec3 primary_direction(double px, double py) const {
    const double fy = focal_y == 0 ? focal_x : focal_y;
    return {(px + 0.5 - center_x) / focal_x, (py + 0.5 - center_y) / fy, 1};
  }
};

// An infinite plane (usually the ground) receiving shadows and reflections.
struct ReceiverPlane {
  Vec3 point;
  Vec3 normal;

  // Where a ray from the eye with direction d meets the plane; none for rays running along it.
  std::optional<double> distance(const Vec3& d) const {
    const double facing = dot(d, normal);
    if (!(std::abs(facing) > 1e-10)) return std::nullopt;
    return dot(point, normal) / facing;
  }
};

// The accepted depth range of primary rays.
struct PrimaryRayRange {
  double near = 1;
  double far = 65536;
};

}  // namespace zorvane::render::shadows
