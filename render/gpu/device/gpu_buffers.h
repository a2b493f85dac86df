// GPU and transfer buffers that grow to the size a call needs and are never shrunk.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>

namespace zorvane::render {

// A GPU buffer with the number of bytes it holds, handed from one pass to the next.
struct GpuBufferView {
  SDL_GPUBuffer* buffer = nullptr;
  uint32_t bytes = 0;

  explicit operator bool() const { return buffer != nullptr; }
};

// Keeps `buffer` when its recorded `capacity` holds `size` bytes; otherwise releases it and
// creates a transfer buffer of exactly `size` bytes with `usage`. On failure throws
// std::runtime_error with SDL's error text, leaving `buffer` null and `capacity` unchanged.
void transfer(SDL_GPUDevice* device, SDL_GPUTransferBuffer*& buffer, uint32_t& capacity,
              uint32_t size, SDL_GPUTransferBufferUsage usage);

// Keeps `view` when it holds `size` bytes; otherwise creates a buffer of exactly `size` bytes
// with `usage` and only then releases the old one. On failure throws std::runtime_error with
// SDL's error text and `view` is unchanged.
void grow_buffer(SDL_GPUDevice* device, GpuBufferView& view, uint32_t size,
                 SDL_GPUBufferUsageFlags usage);

// Releases the buffer of `view` (when any) and empties it.
void release_buffer(SDL_GPUDevice* device, GpuBufferView& view);
// Releases a transfer buffer (when any), forgets it and zeroes its capacity.
void release_transfer(SDL_GPUDevice* device, SDL_GPUTransferBuffer*& buffer, uint32_t& capacity);

}  // namespace zorvane::render
