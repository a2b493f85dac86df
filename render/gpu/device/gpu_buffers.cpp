/*
 * Reuses a buffer while its recorded size is enough and replaces it when it is not. Replacement
 * does not copy the old contents, so whoever needs them has to write them again.
 */
#include "render/gpu/device/gpu_buffers.h"

#include "render/gpu/device/gpu_resource.h"

namespace zorvane::render {

void transfer(SDL_GPUDevice* device, SDL_GPUTransferBuffer*& buffer, uint32_t& capacity,
              uint32_t size, SDL_GPUTransferBufferUsage usage) {
  // Only the size is compared: a kept buffer has the usage it was created with, whatever `usage`
  // says now.
  if (buffer != nullptr && capacity >= size) return;
  if (buffer != nullptr) SDL_ReleaseGPUTransferBuffer(device, buffer);
  // Nulled before the creation that may throw, so no released pointer stays behind; the null also
  // makes the next call create a buffer despite the old capacity.
  buffer = nullptr;
  const SDL_GPUTransferBufferCreateInfo info{usage, size, 0};
  buffer = SDL_CreateGPUTransferBuffer(device, &info);
  require(buffer != nullptr);
  capacity = size;
}

void grow_buffer(SDL_GPUDevice* device, GpuBufferView& view, uint32_t size,
                 SDL_GPUBufferUsageFlags usage) {
  if (view.buffer != nullptr && view.bytes >= size) return;
  const SDL_GPUBufferCreateInfo info{usage, size, 0};
  SDL_GPUBuffer* grown = SDL_CreateGPUBuffer(device, &info);
  require(grown != nullptr);
  if (view.buffer != nullptr) SDL_ReleaseGPUBuffer(device, view.buffer);
  view = {grown, size};
}

void release_buffer(SDL_GPUDevice* device, GpuBufferView& view) {
  if (view.buffer != nullptr) SDL_ReleaseGPUBuffer(device, view.buffer);
  view = {};
}

void release_transfer(SDL_GPUDevice* device, SDL_GPUTransferBuffer*& buffer, uint32_t& capacity) {
  if (buffer != nullptr) SDL_ReleaseGPUTransferBuffer(device, buffer);
  buffer = nullptr;
  capacity = 0;
}

}  // namespace zorvane::render
