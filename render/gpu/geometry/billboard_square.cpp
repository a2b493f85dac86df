#include "render/gpu/geometry/billboard_square.h"

#include <cmath>
#include <stdexcept>

#include "render/software/face_colour.h"

namespace zorvane::render {
namespace {

bool billboard_in_range(double value, double limit) {
  return std::isfinite(value) && std::fabs(value) <= limit;
}

// The square of a pose whose coordinates are all within the checked range (the motion step
// relates only squares it can trust).
std::optional<BillboardSquare> billboard_checked_square(const RenderPose& pose, double focal) {
  for (const double value : {pose.x, pose.y, pose.z, pose.vanish[0], pose.vanish[1]}) {
    if (!billboard_in_range(value, kBillboardCoordinateLimit)) return std::nullopt;
  }
  return billboard_square(pose, focal);
}

// {side x ratio x, side x ratio y, left x ratio x, top x ratio y}: the square's projection in
// the motion pass's form (a pixel's place in the square is (pixel - offset) / scale).
Float4 billboard_motion_projection(const BillboardSquare& square,
                                   const std::array<double, 2>& ratio) {
  const auto side = static_cast<double>(square.side);
  return {static_cast<float>(side * ratio[0]), static_cast<float>(side * ratio[1]),
          static_cast<float>(static_cast<double>(square.left) * ratio[0]),
          static_cast<float>(static_cast<double>(square.top) * ratio[1])};
}

}  // namespace

std::optional<BillboardSquare> billboard_square(const RenderPose& pose, double focal_length) {
  return sprite_model_square(pose, focal_length);
}

void check_billboard_inputs(const RenderPose& pose, const RenderSettings& settings,
                            const assets::TextureImage& texture) {
  for (const double value : {pose.x, pose.y, pose.z, pose.vanish[0], pose.vanish[1]}) {
    if (!billboard_in_range(value, kBillboardCoordinateLimit)) {
      throw std::runtime_error("GPU billboard coordinate exceeds compensated range");
    }
  }
  const double focal = settings.focal_length;
  if (!std::isfinite(focal) || focal < 0 || focal > kBillboardFocalLimit ||
      !billboard_in_range(pose.clip_columns[0], kBillboardCoordinateLimit) ||
      !billboard_in_range(pose.clip_columns[1], kBillboardCoordinateLimit)) {
    throw std::runtime_error("Invalid GPU billboard focal length or clip");
  }
  const uint64_t needed = (uint64_t{texture.mask_x} + 1) * (uint64_t{texture.mask_y} + 1);
  if (texture.pixels.size() < needed || texture.pixels.size() > kBillboardTexelLimit) {
    throw std::runtime_error("Invalid GPU billboard texture size");
  }
}

std::optional<MotionSurfaceSettings> billboard_motion_settings(
    const assets::Shape& shape, const RenderPose& pose, const RenderPose& previous,
    const RenderSettings& settings, uint32_t width, uint32_t height,
    const std::array<double, 2>& ratio, const std::array<float, 2>& jitter) {
  if (!previous.sprite_model) return std::nullopt;
  const assets::TextureImage* texture =
      texture_for_colour(shape, pose.sprite_colour, pose.colour_frame);
  if (texture == nullptr ||
      texture != texture_for_colour(shape, previous.sprite_colour, previous.colour_frame)) {
    return std::nullopt;
  }
  const std::optional<BillboardSquare> now = billboard_checked_square(pose, settings.focal_length);
  const std::optional<BillboardSquare> before =
      billboard_checked_square(previous, settings.focal_length);
  if (!now || !before) return std::nullopt;
  MotionSurfaceSettings motion;
  motion.width = width;
  motion.height = height;
  motion.current_projection = billboard_motion_projection(*now, ratio);
  motion.previous_projection = billboard_motion_projection(*before, ratio);
  // The square is flat and faces the camera: a pixel keeps its place in it.
  motion.previous_row0 = {1, 0, 0, 0};
  motion.previous_row1 = {0, 1, 0, 0};
  motion.previous_row2 = {0, 0, 1, 0};
  motion.jitter_x = jitter[0];
  motion.jitter_y = jitter[1];
  motion.previous_near = 0;
  return motion;
}

}  // namespace zorvane::render
