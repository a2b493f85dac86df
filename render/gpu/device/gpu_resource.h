// Creating GPU objects that may take long (compute pipelines) and waiting for submitted work,
// both through responsive preparation.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "render/gpu/device/preparation.h"

namespace zorvane::render {

namespace preparation_trace {
// ZORVANE_TRACE_GPU, looked up on every call.
bool on();
void begin(const char* name);
void end(const char* name, std::chrono::steady_clock::time_point start);
// Sets the calling thread's SDL error to `message`.
void set_sdl_error(const std::array<char, 1024>& message);
}  // namespace preparation_trace

// Runs `work` (a callable returning a pointer or a bool, null or false with SDL's error set on
// failure) through responsive_prepare and returns its value. A failure on the worker is carried
// back and set again as the SDL error of the calling thread. With `name` and ZORVANE_TRACE_GPU,
// "gpu-prepare-resource: begin <name>" and "... end <name> ms=<whole ms>" frame the work.
template <typename Work>
auto prepare_gpu_resource(Work work, const char* name) -> decltype(work()) {
  using Value = decltype(work());
  const bool traced = name != nullptr && preparation_trace::on();
  const auto start = std::chrono::steady_clock::now();
  if (traced) preparation_trace::begin(name);
  PreparationResult<Value> result = responsive_prepare([&work] {
    PreparationResult<Value> prepared;
    SDL_ClearError();
    prepared.value = work();
    if (!prepared.value) take_sdl_failure(prepared.message);
    return prepared;
  });
  if (traced) preparation_trace::end(name, start);
  if (!result.value) preparation_trace::set_sdl_error(result.message);
  return result.value;
}

// SDL_CreateGPUComputePipeline through prepare_gpu_resource (named "compute"): the pipeline, or
// null with the SDL error set on the calling thread.
SDL_GPUComputePipeline* create_gpu_compute_pipeline(SDL_GPUDevice* device,
                                                    const SDL_GPUComputePipelineCreateInfo& info);

// SDL_WaitForGPUFences through prepare_gpu_resource (named "retirement-fences"): true when the
// wait succeeded, else false with the SDL error set on the calling thread.
bool wait_gpu_retirement(SDL_GPUDevice* device, bool wait_all, SDL_GPUFence* const* fences,
                         uint32_t count);

// Returns when `ok`, else throws std::runtime_error with SDL's error text.
void require(bool ok);

}  // namespace zorvane::render
