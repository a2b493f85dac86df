// One compute pass over storage buffers only, as most geometry stages record it: the uniform
// block pushed as slot 0, the written buffers bound read-write in the shader's order, the read
// ones read-only in its order, one dispatch row of work groups.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/scene_counters.h"
#include "render/gpu/geometry/storage_binding.h"

namespace zorvane::render {

// Throws std::runtime_error with SDL's error text when the pass cannot begin. Written buffers
// are cycled.
inline void record_buffer_pass(SDL_GPUCommandBuffer* commands, SDL_GPUComputePipeline* pipeline,
                               std::initializer_list<SDL_GPUBuffer*> read,
                               std::initializer_list<SDL_GPUBuffer*> written, const void* uniforms,
                               uint32_t uniform_bytes, uint32_t groups) {
  std::vector<SDL_GPUStorageBufferReadWriteBinding> bindings;
  for (SDL_GPUBuffer* buffer : written) bindings.push_back(written_buffer(buffer, true));
  SDL_PushGPUComputeUniformData(commands, 0, uniforms, uniform_bytes);
  SDL_GPUComputePass* compute = scene_counters::begin_compute_pass(
      commands, nullptr, 0, bindings.data(), static_cast<uint32_t>(bindings.size()));
  require(compute != nullptr);
  SDL_BindGPUComputePipeline(compute, pipeline);
  const std::vector<SDL_GPUBuffer*> inputs(read);
  SDL_BindGPUComputeStorageBuffers(compute, 0, inputs.data(), static_cast<uint32_t>(inputs.size()));
  SDL_DispatchGPUCompute(compute, groups, 1, 1);
  SDL_EndGPUComputePass(compute);
}

}  // namespace zorvane::render
