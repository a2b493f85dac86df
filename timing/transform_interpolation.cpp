/*
 * Blends two snapshots taken at successive logic ticks into the transform or scroll to draw
 * between them. Each blend clamps its fraction, takes the difference between the two values the
 * short way round their wrap and adds that share of it to the previous value. What differs is the
 * final wrap: angles and scrolls are brought back into range, while positions and rolls may run
 * past it. The birth snapshot and the discontinuity test use no fraction and work on the wrapped
 * positions alone.
 */
#include "timing/transform_interpolation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zorvane::timing {
namespace {

constexpr std::int64_t kWrap = 0x10000;
constexpr std::int64_t kDiscontinuityDistance = 4096;

double clamp_fraction(double t) {
  // NaN would poison the blend (and the integer rounding of the scroll), so it counts as 0.
  if (std::isnan(t)) {
    return 0.0;
  }
  return std::clamp(t, 0.0, 1.0);
}

// The difference the shorter way across the 16-bit wrap.
std::int64_t shortened_difference(std::int64_t previous, std::int64_t current) {
  // A single correction is applied, so both inputs must come from one span of 65,536 values. From
  // 65530 to 5 the raw -65525 becomes 11; a gap of exactly 32768 either way comes out as -32768.
  std::int64_t difference = current - previous;
  if (difference >= 0x8000) {
    difference -= kWrap;
  } else if (difference < -0x8000) {
    difference += kWrap;
  }
  return difference;
}

struct ScrollBlend {
  double value;
  std::int64_t period;
};

ScrollBlend blend_scroll(std::uint16_t previous, std::uint16_t current, double t,
                         std::uint16_t mask) {
  const std::int64_t period = std::int64_t{mask} + 1;
  // The AND gives the distance modulo the period only when the mask is a power of two minus one.
  // With mask 511, going from 3 to 510 gives 507, which then becomes -5.
  std::int64_t difference = (std::int64_t{current} - previous) & mask;
  if (difference >= period / 2) {
    difference -= period;
  }
  // The value is left unwrapped: 3 with a difference of -5 ends at -2, and both callers wrap it
  // their own way.
  return {
      static_cast<double>(previous & mask) + static_cast<double>(difference) * clamp_fraction(t),
      period};
}

}  // namespace

RenderTransform interpolate(const TransformSnapshot& previous, const TransformSnapshot& current,
                            double t) {
  t = clamp_fraction(t);
  RenderTransform result;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const std::int64_t position_delta =
        shortened_difference(previous.position[axis], current.position[axis]);
    // Not wrapped back, so motion across the seam stays continuous: 32760 to -32760 ends at 32776.
    result.position[axis] =
        static_cast<double>(previous.position[axis]) + static_cast<double>(position_delta) * t;

    const std::int64_t angle_delta =
        shortened_difference(previous.angles[axis], current.angles[axis]);
    double angle = previous.angles[axis] + static_cast<double>(angle_delta) * t;
    if (angle < 0.0) {
      angle += kWrap;
    } else if (angle >= static_cast<double>(kWrap)) {
      angle -= kWrap;
    }
    result.angles[axis] = angle;
  }
  return result;
}

TransformSnapshot relative_birth_snapshot(const TransformSnapshot& a, const TransformSnapshot& b,
                                          const TransformSnapshot& c) {
  TransformSnapshot result;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    const std::int64_t sum =
        std::int64_t{a.position[axis]} + b.position[axis] - std::int64_t{c.position[axis]};
    // Going through 16 bits and a signed type folds the sum into -32768 to 32767: 33000 becomes
    // -32536.
    result.position[axis] = static_cast<std::int16_t>(static_cast<std::uint16_t>(sum & 0xFFFF));
  }
  result.angles = b.angles;
  return result;
}

bool camera_transform_is_discontinuous(const TransformSnapshot& previous,
                                       const TransformSnapshot& current) {
  for (std::size_t axis = 0; axis < 3; ++axis) {
    // Each axis is tested by itself and exactly 4096 still counts as continuous. Crossing the wrap
    // seam is no jump, because the short way is measured.
    if (std::llabs(shortened_difference(previous.position[axis], current.position[axis])) >
        kDiscontinuityDistance) {
      return true;
    }
  }
  return false;
}

double interpolate_cockpit_roll(std::uint16_t previous, std::uint16_t current, double t) {
  t = clamp_fraction(t);
  const int previous_low = previous & 0xFF;
  const int current_low = current & 0xFF;
  // Bit 15 marks a roll word that is being blended; otherwise the current byte stands.
  if ((previous & 0x8000) == 0 || (current & 0x8000) == 0) {
    return current_low;
  }
  int difference = current_low - previous_low;
  if (difference > 127) {
    difference -= 256;
  } else if (difference < -128) {
    difference += 256;
  }
  // May leave 0 to 255: from 250 to 5 the difference is 11, so the end value is 261.
  return previous_low + difference * t;
}

double interpolate_fractional_scroll(std::uint16_t previous, std::uint16_t current, double t,
                                     std::uint16_t mask) {
  const ScrollBlend blend = blend_scroll(previous, current, t, mask);
  const auto period = static_cast<double>(blend.period);
  double wrapped = blend.value - std::floor(blend.value / period) * period;
  // A tiny negative value can round up to the period itself; keep the result in [0, P).
  if (wrapped >= period) {
    wrapped = 0.0;
  }
  return wrapped;
}

std::uint16_t interpolate_wrapped_scroll(std::uint16_t previous, std::uint16_t current, double t,
                                         std::uint16_t mask) {
  const ScrollBlend blend = blend_scroll(previous, current, t, mask);
  const auto rounded = static_cast<std::int64_t>(std::round(blend.value));
  // Masking after rounding wraps both ends: with mask 511, 511.6 rounds to 512 and gives 0, and -2
  // gives 510.
  return static_cast<std::uint16_t>(rounded & mask);
}

}  // namespace zorvane::timing
