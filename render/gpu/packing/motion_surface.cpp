/*
 * Finds the one transform that carries a point from the current camera space to the previous one,
 * given the packed poses of two frames. The vertex lists must first match point for point; then
 * each pose in use is rebuilt in doubles for both frames and the pair is related through the
 * inverse of the current pose. All pairs must agree, since the settings hold a single transform.
 * Values narrow to float only at the end, and a failure at any stage gives nullopt instead of
 * partly filled settings.
 */
#include <algorithm>
#include <cmath>

#include "render/gpu/packing/derived_sources.h"
#include "render/gpu/packing/float_parts.h"

namespace zorvane::render {

namespace {

using Matrix3 = std::array<std::array<double, 3>, 3>;

// x' = rotation x + translation, acting on camera-space column vectors.
struct CameraTransform {
  Matrix3 rotation{};
  std::array<double, 3> translation{};
};

// Pose `index` rebuilt in doubles from its high parts and the low parts two poses on. The packed
// rows multiply the model point from the left (camera = p^T rows + t), so the camera-space
// operator is their transpose.
CameraTransform rebuild_pose(const std::array<ContinuousTransformPose, 6>& poses, size_t index) {
  // Index must be 0 or 1: poses 0 and 1 hold the high parts, 2 and 3 their low parts. Rotations
  // have two parts; translations have a third, kept in the low pose's vanish.
  const ContinuousTransformPose& high = poses[index];
  const ContinuousTransformPose& low = poses[index + 2];
  const Float4* high_rows[3] = {&high.row0, &high.row1, &high.row2};
  const Float4* low_rows[3] = {&low.row0, &low.row1, &low.row2};
  CameraTransform transform;
  for (size_t r = 0; r < 3; ++r) {
    for (size_t c = 0; c < 3; ++c) {
      transform.rotation[c][r] = double{(*high_rows[r])[c]} + double{(*low_rows[r])[c]};
    }
    transform.translation[r] =
        double{high.translation[r]} + double{low.translation[r]} + double{low.vanish[r]};
  }
  return transform;
}

double determinant(const Matrix3& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// previous = M current + t: M = P inverse(C), t = t_P - M t_C.
std::optional<CameraTransform> relate(const CameraTransform& current,
                                      const CameraTransform& previous) {
  const Matrix3& c = current.rotation;
  const double det = determinant(c);
  // The bound is absolute and the determinant grows with the cube of a uniform scale: 0.001 gives
  // about 1e-9 and passes, 0.000001 gives about 1e-18 and is refused.
  if (!std::isfinite(det) || std::fabs(det) < 1e-15) return std::nullopt;
  Matrix3 inverse{};
  for (size_t r = 0; r < 3; ++r) {
    for (size_t k = 0; k < 3; ++k) {
      // The cofactor of element (k, r), transposed into place.
      const size_t r1 = (k + 1) % 3, r2 = (k + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
      // The cyclic indices already carry the cofactor's sign, so no alternating factor is needed:
      // r = 0, k = 1 gives c[2][1] * c[0][2] - c[2][2] * c[0][1].
      inverse[r][k] = (c[r1][c1] * c[r2][c2] - c[r1][c2] * c[r2][c1]) / det;
    }
  }
  CameraTransform related;
  for (size_t r = 0; r < 3; ++r) {
    for (size_t k = 0; k < 3; ++k) {
      double sum = 0;
      for (size_t j = 0; j < 3; ++j) sum += previous.rotation[r][j] * inverse[j][k];
      related.rotation[r][k] = sum;
    }
  }
  // Needs the finished rotation. With identity rotations and z translations of 100 now and 90
  // before, the result is -10, so a point at depth 150 was at 140.
  for (size_t r = 0; r < 3; ++r) {
    double moved = 0;
    for (size_t k = 0; k < 3; ++k) moved += related.rotation[r][k] * current.translation[k];
    related.translation[r] = previous.translation[r] - moved;
  }
  return related;
}

bool close_to(double value, double reference) {
  // Relative above 1 and absolute below: a reference of 1000 allows 1e-4, one of 0.001 allows
  // 1e-7. NaN compares false and so counts as different.
  return std::fabs(value - reference) <= std::max(std::fabs(reference), 1.0) * 1e-7;
}

bool same_transform(const CameraTransform& second, const CameraTransform& first) {
  for (size_t r = 0; r < 3; ++r) {
    for (size_t k = 0; k < 3; ++k) {
      if (!close_to(second.rotation[r][k], first.rotation[r][k])) return false;
    }
    if (!close_to(second.translation[r], first.translation[r])) return false;
  }
  return true;
}

// A value the uniform block can carry: finite as a float.
bool to_float(double value, float& out) {
  if (!fits_float_parts(value)) return false;
  out = static_cast<float>(value);
  return true;
}

bool projection_of(const ContinuousTransformPose& pose, uint32_t scale, Float4& out) {
  // One focal length serves both axes. At scale 4, a focal length of 256 becomes 1024 and a vanish
  // x of 128 becomes 512.
  const double focal = double{pose.translation[3]} * scale;
  return to_float(focal, out[0]) && to_float(focal, out[1]) &&
         to_float(double{pose.vanish[0]} * scale, out[2]) &&
         to_float(double{pose.vanish[1]} * scale, out[3]);
}

}  // namespace

std::optional<MotionSurfaceSettings> pack_motion_surface(const PackedProjection& current,
                                                         const PackedProjection& previous,
                                                         uint32_t width, uint32_t height,
                                                         uint32_t scale) {
  if (current.continuous != 1 || previous.continuous != 1 || width == 0 || height == 0 ||
      scale < 1 || scale > 10) {
    return std::nullopt;
  }
  const auto now = current.continuous_input(), before = previous.continuous_input();
  // An empty list would leave both poses unused and `first` unset, yet it is dereferenced below.
  if (now.empty() || now.size() != before.size()) return std::nullopt;
  bool used[2] = {false, false};
  for (size_t i = 0; i < now.size(); ++i) {
    const ContinuousTransformVertex &a = now[i], &b = before[i];
    // Keeps the index inside `used` and its low part inside the pose array.
    if (a.pose > 1 || a.pose != b.pose) return std::nullopt;
    if (!(a.x == b.x && a.y == b.y && a.z == b.z)) return std::nullopt;  // NaN never matches
    used[a.pose] = true;
  }

  std::optional<CameraTransform> first;
  for (size_t index = 0; index < 2; ++index) {
    if (!used[index]) continue;
    const std::optional<CameraTransform> related =
        relate(rebuild_pose(current.continuous_poses, index),
               rebuild_pose(previous.continuous_poses, index));
    if (!related) return std::nullopt;
    if (!first) {
      first = related;
    } else if (!same_transform(*related, *first)) {
      return std::nullopt;
    }
  }

  MotionSurfaceSettings settings;
  settings.width = width;
  settings.height = height;
  // Pose 0 supplies the projection even when the vertices use only pose 1.
  if (!projection_of(current.continuous_poses[0], scale, settings.current_projection) ||
      !projection_of(previous.continuous_poses[0], scale, settings.previous_projection)) {
    return std::nullopt;
  }
  // Each row is three rotation terms and then the translation, to be multiplied with (x, y, z, 1).
  Float4* rows[3] = {&settings.previous_row0, &settings.previous_row1, &settings.previous_row2};
  for (size_t r = 0; r < 3; ++r) {
    Float4& row = *rows[r];
    for (size_t k = 0; k < 3; ++k) {
      if (!to_float(first->rotation[r][k], row[k])) return std::nullopt;
    }
    if (!to_float(first->translation[r], row[3])) return std::nullopt;
  }
  return settings;
}

}  // namespace zorvane::render
