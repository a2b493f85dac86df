// The per-frame inputs a temporal upscaler takes, built by GpuTemporalInputs::enqueue from the
// composed frame's camera depth and motion. All zero means failure.
#pragma once

#include <cstdint>

#include "render/scene/gpu_handles.h"

namespace zorvane::render {

struct GpuTemporalTextures {
  SDL_GPUDevice* device = nullptr;
  SDL_GPUTexture* depth = nullptr;     // R32 float: projected depth 0..1, 1 where no surface
  SDL_GPUTexture* motion = nullptr;    // R32G32 float: pixel offset to the previous frame
  SDL_GPUTexture* exposure = nullptr;  // R32 float, 1 x 1: 1.0
  uint32_t width = 0;
  uint32_t height = 0;

  bool operator==(const GpuTemporalTextures&) const = default;
};

// The motion of a pixel without valid motion, in both components.
inline constexpr float kInvalidTemporalMotion = -3.4028235e38f;

}  // namespace zorvane::render
