// The square a whole-object billboard covers, in logical pixels, as the software renderer
// places it (render/software/model_sprites.cpp:draw_sprite_model): the side shrinks with
// distance and is held to the coprocessor's 240-pixel buffer; the corner is the rounded
// vanishing point plus the projected offset, less half the side. And the checks the GPU road
// makes before it draws one.
#pragma once

#include <cstdint>
#include <optional>

#include "assets/shape.h"
#include "render/software/render_pose.h"

namespace zorvane::render {

inline constexpr double kBillboardNearest = 128.0;
inline constexpr int64_t kBillboardLargestSide = 240;
inline constexpr double kBillboardCoordinateLimit = 1'000'000.0;
inline constexpr double kBillboardFocalLimit = 4096.0;
inline constexpr uint64_t kBillboardTexelLimit = 268'435'456;  // 256 MiB

struct BillboardSquare {
  int64_t side = 0;
  int64_t left = 0;
  int64_t top = 0;
};

// The square of the pose, or nothing when z is below the nearest distance (or not a number),
// the size is not positive or the side is below one pixel. Inputs within the checked ranges.
std::optional<BillboardSquare> billboard_square(const RenderPose& pose, double focal_length);

// Throws std::runtime_error with the GPU road's message when the pose's coordinates, the focal
// length, the clip columns or the texture's size are out of range.
void check_billboard_inputs(const RenderPose& pose, const RenderSettings& settings,
                            const assets::TextureImage& texture);

}  // namespace zorvane::render
