/*
 * Carries the scene's node and triangle lists to two GPU storage buffers through one shared upload
 * buffer. Staging sizes the buffers and fills the upload memory; recording then copies from it
 * with the handles and byte counts staging left, so it must come second. Triangles start right
 * after the nodes, and both steps use node_bytes_ as that boundary.
 */
#include "render/gpu/lighting/scene_records.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "render/gpu/device/gpu_resource.h"

namespace zorvane::render {

namespace {

// This size measures the triangle list as well, so the sizes are right only while both record
// types are equally large.
constexpr uint32_t kRecordBytes = sizeof(shadows::Scene::GpuNode);

// Bytes a list is staged with: an empty one as one zero record.
uint32_t staged_bytes(size_t count) {
  // A count of 0 becomes one record, so neither buffer is sized at zero bytes.
  return static_cast<uint32_t>(std::max<size_t>(count, 1) * kRecordBytes);
}

// Copies `records` to `target`, or one zero record when there are none.
template <typename Record>
void stage_list(std::span<const Record> records, uint8_t* target) {
  if (records.empty()) {
    std::memset(target, 0, kRecordBytes);
  } else {
    std::memcpy(target, records.data(), records.size_bytes());
  }
}

}  // namespace

void GpuSceneRecords::stage(SDL_GPUDevice* device) {
  node_bytes_ = staged_bytes(nodes.size());
  triangle_bytes_ = staged_bytes(triangles.size());
  grow_buffer(device, node_buffer_, node_bytes_, SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ);
  grow_buffer(device, triangle_buffer_, triangle_bytes_, SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ);
  transfer(device, upload_, upload_capacity_, node_bytes_ + triangle_bytes_,
           SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD);
  // Cycling lets SDL supply fresh memory if an earlier submission still uses the buffer. Losing
  // the old contents is harmless, as both lists are written again in full.
  auto* mapped = static_cast<uint8_t*>(SDL_MapGPUTransferBuffer(device, upload_, true));
  require(mapped != nullptr);
  stage_list<shadows::Scene::GpuNode>(nodes, mapped);
  stage_list<shadows::Scene::GpuTriangle>(triangles, mapped + node_bytes_);
  SDL_UnmapGPUTransferBuffer(device, upload_);
}

void GpuSceneRecords::record_upload(SDL_GPUCommandBuffer* commands) const {
  SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(commands);
  require(copy != nullptr);
  const SDL_GPUTransferBufferLocation node_source{upload_, 0};
  const SDL_GPUBufferRegion node_target{node_buffer_.buffer, 0, node_bytes_};
  SDL_UploadToGPUBuffer(copy, &node_source, &node_target, false);
  // With no nodes this offset is one record, the zero record staged in their place.
  const SDL_GPUTransferBufferLocation triangle_source{upload_, node_bytes_};
  const SDL_GPUBufferRegion triangle_target{triangle_buffer_.buffer, 0, triangle_bytes_};
  SDL_UploadToGPUBuffer(copy, &triangle_source, &triangle_target, false);
  SDL_EndGPUCopyPass(copy);
}

void GpuSceneRecords::release(SDL_GPUDevice* device) {
  release_buffer(device, node_buffer_);
  release_buffer(device, triangle_buffer_);
  release_transfer(device, upload_, upload_capacity_);
  // With the sizes cleared and the buffers gone, staging has to run again before another upload is
  // recorded.
  node_bytes_ = 0;
  triangle_bytes_ = 0;
}

}  // namespace zorvane::render
