// What a pass tracing rays through the frame's uploaded scene holds on its device, and the steps
// such passes (the fog and the portable shadows) record alike: the dispatch over a frame and the
// read-back of its output.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>

#include "render/gpu/device/gpu_buffers.h"
#include "render/gpu/lighting/scene_records.h"
#include "render/gpu/lighting/submission_fence.h"

namespace zorvane::render {

struct ScenePassObjects {
  SDL_GPUComputePipeline* pipeline = nullptr;
  GpuSceneRecords scene;
  GpuBufferView output;
  SDL_GPUTransferBuffer* download = nullptr;
  uint32_t download_capacity = 0;
  SubmissionFence fence;

  // Waits for the last submission and releases everything.
  void release(SDL_GPUDevice* device);
  // Pushes `block` as uniform slot 0 and records one compute pass of 8 x 8 groups over a
  // width x height frame, writing the output and reading `nodes` and `triangles`.
  void record_dispatch(SDL_GPUCommandBuffer* commands, const void* block, uint32_t block_bytes,
                       SDL_GPUBuffer* nodes, SDL_GPUBuffer* triangles, uint32_t width,
                       uint32_t height) const;
  // Records the copy of the output's first `bytes` into the download buffer, grown to hold them.
  void record_download(SDL_GPUDevice* device, SDL_GPUCommandBuffer* commands, uint32_t bytes);
  // The downloaded bytes, mapped after the fence; unmap_download when done.
  const void* map_download(SDL_GPUDevice* device);
  void unmap_download(SDL_GPUDevice* device);
};

}  // namespace zorvane::render
