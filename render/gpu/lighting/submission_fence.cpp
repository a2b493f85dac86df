#include "render/gpu/lighting/submission_fence.h"

#include "render/gpu/device/gpu_resource.h"

namespace zorvane::render {

void SubmissionFence::finish(SDL_GPUDevice* device) {
  if (fence_ == nullptr) return;
  require(wait_gpu_retirement(device, true, &fence_, 1));
  SDL_ReleaseGPUFence(device, fence_);
  fence_ = nullptr;
}

void SubmissionFence::release(SDL_GPUDevice* device) noexcept {
  if (fence_ == nullptr) return;
  // A failed wait leaves nothing better to do than to let the device keep the work alive.
  SDL_WaitForGPUFences(device, true, &fence_, 1);
  SDL_ReleaseGPUFence(device, fence_);
  fence_ = nullptr;
}

}  // namespace zorvane::render
