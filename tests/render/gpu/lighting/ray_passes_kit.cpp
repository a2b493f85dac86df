/*
 * Lends the tests one pass object, built on first use, and runs recorded GPU work synchronously:
 * the recorder fills a fresh command buffer, which is submitted and waited for before the written
 * buffer is handed back.
 */
#include "tests/render/gpu/lighting/ray_passes_kit.h"

namespace zorvane::render::testing {

GpuRayGeometry& shared_ray_geometry() {
  static GpuRayGeometry geometry;
  return geometry;
}

SDL_GPUBuffer* run_recorded(SDL_GPUDevice* device,
                            const std::function<SDL_GPUBuffer*(SDL_GPUCommandBuffer*)>& record) {
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device);
  EXPECT_NE(commands, nullptr) << SDL_GetError();
  if (commands == nullptr) return nullptr;
  SDL_GPUBuffer* written = record(commands);
  // A null result ends the command buffer by cancelling it, so nothing recorded so far reaches the
  // GPU.
  if (written == nullptr) {
    SDL_CancelGPUCommandBuffer(commands);
    return nullptr;
  }
  SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(commands);
  EXPECT_NE(fence, nullptr) << SDL_GetError();
  if (fence != nullptr) {
    EXPECT_TRUE(SDL_WaitForGPUFences(device, true, &fence, 1)) << SDL_GetError();
    SDL_ReleaseGPUFence(device, fence);
  }
  return written;
}

}  // namespace zorvane::render::testing
