// The square a whole-object billboard covers, in logical pixels, as the software renderer
// places it (render/software/sprite_square.h:sprite_model_square, which draw_sprite_model
// draws), the checks the GPU road makes before it draws one, and the per-pixel motion of a
// billboard from its square one frame earlier.
#pragma once

#include <cstdint>
#include <optional>

#include "assets/shape.h"
#include "render/gpu/packing/derived_sources.h"
#include "render/software/render_pose.h"
#include "render/software/sprite_square.h"

namespace zorvane::render {

inline constexpr double kBillboardNearest = kSpriteModelNearest;
inline constexpr int64_t kBillboardLargestSide = kSpriteModelLargestSide;
inline constexpr double kBillboardCoordinateLimit = 1'000'000.0;
inline constexpr double kBillboardFocalLimit = 4096.0;
inline constexpr uint64_t kBillboardTexelLimit = 268'435'456;  // 256 MiB

using BillboardSquare = SpriteModelSquare;

// The square of the pose, or nothing when z is below the nearest distance (or not a number),
// the size is not positive or the side is below one pixel. Inputs within the checked ranges.
std::optional<BillboardSquare> billboard_square(const RenderPose& pose, double focal_length);

// Throws std::runtime_error with the GPU road's message when the pose's coordinates, the focal
// length, the clip columns or the texture's size are out of range.
void check_billboard_inputs(const RenderPose& pose, const RenderSettings& settings,
                            const assets::TextureImage& texture);

// The per-pixel motion of a billboard drawn at `pose` that showed `previous` one frame before,
// over an output of `width` x `height` physical pixels that are `ratio` times the logical ones:
// each pixel moves to the same place of the previous square. Nothing unless the previous pose is
// a billboard of the same texture and both squares are drawn from coordinates in range.
std::optional<MotionSurfaceSettings> billboard_motion_settings(
    const assets::Shape& shape, const RenderPose& pose, const RenderPose& previous,
    const RenderSettings& settings, uint32_t width, uint32_t height,
    const std::array<double, 2>& ratio, const std::array<float, 2>& jitter);

}  // namespace zorvane::render
