// What the post passes of this library share when they record: the 8 x 8 work groups that cover
// an image, and a compute pass that either begins or throws.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>

namespace zorvane::render {

struct ImageGroups {
  uint32_t x = 0;
  uint32_t y = 0;
};

// The 8 x 8 work groups over a width x height grid. Throws std::invalid_argument "dispatch of N
// work groups exceeds the device limit" when a side needs more than one dispatch dimension holds.
ImageGroups image_groups(uint64_t width, uint64_t height);

// Begins a compute pass (counted with the scene counters); throws std::runtime_error with SDL's
// error text when none begins.
SDL_GPUComputePass* begin_effect_pass(SDL_GPUCommandBuffer* commands,
                                      const SDL_GPUStorageTextureReadWriteBinding* textures,
                                      uint32_t texture_count,
                                      const SDL_GPUStorageBufferReadWriteBinding* buffers,
                                      uint32_t buffer_count);

}  // namespace zorvane::render
