// Running the GPU ray geometry's passes in the tests: input buffers made from CPU vectors, one
// command buffer per call, and the written buffer read back.
#pragma once

#include <SDL3/SDL_gpu.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "render/gpu/lighting/gpu_ray_geometry.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render::testing {

// The test process's pass object (its pipelines are compiled once).
GpuRayGeometry& shared_ray_geometry();

// A storage buffer holding `values` (at least one word, so that no buffer is empty).
template <typename Value>
std::unique_ptr<zorvane::testing::TestGpuBuffer> input_buffer(SDL_GPUDevice* device,
                                                              std::span<const Value> values) {
  const auto bytes = static_cast<uint32_t>(values.size_bytes() == 0 ? 16 : values.size_bytes());
  auto buffer = std::make_unique<zorvane::testing::TestGpuBuffer>(
      device, SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, bytes);
  std::vector<uint8_t> data(bytes);
  if (!values.empty()) std::memcpy(data.data(), values.data(), values.size_bytes());
  zorvane::testing::upload_to_gpu(device, buffer->get(), data);
  return buffer;
}

// Records `record` (returning the buffer it wrote, or null) into a fresh command buffer and
// submits it, waiting for the work; a null result cancels the command buffer.
SDL_GPUBuffer* run_recorded(SDL_GPUDevice* device,
                            const std::function<SDL_GPUBuffer*(SDL_GPUCommandBuffer*)>& record);

}  // namespace zorvane::render::testing
