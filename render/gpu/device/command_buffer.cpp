/*
 * Holds one SDL command buffer from acquisition until it is submitted or cancelled, with a null
 * commands_ meaning that nothing is left to cancel.
 */
#include "render/gpu/device/command_buffer.h"

#include "render/gpu/device/gpu_resource.h"

namespace zorvane::render {

OwnedCommandBuffer::OwnedCommandBuffer(SDL_GPUDevice* device)
    : commands_(SDL_AcquireGPUCommandBuffer(device)) {
  require(commands_ != nullptr);
}

OwnedCommandBuffer::~OwnedCommandBuffer() {
  if (commands_ != nullptr) SDL_CancelGPUCommandBuffer(commands_);
}

void OwnedCommandBuffer::submit() {
  SDL_GPUCommandBuffer* const commands = commands_;
  commands_ = nullptr;  // submitted or not, SDL has taken it
  require(SDL_SubmitGPUCommandBuffer(commands));
}

SDL_GPUFence* OwnedCommandBuffer::submit_with_fence() {
  SDL_GPUCommandBuffer* const commands = commands_;
  // Cleared before the call, so that when require throws, the destructor does not cancel a buffer
  // SDL has already consumed.
  commands_ = nullptr;
  SDL_GPUFence* fence = SDL_SubmitGPUCommandBufferAndAcquireFence(commands);
  require(fence != nullptr);
  return fence;
}

}  // namespace zorvane::render
