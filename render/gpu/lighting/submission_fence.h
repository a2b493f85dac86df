// The fence of a pass's last submission. Every call of the pass waits for it before it rewrites
// or reads the pass's buffers, so at most one submission of the pass is outstanding.
#pragma once

#include <SDL3/SDL_gpu.h>

namespace zorvane::render {

class SubmissionFence {
 public:
  bool held() const { return fence_ != nullptr; }
  // Keeps the fence of a new submission; the previous one must have been finished.
  void hold(SDL_GPUFence* fence) { fence_ = fence; }
  // Waits for the held fence (through responsive preparation) and releases it; nothing when
  // none is held. Throws std::runtime_error with SDL's error text when the wait fails, keeping
  // the fence for the next try.
  void finish(SDL_GPUDevice* device);
  // The release road: waits as far as the device lets it and releases the fence.
  void release(SDL_GPUDevice* device) noexcept;

 private:
  SDL_GPUFence* fence_ = nullptr;
};

}  // namespace zorvane::render
