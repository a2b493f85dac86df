// The square a whole model drawn as one scaled texture covers (the cartridge's flat asteroids),
// in logical pixels: the side shrinks with distance and is held to the coprocessor's 240-pixel
// sprite buffer; the corner is the rounded vanishing point plus the projected offset, less half
// the side. The software renderer draws it and the GPU billboard road reproduces it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "render/software/render_pose.h"
#include "render/software/rounding.h"

namespace zorvane::render {

inline constexpr int64_t kSpriteModelLargestSide = 240;  // the coprocessor's sprite buffer
inline constexpr double kSpriteModelNearest = 128;
inline constexpr int64_t kSpriteModelFarOff = int64_t{1} << 30;  // off every framebuffer

struct SpriteModelSquare {
  int64_t side = 0;
  int64_t left = 0;
  int64_t top = 0;

  bool operator==(const SpriteModelSquare&) const = default;
};

// The square of the pose, or nothing when z is below the nearest distance (or not a number), the
// size is not positive or the side is below one pixel. Corners far off every screen are held at
// +-2^30, so that products with a render scale cannot overflow.
inline std::optional<SpriteModelSquare> sprite_model_square(const RenderPose& pose, double focal) {
  if (!(pose.z >= kSpriteModelNearest) || pose.sprite_size <= 0) return std::nullopt;
  const double wanted = std::trunc(pose.sprite_size * focal / pose.z);
  if (!(wanted > 0)) return std::nullopt;
  SpriteModelSquare square;
  square.side = std::min<int64_t>(round_to_integer(wanted), kSpriteModelLargestSide);
  // Summed in double: exact for any position near a screen.
  const auto corner = [&](double vanish, double offset) {
    const double value = std::round(vanish) - static_cast<double>(square.side >> 1) +
                         std::trunc(focal * offset / pose.z);
    return std::clamp<int64_t>(round_to_integer(value), -kSpriteModelFarOff, kSpriteModelFarOff);
  };
  square.left = corner(pose.vanish[0], pose.x);
  square.top = corner(pose.vanish[1], pose.y);
  return square;
}

}  // namespace zorvane::render
