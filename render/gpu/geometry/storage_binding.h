// The read-write storage binding of one buffer, with SDL's padding fields zeroed.
#pragma once

#include <SDL3/SDL_gpu.h>

namespace zorvane::render {

inline SDL_GPUStorageBufferReadWriteBinding written_buffer(SDL_GPUBuffer* buffer, bool cycle) {
  SDL_GPUStorageBufferReadWriteBinding binding{};
  binding.buffer = buffer;
  binding.cycle = cycle;
  return binding;
}

}  // namespace zorvane::render
