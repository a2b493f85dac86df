// The GPU scene's hook into model draws: a thread-local record the scene sets around each model
// draw so that the driver can place timestamps between its stages (after the painter order,
// after clipping) and copy the draw's batch and index into its host cost record.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>

namespace zorvane::render {

struct ModelGpuTimingHook {
  void* context = nullptr;
  uint32_t tag = 0;
  void (*callback)(void* context, uint32_t tag, SDL_GPUCommandBuffer* command_buffer) = nullptr;
  uint64_t batch = 0;
  uint32_t index = 0;
};

// The calling thread's hook; the scene saves and restores it around a draw.
ModelGpuTimingHook& model_gpu_timing_hook();

// Calls the thread's callback, when one is set.
void call_model_gpu_timing_hook(SDL_GPUCommandBuffer* command_buffer);

}  // namespace zorvane::render
