/*
 * Prepares one face's explosion for the native transform: the phase is checked and made an
 * integer, then written with the face's normal into spare words of a pose copy, leaving the base
 * pose unchanged.
 */
#include <cmath>
#include <stdexcept>

#include "render/gpu/packing/derived_sources.h"

namespace zorvane::render {

int32_t native_explosion_phase(const RenderPose& pose) {
  if (!pose.explosion_fraction.has_value()) return pose.explosion;
  const double phase = *pose.explosion_fraction;
  // Negating the range test also refuses NaN. 255 passes; 12.5 and 256 throw.
  if (!(phase >= 0 && phase <= 255) || std::floor(phase) != phase) {
    throw std::runtime_error(
        "GPU projection combination requires another projection/visibility path");
  }
  return static_cast<int32_t>(phase);
}

NativeTransformPose native_explosion_pose(const NativeTransformPose& base, const assets::Face& face,
                                          int32_t phase) {
  NativeTransformPose moved = base;
  moved.row0[3] = face.normal_x;
  moved.row1[3] = face.normal_y;
  moved.row2[3] = face.normal_z;
  moved.vanish[2] = phase;
  moved.vanish[3] = kNativeExplosionMarker;
  return moved;
}

}  // namespace zorvane::render
