// A command buffer a pass acquires and submits itself: unless submitted, it is cancelled when
// it goes, so a failure half-way through a recording never submits a half-made frame.
#pragma once

#include <SDL3/SDL_gpu.h>

namespace zorvane::render {

class OwnedCommandBuffer {
 public:
  // Throws std::runtime_error with SDL's error text when none can be acquired.
  explicit OwnedCommandBuffer(SDL_GPUDevice* device);
  ~OwnedCommandBuffer();
  OwnedCommandBuffer(const OwnedCommandBuffer&) = delete;
  OwnedCommandBuffer& operator=(const OwnedCommandBuffer&) = delete;

  SDL_GPUCommandBuffer* get() const { return commands_; }
  // Submits; throws std::runtime_error with SDL's error text on failure.
  void submit();
  // Submits and returns the fence of the work (the caller releases it); throws on failure.
  SDL_GPUFence* submit_with_fence();

 private:
  SDL_GPUCommandBuffer* commands_ = nullptr;
};

}  // namespace zorvane::render
