/*
 * Decides whether a reflection history is consistent in itself, then whether it matches the
 * frame's water record and receiver plane. The second question starts by asking the first, and its
 * branches rely on the combinations of mode, flags and optional records settled there. Nothing is
 * modified, and a refusal is a plain false without a reason.
 */
#include "render/gpu/lighting/ray_reflection_history.h"

#include <cmath>

namespace zorvane::render::shadows {

namespace {

constexpr double kLargest = 1e12;
constexpr uint32_t kLargestSide = 16384;

bool bounded(double value) {
  return std::isfinite(value) && std::abs(value) <= kLargest;
}

template <size_t N>
bool bounded(const std::array<double, N>& values) {
  for (const double value : values) {
    if (!bounded(value)) return false;
  }
  return true;
}

// The length test refuses a zero normal, and any of length 1e-10 or less. Components are bounded
// first, so the squares sum to about 3e24 at most and cannot overflow.
bool valid_plane(const std::array<double, 3>& point, const std::array<double, 3>& normal) {
  if (!bounded(point) || !bounded(normal)) return false;
  const double squared = normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2];
  return std::isfinite(squared) && squared > 1e-20;
}

// Mode 0 takes no flags. Modes 1 and 8 need a receiver; in them flag_b and flag_c exclude each
// other and both need flag_a, while flag_d is possible only beside flag_c. A ground record then
// requires flag_b, and a liquid record goes together with flag_c.
bool valid_flags(const RayReflectionHistory& h) {
  if (h.mode == 0) return !h.flag_a && !h.flag_b && !h.flag_c && !h.flag_d;
  if (!h.receiver || (h.mode != 1 && h.mode != 8)) return false;
  if (h.ground && !h.flag_b) return false;
  if (h.liquid && !h.flag_c) return false;
  if (h.flag_b) return h.flag_a && !h.flag_c && !h.flag_d;
  if (h.flag_c) return h.flag_a && h.liquid.has_value();
  return !h.flag_d;
}

// Mode 0 with a receiver in the history.
bool plain_receiver_valid(const RayReflectionHistory& h, const RayWater& water) {
  switch (water.kind) {
    case 1:
    case 2:
      if (h.liquid || water.calibrated || water.extra_layer) return false;
      return !water.layers;
    case 0:
    case 3:
      if (h.ground) return false;
      // A history without a liquid passes this test; one with a liquid must have the frame's kind,
      // so lava does not match water.
      if (h.liquid && h.liquid->kind != water.kind) return false;
      // Kind 0 leaves here with its layer requests unrestricted, whereas kind 3 goes on to refuse
      // them.
      if (water.kind == 0) return water.calibrated;
      if (water.calibrated || water.extra_layer) return false;
      return !water.layers;
    default:
      return false;
  }
}

}  // namespace

bool RayReflectionGround::valid() const {
  return valid_plane(point, normal);
}

bool RayReflectionLiquid::valid() const {
  if (!valid_plane(point, normal)) return false;
  if (!std::isfinite(extent) || extent < 0 || extent > kLargest) return false;
  if (kind != 0 && kind != 3) return false;
  if (!bounded(transform) || !bounded(translation)) return false;
  const auto& m = transform;
  // Expanded along the first row. A uniform scale of 0.001 gives 1e-9 and passes, while 0.00001
  // gives 1e-15 and is refused as nearly singular. A mirroring transform passes too, because only
  // the size counts.
  const double determinant = m[0] * (m[4] * m[8] - m[5] * m[7]) -
                             m[1] * (m[3] * m[8] - m[5] * m[6]) +
                             m[2] * (m[3] * m[7] - m[4] * m[6]);
  return std::isfinite(determinant) && std::abs(determinant) > 1e-12;
}

bool RayReflectionHistory::valid() const {
  if (bytes_a == 0 || bytes_a % 16 != 0) return false;
  if (width < 1 || width > kLargestSide || height < 1 || height > kLargestSide) return false;
  if (!std::isfinite(near) || !std::isfinite(far) || !(near > 0) || !(near < far) ||
      far > kLargest) {
    return false;
  }
  // Zero is accepted for bytes_b; otherwise it must lie beyond bytes_a: with bytes_a 64, 68 passes
  // and 64 does not.
  if (bytes_b != 0 && (bytes_b % 4 != 0 || bytes_b <= bytes_a)) return false;
  if (ground && (!receiver || !ground->valid())) return false;
  if (liquid && (!receiver || ground || !liquid->valid())) return false;
  if (!valid_flags(*this)) return false;
  for (const double focal : {focal_x, focal_y}) {
    if (!std::isfinite(focal) || !(focal > 0) || focal > kLargest) return false;
  }
  return bounded(center_x) && bounded(center_y);
}

bool reflection_history_receiver_valid(const RayReflectionHistory& history, const RayWater* water,
                                       bool receiver_given) {
  if (!history.valid()) return false;
  if (history.mode != 0 && history.flag_c) {
    if (water == nullptr || !receiver_given) return false;
    // Layer requests are tolerated only for kind 0 with flag_d set.
    const bool layers_allowed = history.flag_d && water->kind == 0;
    if (!layers_allowed && (water->extra_layer || water->layers)) return false;
    // The fallback 0 is never reached, because a valid history with flag_c in a non-zero mode has
    // a liquid.
    const uint32_t liquid_kind = history.liquid ? history.liquid->kind : 0;
    if (water->kind != liquid_kind) return false;
    if (water->kind == 3) return !water->calibrated;
    if (water->kind == 0) return water->calibrated;
    return false;
  }
  if (history.mode != 0 && history.flag_b) {
    if (water == nullptr || !receiver_given) return false;
    if ((water->kind != 1 && water->kind != 2) || water->calibrated || water->extra_layer) {
      return false;
    }
    return !water->layers;
  }
  // A non-zero mode arriving here has neither flag_b nor flag_c. Like a history without a
  // receiver, it matches only a frame with neither water nor plane.
  if (history.mode != 0 || !history.receiver) return water == nullptr && !receiver_given;
  if (water == nullptr || !receiver_given || water->mirrors) return false;
  return plain_receiver_valid(history, *water);
}

}  // namespace zorvane::render::shadows
