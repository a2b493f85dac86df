/*
 * Carries model points into view space and on to the screen, either in doubles or in 16-bit
 * integer steps that follow a coprocessor's results. A point is first rotated and moved by the
 * pose, then shifted by its face's explosion offset if there is one, cut at z = 0 where an edge
 * crosses the eye plane, and finally projected. The functions keep no state between calls.
 * Rotation picks its arithmetic from the pose, while projection and clipping are told by an
 * `exact` argument, so the caller has to keep the two choices in step.
 */
#include "render/software/model_points.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "render/software/rounding.h"

namespace zorvane::render {

namespace {

using simulation::add16;
using simulation::arithmetic_shift_right;
using simulation::multiply_q15;
using simulation::wrap16;

using Point16 = std::array<int16_t, 3>;

Point16 round_point(const Vec3& v) {
  return {round_wrap16(v.x), round_wrap16(v.y), round_wrap16(v.z)};
}

// The result is unsigned because the magnitude of -32768 is 32768, which int16_t cannot hold.
uint16_t magnitude16(int16_t value) {
  return static_cast<uint16_t>(value < 0 ? -int32_t{value} : value);
}

// The low 32 bits of a x b, as the coprocessor's 32-bit product keeps them.
int32_t product32(int64_t a, int64_t b) {
  // Multiplying as unsigned makes overflow wrap, where a signed overflow would be undefined; the
  // low 32 bits are the same either way.
  return static_cast<int32_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

}  // namespace

// Both ends are hit exactly. Ends of opposite sign, or an end at zero, use the weighted sum;
// otherwise hi - lo cannot overflow, f = 1 returns hi directly, and the last line stops rounding
// from carrying the value past hi.
double interpolate_exact(double lo, double hi, double f) {
  if ((lo < 0) != (hi < 0) || lo == 0 || hi == 0) return hi * f + (1 - f) * lo;
  if (f == 1) return hi;
  const double value = lo + f * (hi - lo);
  return hi > lo ? std::min(value, hi) : std::max(value, hi);
}

Vec3 rotate(const assets::Vec3i& point, const RenderPose& pose, uint8_t shift) {
  // The shift is a power of two on top of the pose's scale: shift 2 with scale 1.5 gives k = 6, so
  // a coordinate of 10 becomes 60.
  const double k = std::ldexp(1.0, shift) * pose.scale;
  const std::array<double, 3> p = {point.x * k, point.y * k, point.z * k};
  if (!pose.matrix) {
    // Angles count 65536 to the turn, so 16384 is a quarter turn. The turns are applied about x,
    // then y, then z, and swapping them would give another orientation.
    const double turn = 2 * std::numbers::pi / 65536;
    const double a0 = pose.angles[0] * turn, a1 = pose.angles[1] * turn;
    const double a2 = pose.angles[2] * turn;
    const double y1 = p[1] * std::cos(a0) - p[2] * std::sin(a0);
    const double z1 = p[1] * std::sin(a0) + p[2] * std::cos(a0);
    const double x2 = p[0] * std::cos(a1) + z1 * std::sin(a1);
    const double z2 = z1 * std::cos(a1) - p[0] * std::sin(a1);
    const double x3 = x2 * std::cos(a2) - y1 * std::sin(a2);
    const double y3 = x2 * std::sin(a2) + y1 * std::cos(a2);
    return {pose.x + x3, pose.y + y3, pose.z + z2};
  }
  const std::array<double, 3> origin = {pose.x, pose.y, pose.z};
  const auto& m = pose.rotation;
  std::array<double, 3> out{};
  if (pose.subpixel || pose.continuous) {
    // The row vector times the row-major matrix, as transform_q15 does, without rounding.
    for (int j = 0; j < 3; ++j) {
      // Matrix entries are fractions of 32768: an entry of 16384 turns a coordinate of 100 into
      // 50.
      out[j] = origin[j] + (p[0] * m[j] + p[1] * m[3 + j] + p[2] * m[6 + j]) / 32768.0;
    }
    return {out[0], out[1], out[2]};
  }
  // The scaled point is rounded to integers before the matrix is applied, and the origin is
  // rounded separately and added last. Merging these steps would change the low bits of the
  // result.
  const Point16 q = {round_wrap16(p[0]), round_wrap16(p[1]), round_wrap16(p[2])};
  for (int j = 0; j < 3; ++j) {
    const int16_t turned = add16(add16(multiply_q15(q[0], m[j]), multiply_q15(q[1], m[3 + j])),
                                 multiply_q15(q[2], m[6 + j]));
    out[j] = add16(turned, round_wrap16(origin[j]));
  }
  return {out[0], out[1], out[2]};
}

ScreenPoint project_point(const Vec3& point, double focal_length, bool exact, double centre_x,
                          double centre_y, bool subpixel) {
  // The integer path below has 256 built in as its focal length, so any other value has to use
  // doubles even when exact is asked for.
  if (!exact || focal_length != 256.0) {
    // A depth of 0 divides by 1. A negative depth is still divided, which mirrors the point
    // through the centre, and the last field of the result reports it as behind.
    const double d = point.z == 0 ? 1 : point.z;
    double sx = focal_length * point.x / d;
    double sy = focal_length * point.y / d;
    if (!subpixel) {
      // Truncation comes before the centre is added, so it rounds towards the vanishing point: x =
      // 100 at z = 300 gives 85.33, hence 85, and x = -100 gives -85.
      sx = std::trunc(sx);
      sy = std::trunc(sy);
    }
    return {centre_x + sx, centre_y + sy, point.z, point.z >= 0};
  }
  // The coprocessor divides magnitudes and pins results that would not fit 14 bits.
  const Point16 q = round_point(point);
  const bool behind = q[2] < 0;
  const uint32_t az = magnitude16(q[2]);
  const uint32_t ax = magnitude16(q[0]), ay = magnitude16(q[1]);
  const uint32_t m = std::max(ax, ay);
  uint32_t rx = 0, ry = 0;
  if (m != 0) {
    const uint32_t div = az < 2 ? 1 : az;
    // The larger magnitude decides for both axes, so a pinned point keeps its direction. With ax =
    // 100, ay = 50 and az = 300 the results are 85 and 42; with ax = 1000, ay = 500 and az = 10
    // the quotient 25600 is too big, so they become 16383 and 8191.
    if (m * 256 / div < 0x4000) {
      rx = ax * 256 / div;
      ry = ay * 256 / div;
    } else if (ax < ay) {
      ry = 0x3FFF;
      rx = ax * 0x3FFF / ay;
    } else {
      rx = 0x3FFF;
      ry = ay * 0x3FFF / ax;
    }
  }
  // The sign is put back after the division and flips for points behind the eye, so a negative x
  // at a negative z comes out positive. Widening to 64 bits first keeps the negation of an
  // unsigned value from wrapping.
  const int16_t x = (q[0] < 0) != behind ? wrap16(-int64_t{rx}) : wrap16(rx);
  const int16_t y = (q[1] < 0) != behind ? wrap16(-int64_t{ry}) : wrap16(ry);
  return {static_cast<double>(add16(x, round_wrap16(centre_x))),
          static_cast<double>(add16(y, round_wrap16(centre_y))), point.z, !behind};
}

Vec3 explosion_offset(const assets::Face& face, const RenderPose& pose) {
  if (pose.explosion == 0) return {};
  RenderPose turned = pose;
  // Only the direction of the normal matters here, so the pose's position and scale are taken out
  // before it is turned.
  turned.x = turned.y = turned.z = 0;
  turned.scale = 1;
  Vec3 normal = rotate({-face.normal_x, face.normal_y, -face.normal_z}, turned, 0);
  normal.y = -std::abs(normal.y);  // explosions always move faces up the screen

  const double phase = pose.explosion_fraction.value_or(pose.explosion);
  // Whole phases are computed in integers and a fractional phase is blended between its
  // neighbours. For phase 2.5 and a component of 10, 20 >> 2 = 5 and 30 >> 2 = 7 give 6.
  const double lo_phase = std::floor(phase), hi_phase = std::ceil(phase);
  const double f = phase - lo_phase;
  const int64_t lo_p = round_to_integer(lo_phase), hi_p = round_to_integer(hi_phase);
  const auto component = [&](double c) {
    const int64_t q = round_to_integer(c);
    return interpolate_exact(arithmetic_shift_right(product32(lo_p, q), 2),
                             arithmetic_shift_right(product32(hi_p, q), 2), f);
  };
  return {component(normal.x), component(normal.y), component(normal.z)};
}

Vec3 near_intersection(const Vec3& a, const Vec3& b, bool exact) {
  if (!exact) {
    // Ends at equal depth have no single crossing, so t = 0 returns the x and y of a and avoids a
    // division by zero.
    const double t = a.z == b.z ? 0 : a.z / (a.z - b.z);
    return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), 0};
  }
  const Point16 qa = round_point(a), qb = round_point(b);
  const bool a_behind = qa[2] < 0 && qb[2] >= 0;
  Point16 behind = a_behind ? qa : qb;
  Point16 front = a_behind ? qb : qa;
  // The edge is halved until the midpoint lands on z = 0. From front (x 100, z 30) and behind (x
  // 20, z -10) the midpoints are (60, 10) and then (40, 0), so x is 40.
  for (int step = 0; step < 32; ++step) {
    Point16 mid{};
    for (int c = 0; c < 3; ++c) {
      const int16_t sum = add16(front[c], behind[c]);
      // Shifting -1 right gives -1 again, so without this case the halving could stall just short
      // of zero.
      mid[c] = sum == -1 ? 0 : wrap16(arithmetic_shift_right(sum, 1));
    }
    if (mid[2] == 0) return {double(mid[0]), double(mid[1]), 0};
    if (mid[2] > 0) {
      // A midpoint equal to the end it would replace means that no further step can make progress.
      if (mid == front) break;
      front = mid;
    } else {
      if (mid == behind) break;
      behind = mid;
    }
  }
  // If the halving found no crossing, an end already on the plane is used, and failing that a
  // proportional cut truncated to whole units.
  if (front[2] == 0) return {double(front[0]), double(front[1]), 0};
  if (behind[2] == 0) return {double(behind[0]), double(behind[1]), 0};
  const double t = front[2] == behind[2] ? 0 : double(front[2]) / (front[2] - behind[2]);
  return {std::trunc(front[0] + (behind[0] - front[0]) * t),
          std::trunc(front[1] + (behind[1] - front[1]) * t), 0};
}

}  // namespace zorvane::render
