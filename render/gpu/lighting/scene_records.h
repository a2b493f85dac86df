// The frame's ray scene on the GPU: the CPU scene's packed node and triangle records
// (Scene::pack_gpu) in two storage buffers, staged through one upload buffer. The fog and the
// portable shadows upload their scenes through it.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>
#include <vector>

#include "render/gpu/device/gpu_buffers.h"
#include "render/gpu/device/gpu_limits.h"
#include "render/shadows/scene.h"

namespace zorvane::render {

// The longest node or triangle list one storage binding holds (48 bytes a record).
inline constexpr uint64_t kMaxSceneRecords =
    kMaxStorageBindingBytes / sizeof(shadows::Scene::GpuNode);
static_assert(sizeof(shadows::Scene::GpuNode) == sizeof(shadows::Scene::GpuTriangle));

class GpuSceneRecords {
 public:
  // The packed lists (pack_gpu fills them; their storage is kept from frame to frame).
  std::vector<shadows::Scene::GpuNode> nodes;
  std::vector<shadows::Scene::GpuTriangle> triangles;

  // Grows both storage buffers to the lists and copies the lists into the upload buffer. An
  // empty list is staged as one zero record, so that no buffer is empty. Each list must hold
  // at most kMaxSceneRecords (checked by the caller, with its own message). Throws
  // std::runtime_error with SDL's error text.
  void stage(SDL_GPUDevice* device);
  // Records the copy of the staged lists into the storage buffers.
  void record_upload(SDL_GPUCommandBuffer* commands) const;
  void release(SDL_GPUDevice* device);

  SDL_GPUBuffer* node_buffer() const { return node_buffer_.buffer; }
  SDL_GPUBuffer* triangle_buffer() const { return triangle_buffer_.buffer; }
  // Bytes of the staged lists.
  uint32_t node_bytes() const { return node_bytes_; }
  uint32_t triangle_bytes() const { return triangle_bytes_; }

 private:
  GpuBufferView node_buffer_;
  GpuBufferView triangle_buffer_;
  SDL_GPUTransferBuffer* upload_ = nullptr;
  uint32_t upload_capacity_ = 0;
  uint32_t node_bytes_ = 0;
  uint32_t triangle_bytes_ = 0;
};

}  // namespace zorvane::render
