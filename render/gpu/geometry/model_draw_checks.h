// The checks a model draw passes before anything is packed or recorded, and the pose tests the
// driver's steps share. Pure functions of the draw's arguments: tested without a device.
#pragma once

#include <array>
#include <cstdint>

#include "render/gpu/geometry/gpu_model.h"
#include "render/software/render_pose.h"

namespace zorvane::render {

inline constexpr uint32_t kModelFrameSideLimit = 32767;
inline constexpr uint32_t kModelRenderScaleLimit = 10;

// The raster a valid draw paints: its physical size and the physical pixels per logical pixel.
struct ModelDrawFrame {
  uint32_t width = 0;
  uint32_t height = 0;
  std::array<double, 2> ratio{};
  bool motion_planes = false;  // a previous pose, or planes asked for
};

// Throws std::runtime_error with the driver's message for an invalid call.
ModelDrawFrame check_model_draw(const GpuModelRequest& draw);

// Moves the pose's vanishing point by the jitter (physical pixels) over the ratio. Throws
// "Model jitter requires continuous subpixel projection" for jitter on another pose.
void apply_model_jitter(RenderPose& pose, const RenderSettings& settings,
                        std::array<float, 2> jitter, const std::array<double, 2>& ratio);

inline bool model_explodes(const RenderPose& pose) {
  return pose.explosion != 0;
}
// Drawn continuously with subpixel precision: what an explicit raster size and jitter need.
bool model_continuous_subpixel(const RenderPose& pose, const RenderSettings& settings);
// The colour warp runs: asked for and no colour forced.
inline bool model_warps(const RenderPose& pose) {
  return pose.colour_warp && !pose.force;
}
// Style 0-3: normal, repeated rows, sparse rows, both.
inline uint32_t model_style(const RenderPose& pose) {
  return pose.wobble_mode;
}

// A development switch of the driver, read where it is used: set when the variable exists.
bool model_switch_set(const char* variable);

}  // namespace zorvane::render
