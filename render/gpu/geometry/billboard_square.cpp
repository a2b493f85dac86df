#include "render/gpu/geometry/billboard_square.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "render/software/rounding.h"

namespace zorvane::render {
namespace {

bool billboard_in_range(double value, double limit) {
  return std::isfinite(value) && std::fabs(value) <= limit;
}

}  // namespace

std::optional<BillboardSquare> billboard_square(const RenderPose& pose, double focal_length) {
  if (!(pose.z >= kBillboardNearest) || pose.sprite_size <= 0) return std::nullopt;
  const double wanted = std::trunc(pose.sprite_size * focal_length / pose.z);
  if (!(wanted >= 1)) return std::nullopt;
  BillboardSquare square;
  square.side = std::min<int64_t>(round_to_integer(wanted), kBillboardLargestSide);
  const auto corner = [&](double vanish, double offset) {
    return round_to_integer(vanish) + round_to_integer(std::trunc(offset * focal_length / pose.z)) -
           square.side / 2;
  };
  square.left = corner(pose.vanish[0], pose.x);
  square.top = corner(pose.vanish[1], pose.y);
  return square;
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

}  // namespace zorvane::render
