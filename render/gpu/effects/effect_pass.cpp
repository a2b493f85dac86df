/*
 * Sizes compute dispatches for image passes and opens the compute passes they are recorded in.
 * Both helpers report failure by throwing, so a caller can use the returned group counts or pass
 * handle without testing them first.
 */
#include "render/gpu/effects/effect_pass.h"

#include <stdexcept>
#include <string>

#include "render/gpu/device/gpu_limits.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/scene_counters.h"

namespace zorvane::render {

ImageGroups image_groups(uint64_t width, uint64_t height) {
  const uint64_t x = work_groups(width, 8);
  const uint64_t y = work_groups(height, 8);
  for (const uint64_t side : {x, y}) {
    // Tested on the 64-bit counts, before the casts below could drop high bits; a side exactly at
    // the limit is accepted.
    if (side > kMaxDispatchGroups) {
      throw std::invalid_argument("dispatch of " + std::to_string(side) +
                                  " work groups exceeds the device limit");
    }
  }
  return {static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
}

SDL_GPUComputePass* begin_effect_pass(SDL_GPUCommandBuffer* commands,
                                      const SDL_GPUStorageTextureReadWriteBinding* textures,
                                      uint32_t texture_count,
                                      const SDL_GPUStorageBufferReadWriteBinding* buffers,
                                      uint32_t buffer_count) {
  SDL_GPUComputePass* pass =
      scene_counters::begin_compute_pass(commands, textures, texture_count, buffers, buffer_count);
  require(pass != nullptr);
  return pass;
}

}  // namespace zorvane::render
