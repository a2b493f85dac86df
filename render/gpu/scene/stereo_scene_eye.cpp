#include "render/gpu/scene/stereo_scene_eye.h"

#include <cmath>
#include <type_traits>

namespace zorvane::render {
namespace {

bool eye_positive_finite(double value) {
  return std::isfinite(value) && value > 0;
}

// Moves a pose for the eye: `offset` = s x e sideways, `vanish_shift` = s x k on the vanishing
// point. False when a moved value is not finite.
bool eye_move_pose(RenderPose& pose, double offset, double vanish_shift) {
  const double x = pose.x - offset;
  const double vanish_x = pose.vanish[0] + vanish_shift;
  if (!std::isfinite(x) || !std::isfinite(vanish_x)) return false;
  pose.x = x;
  pose.vanish[0] = vanish_x;
  pose.subpixel = true;
  pose.continuous = true;
  return true;
}

// Moves a model for the eye; false when it cannot be drawn for it.
bool eye_move_model(GpuModelDraw& model, double offset, double side, double q) {
  const double focal = model.settings.focal_length;
  if (!eye_positive_finite(focal)) return false;
  const double k = focal * q;
  if (!std::isfinite(k) || k == 0) return false;
  if (!eye_move_pose(model.pose, offset, side * k)) return false;
  return !model.previous_pose || eye_move_pose(*model.previous_pose, offset, side * k);
}

}  // namespace

std::optional<std::vector<GpuDrawRecord>> stereo_scene_eye(std::span<const GpuDrawRecord> draws,
                                                           uint32_t eye, double separation,
                                                           double convergence) {
  if (eye > 1 || !eye_positive_finite(separation) || !eye_positive_finite(convergence)) {
    return std::nullopt;
  }
  const double half = separation * 0.5;
  const double q = half / convergence;
  if (!std::isfinite(q) || q == 0) return std::nullopt;
  // The left eye looks from further left, so its models lie further right.
  const double side = eye == 0 ? -1.0 : 1.0;
  std::vector<GpuDrawRecord> list(draws.begin(), draws.end());
  for (GpuDrawRecord& record : list) {
    const bool moved = std::visit(
        [&](auto& draw) {
          using Draw = std::decay_t<decltype(draw)>;
          if constexpr (std::is_same_v<Draw, GpuModelDraw>) {
            return eye_move_model(draw, side * half, side, q);
          } else if constexpr (std::is_same_v<Draw, GpuGridDraw> ||
                               std::is_same_v<Draw, GpuDustDraw> ||
                               std::is_same_v<Draw, GpuParticleDraw> ||
                               std::is_same_v<Draw, GpuTextDraw>) {
            // The projection shaders move a point at depth z by
            // 256 x eye_x x (1 / convergence - 1 / z) pixels.
            draw.eye_x = static_cast<float>(side * separation * 0.5);
            draw.convergence = static_cast<float>(convergence);
            return true;
          } else {
            return true;
          }
        },
        record);
    if (!moved) return std::nullopt;
  }
  return list;
}

}  // namespace zorvane::render
