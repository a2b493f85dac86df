// The model renderer's four point operations: model point to view space, view space to
// screen, the displacement of an exploding face and the crossing of the view plane. Exact
// draws reproduce the coprocessor's 16-bit wrapping arithmetic bit for bit; the others work in
// double precision.
#pragma once

#include <cstdint>

#include "assets/shape.h"
#include "render/software/render_pose.h"

namespace zorvane::render {

// View space: x right, y down, z away from the viewer.
struct Vec3 {
  double x = 0;
  double y = 0;
  double z = 0;

  bool operator==(const Vec3&) const = default;
};

// Logical framebuffer pixels, with the view-space depth.
struct ScreenPoint {
  double x = 0;
  double y = 0;
  double depth = 0;
  bool in_front = false;  // depth is not negative

  bool operator==(const ScreenPoint&) const = default;
};

// The point scaled by 2^shift x pose.scale, turned and moved to the pose's origin: by the
// angles (matrix false), by the matrix in double (subpixel or continuous) or by the matrix in
// the coprocessor's 16-bit arithmetic.
Vec3 rotate(const assets::Vec3i& point, const RenderPose& pose, uint8_t shift);

// Continuous unless `exact` and the focal length is exactly 256; a continuous projection
// without `subpixel` truncates towards zero.
ScreenPoint project_point(const Vec3& point, double focal_length, bool exact, double centre_x,
                          double centre_y, bool subpixel);

// How far an exploding face has moved: its normal turned by the pose, always up the screen,
// times the explosion phase / 4.
Vec3 explosion_offset(const assets::Face& face, const RenderPose& pose);

// From lo towards hi at f, exact at both ends: across zero the plain blend, otherwise
// lo + f (hi - lo) kept from passing hi.
double interpolate_exact(double lo, double hi, double f);

// Where the segment a-b crosses z = 0; exact draws bisect in 16-bit integers.
Vec3 near_intersection(const Vec3& a, const Vec3& b, bool exact);

}  // namespace zorvane::render
