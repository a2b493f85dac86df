// The composed frame as it stays on the GPU for upscaling, temporal anti-aliasing, motion blur and
// the effects chain. All fields zero when there is no valid composition.
#pragma once

#include <cstdint>

#include "render/scene/gpu_handles.h"

namespace zorvane::render {

struct GpuCompositeOutput {
  SDL_GPUDevice* device = nullptr;
  SDL_GPUTexture* texture = nullptr;  // RGBA8
  SDL_GPUBuffer* pixels = nullptr;    // composed pixel words, row-major
  SDL_GPUBuffer* surfaces = nullptr;  // one float4 per pixel
  uint32_t width = 0;
  uint32_t height = 0;
  SDL_GPUBuffer* geometry_depth = nullptr;  // one float per pixel; null without scene depth
  SDL_GPUBuffer* motion = nullptr;          // one float4 per pixel; null without scene motion

  bool operator==(const GpuCompositeOutput&) const = default;
};

}  // namespace zorvane::render
