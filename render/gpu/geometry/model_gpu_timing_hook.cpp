/*
 * Keeps one hook per thread and hands it out by reference, so the caller's changes are what the
 * next call on that thread sees.
 */
#include "render/gpu/geometry/model_gpu_timing_hook.h"

namespace zorvane::render {

ModelGpuTimingHook& model_gpu_timing_hook() {
  thread_local ModelGpuTimingHook hook;
  return hook;
}

void call_model_gpu_timing_hook(SDL_GPUCommandBuffer* command_buffer) {
  const ModelGpuTimingHook& hook = model_gpu_timing_hook();
  if (hook.callback != nullptr) hook.callback(hook.context, hook.tag, command_buffer);
}

}  // namespace zorvane::render
