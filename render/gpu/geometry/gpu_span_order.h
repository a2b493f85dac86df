// The painter order a span or MSAA stage walks: the ordered-face buffer and the per-tree results
// buffer of a GpuBsp walk, the first slot of the tree's faces, their count and the tree's index.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>

namespace zorvane::render {

struct GpuSpanOrder {
  SDL_GPUBuffer* ordered = nullptr;
  SDL_GPUBuffer* results = nullptr;
  uint32_t first = 0;
  uint32_t count = 0;  // 1..65,536
  uint32_t tree = 0;
};

}  // namespace zorvane::render
