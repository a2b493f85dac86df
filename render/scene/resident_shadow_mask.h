// A shadow mask left on the GPU by a shadow pass, for the composition of the same frame: one u32
// per pixel, row-major, 0 unshadowed to 160 fully shadowed. All zero until a pass succeeds.
#pragma once

#include <cstdint>

#include "render/scene/gpu_handles.h"

namespace zorvane::render {

struct ResidentShadowMask {
  SDL_GPUDevice* device = nullptr;
  SDL_GPUBuffer* buffer = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t reserved = 0;

  bool operator==(const ResidentShadowMask&) const = default;
};

}  // namespace zorvane::render
