/*
 * Builds, multiplies and applies 3x3 Q15 matrices in wrapping 16-bit integers, and blends two
 * rotations in doubles. The integer products go through multiply_q15, which shifts each one before
 * it is added, so grouping decides the low bits. The blend turns both matrices into quaternions,
 * weights and normalises them, then rounds back to Q15.
 */
#include "simulation/math/fixed_point.h"

#include <algorithm>
#include <cmath>

#include "simulation/math/trig_tables.h"

namespace zorvane::simulation {

MatrixQ15 rotation_matrix_q15(const TrigTables& tables, int16_t x, int16_t y, int16_t z) {
  const auto angle = [&tables](int16_t a) {
    const auto turn = static_cast<uint16_t>(a);
    return SineCosineQ15{tables.sin_q15(turn), tables.cos_q15(turn)};
  };
  return rotation_matrix_q15(angle(x), angle(y), angle(z));
}

MatrixQ15 rotation_matrix_q15(SineCosineQ15 x, SineCosineQ15 y, SineCosineQ15 z) {
  const int16_t sx = x.sine, cx = x.cosine;
  const int16_t sy = y.sine, cy = y.cosine;
  const int16_t sz = z.sine, cz = z.cosine;
  const auto q = multiply_q15;
  // Each inner product is floored before the next factor, so regrouping the factors could change
  // the last bit. An sx of -32768 negates to 32768, which wraps back to -32768.
  return {
      add16(q(cz, cy), q(q(sz, sy), sx)),
      subtract16(q(q(cz, sy), sx), q(sz, cy)),
      q(sy, cx),
      q(sz, cx),
      q(cz, cx),
      wrap16(-int32_t{sx}),
      subtract16(q(q(sz, cy), sx), q(cz, sy)),
      add16(q(q(cz, cy), sx), q(sz, sy)),
      q(cy, cx),
  };
}

MatrixQ15 transpose_q15(const MatrixQ15& m) {
  MatrixQ15 out{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out[3 * r + c] = m[3 * c + r];
  }
  return out;
}

namespace {

// Sum over k of the separately shifted products A[3r + k] x B[3k + c], in 32 bits.
int32_t product_sum(const MatrixQ15& a, const MatrixQ15& b, int r, int c) {
  // Three 16-bit terms reach at most 98,304 in magnitude, so 32 bits hold the sum; the caller
  // narrows it.
  int32_t sum = 0;
  for (int k = 0; k < 3; ++k) sum += multiply_q15(a[3 * r + k], b[3 * k + c]);
  return sum;
}

}  // namespace

MatrixQ15 multiply_matrix_q15(const MatrixQ15& a, const MatrixQ15& b) {
  MatrixQ15 out{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out[3 * r + c] = wrap16(product_sum(a, b, r, c));
  }
  return out;
}

MatrixQ15 multiply_presentation_matrix_q15(const MatrixQ15& a, const MatrixQ15& b) {
  MatrixQ15 out{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // A sum of 40000 becomes 32767 here, where wrap16 would give -25536.
      out[3 * r + c] =
          static_cast<int16_t>(std::clamp<int32_t>(product_sum(a, b, r, c), -32768, 32767));
    }
  }
  return out;
}

VectorQ15 transform_q15(const MatrixQ15& m, const VectorQ15& v) {
  VectorQ15 out{};
  for (int j = 0; j < 3; ++j) {
    int32_t sum = 0;
    for (int i = 0; i < 3; ++i) sum += multiply_q15(v[i], m[3 * i + j]);
    out[j] = wrap16(sum);
  }
  return out;
}

namespace {

struct Quaternion {
  double w = 1, x = 0, y = 0, z = 0;
};

constexpr double kTiny = 1e-12;

Quaternion normalised(const Quaternion& q) {
  const double norm = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  // A near-zero length has no usable direction, so the identity rotation is returned.
  if (norm < kTiny) return {};
  return {q.w / norm, q.x / norm, q.y / norm, q.z / norm};
}

// Largest-pivot conversion of a rotation matrix to a unit quaternion.
Quaternion to_quaternion(const MatrixQ15& m) {
  const auto r = [&m](int row, int col) { return m[3 * row + col] / 32768.0; };
  const double trace = r(0, 0) + r(1, 1) + r(2, 2);
  Quaternion q;
  // Here s is 4w and above 2, so the divisions need no guard.
  if (trace > 0) {
    const double s = 2 * std::sqrt(trace + 1);
    q = {s / 4, (r(2, 1) - r(1, 2)) / s, (r(0, 2) - r(2, 0)) / s, (r(1, 0) - r(0, 1)) / s};
  } else if (r(0, 0) > r(1, 1) && r(0, 0) > r(2, 2)) {
    // Pivoting on the largest diagonal element keeps the divisor large: a half turn about x,
    // diagonal (1, -1, -1), gives s = 4 and x = 1. The max keeps rounding errors from handing sqrt
    // a negative number.
    const double s = 2 * std::sqrt(std::max(0.0, 1 + r(0, 0) - r(1, 1) - r(2, 2)));
    if (s < kTiny) return {};
    q = {(r(2, 1) - r(1, 2)) / s, s / 4, (r(0, 1) + r(1, 0)) / s, (r(0, 2) + r(2, 0)) / s};
  } else if (r(1, 1) > r(2, 2)) {
    const double s = 2 * std::sqrt(std::max(0.0, 1 + r(1, 1) - r(0, 0) - r(2, 2)));
    if (s < kTiny) return {};
    q = {(r(0, 2) - r(2, 0)) / s, (r(0, 1) + r(1, 0)) / s, s / 4, (r(1, 2) + r(2, 1)) / s};
  } else {
    const double s = 2 * std::sqrt(std::max(0.0, 1 + r(2, 2) - r(0, 0) - r(1, 1)));
    if (s < kTiny) return {};
    q = {(r(1, 0) - r(0, 1)) / s, (r(0, 2) + r(2, 0)) / s, (r(1, 2) + r(2, 1)) / s, s / 4};
  }
  return normalised(q);
}

int16_t to_q15(double value) {
  // 1.0 scales to 32768, one past the range, and is clamped to 32767 before the cast.
  return static_cast<int16_t>(std::clamp(std::round(value * 32768.0), -32768.0, 32767.0));
}

}  // namespace

MatrixQ15 interpolate_rotation_matrix_q15(const MatrixQ15& a, const MatrixQ15& b, double t) {
  // The end points and equal inputs come back bit for bit, without a trip through doubles.
  if (t <= 0) return a;
  if (t >= 1 || a == b) return b;
  const Quaternion q1 = to_quaternion(a);
  Quaternion q2 = to_quaternion(b);
  double d = q1.w * q2.w + q1.x * q2.x + q1.y * q2.y + q1.z * q2.z;
  // q and -q are the same rotation; flipping one makes the blend take the shorter arc.
  if (d < 0) {
    q2 = {-q2.w, -q2.x, -q2.y, -q2.z};
    d = -d;
  }
  // Rounding can lift the dot product just above 1, where acos gives NaN.
  d = std::clamp(d, -1.0, 1.0);
  double w1 = 1 - t, w2 = t;
  // Close rotations keep the linear weights, as the sine divisor nears zero. With d = 0 and t =
  // 0.5 both weights are about 0.707.
  if (d < 0.9995) {
    const double theta = std::acos(d);
    const double sine = std::sin(theta);
    if (sine > kTiny) {
      w1 = std::sin((1 - t) * theta) / sine;
      w2 = std::sin(t * theta) / sine;
    }
  }
  const Quaternion q = normalised(
      {w1 * q1.w + w2 * q2.w, w1 * q1.x + w2 * q2.x, w1 * q1.y + w2 * q2.y, w1 * q1.z + w2 * q2.z});
  const double w = q.w, x = q.x, y = q.y, z = q.z;
  return {
      to_q15(1 - 2 * (y * y + z * z)), to_q15(2 * (x * y - z * w)),
      to_q15(2 * (x * z + y * w)),     to_q15(2 * (x * y + z * w)),
      to_q15(1 - 2 * (x * x + z * z)), to_q15(2 * (y * z - x * w)),
      to_q15(2 * (x * z - y * w)),     to_q15(2 * (y * z + x * w)),
      to_q15(1 - 2 * (x * x + y * y)),
  };
}

}  // namespace zorvane::simulation
