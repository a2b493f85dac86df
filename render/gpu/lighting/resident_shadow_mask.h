// A shadow mask a GPU shadow pass left on its device for the frame's composition, which reads it
// in the same frame.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>

namespace zorvane::render {

// `buffer` holds width x height u32 values, row-major: 0 unshadowed to 160 every light sample
// blocked. All zero when no mask exists.
struct ResidentShadowMask {
  SDL_GPUDevice* device = nullptr;
  SDL_GPUBuffer* buffer = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t reserved = 0;

  bool operator==(const ResidentShadowMask&) const = default;
};

}  // namespace zorvane::render
