/*
 * Builds the matrix that carries a point from the current view space to the previous camera's.
 * Rotation comes from the inverted current orientation times the previous one, translation from
 * the wrapped move between the positions. Each failed check returns the default result, which is
 * not valid.
 */
#include "render/presentation/temporal_camera.h"

#include <cmath>

namespace zorvane::render {
namespace {

using Matrix = std::array<double, 9>;

constexpr double kMinDeterminant = 1e-8;

bool finite(const TemporalCamera& camera) {
  if (!std::isfinite(camera.x) || !std::isfinite(camera.y) || !std::isfinite(camera.z)) {
    return false;
  }
  for (const double v : camera.matrix) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// The difference of two world coordinates in the periodic 16-bit world, in [-32768, 32768).
double wrapped_difference(double a, double b) {
  // fmod keeps the sign of its dividend, hence the lift by one period below. For a = 32760 and b =
  // -32760 the remainder of 98288 is 32752 and the result -16, the short way round.
  double d = std::fmod(a - b + 32768.0, 65536.0);
  if (d < 0) d += 65536.0;
  return d - 32768.0;
}

// A finite double beyond float range fails here, because the test sees the converted value.
bool finite_as_float(double value) {
  return std::isfinite(static_cast<float>(value));
}

}  // namespace

TemporalCameraMapping temporal_camera_mapping(const TemporalCamera& current,
                                              const TemporalCamera& previous) {
  TemporalCameraMapping result;
  if (!finite(current) || !finite(previous)) return result;
  const Matrix& a = current.matrix;
  const Matrix& b = previous.matrix;
  const double det = a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) +
                     a[2] * (a[3] * a[7] - a[4] * a[6]);
  if (!std::isfinite(det) || std::abs(det) < kMinDeterminant) return result;

  // Transposed cofactors; divided by det they give the inverse of a.
  const Matrix adjugate = {
      a[4] * a[8] - a[5] * a[7], a[2] * a[7] - a[1] * a[8], a[1] * a[5] - a[2] * a[4],
      a[5] * a[6] - a[3] * a[8], a[0] * a[8] - a[2] * a[6], a[2] * a[3] - a[0] * a[5],
      a[3] * a[7] - a[4] * a[6], a[1] * a[6] - a[0] * a[7], a[0] * a[4] - a[1] * a[3]};
  Matrix c{};
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 3; ++k) {
      double sum = 0;
      for (int j = 0; j < 3; ++j) sum += adjugate[3 * r + j] / det * b[3 * j + k];
      c[3 * r + k] = sum;
    }
  }
  const std::array<double, 3> delta{wrapped_difference(current.x, previous.x),
                                    wrapped_difference(current.y, previous.y),
                                    wrapped_difference(current.z, previous.z)};
  std::array<double, 3> t{};
  for (int r = 0; r < 3; ++r) {
    // Multiplies by the transpose of b, which stands in for its inverse as long as b is a
    // rotation.
    t[r] = b[r] * delta[0] + b[3 + r] * delta[1] + b[6 + r] * delta[2];
  }
  for (const double v : c) {
    if (!finite_as_float(v)) return result;
  }
  for (const double v : t) {
    if (!finite_as_float(v)) return result;
  }
  // Rows of c are written as columns, so the stored rotation is the transpose of inverse(a) x b;
  // for pure rotations that equals transpose(b) x a.
  result.values = {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]), 0,
                   static_cast<float>(c[3]), static_cast<float>(c[4]), static_cast<float>(c[5]), 0,
                   static_cast<float>(c[6]), static_cast<float>(c[7]), static_cast<float>(c[8]), 0,
                   static_cast<float>(t[0]), static_cast<float>(t[1]), static_cast<float>(t[2]), 1};
  result.valid = true;
  return result;
}

}  // namespace zorvane::render
