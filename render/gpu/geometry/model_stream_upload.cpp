/*
 * Each draw passes through fixed steps: storage buffers are sized, a plan decides which streams
 * need copying, those streams are packed end to end into staging memory, and a copy pass spreads
 * them out again. The plan compares the draw with the history left by the previous one, so
 * whatever replaces or rewrites a buffer has to clear history_.valid. Buffers the object owns are
 * kept apart from the bound ones, because a packet's buffer may stand in for a stream and must not
 * be released here.
 */
#include "render/gpu/geometry/model_stream_upload.h"

#include <algorithm>
#include <string>

#include "diagnostics/trace.h"
#include "render/gpu/device/gpu_buffers.h"
#include "render/gpu/device/gpu_resource.h"
#include "render/gpu/device/scene_counters.h"

namespace zorvane::render {

ModelStreamUpload::~ModelStreamUpload() {
  release();
}

void ModelStreamUpload::release() {
  // Without a device nothing is released, so the destructor can run after an explicit release()
  // without harm.
  if (device_ != nullptr) {
    for (size_t stream = 0; stream < kModelStreamCount; ++stream) {
      if (buffers_[stream] != nullptr) SDL_ReleaseGPUBuffer(device_, buffers_[stream]);
    }
    release_transfer(device_, staging_, staging_capacity_);
  }
  buffers_ = {};
  capacities_ = {};
  bound_ = {};
  history_ = {};
  device_ = nullptr;
}

SDL_GPUBuffer* ModelStreamUpload::reserve(SDL_GPUDevice* device, ModelStream stream,
                                          uint32_t bytes) {
  // The buffers belong to the device that made them, so they are released through the old one
  // before the new one is stored.
  if (device != device_) {
    release();
    device_ = device;
  }
  const auto index = static_cast<size_t>(stream);
  // A request for 0 bytes still gets the minimum size, so an empty stream has a buffer to bind.
  const uint32_t needed = std::max(bytes, kModelMinimumStreamBytes);
  if (buffers_[index] == nullptr || capacities_[index] < needed) {
    const SDL_GPUBufferCreateInfo info{SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, needed, 0};
    // The new buffer is made before the old one goes: if creation fails, the old buffer and its
    // recorded capacity still match.
    SDL_GPUBuffer* created = SDL_CreateGPUBuffer(device, &info);
    require(created != nullptr);
    if (buffers_[index] != nullptr) SDL_ReleaseGPUBuffer(device, buffers_[index]);
    buffers_[index] = created;
    capacities_[index] = needed;
  }
  bound_[index] = buffers_[index];
  // The caller is about to write contents the shadow copy knows nothing of, so the next plan must
  // not treat any stream as unchanged.
  history_.valid = false;
  return buffers_[index];
}

SDL_GPUBuffer* ModelStreamUpload::buffer(ModelStream stream) const {
  return bound_[static_cast<size_t>(stream)];
}

GpuUploadInfo ModelStreamUpload::upload_info() const {
  GpuUploadInfo info = info_;
  // This reports the memory the shadow copy holds, not the bytes in use, so it can stay high after
  // a large draw.
  info.staging_bytes = history_.shadow.capacity();
  return info;
}

void ModelStreamUpload::upload(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
                               const ModelUploadDraw& draw, const GpuPreparedModelSource* packet,
                               const ModelUploadSources& sources) {
  if (device != device_) {
    release();
    device_ = device;
  }
  // This runs before any buffer is grown, so a throw here leaves the streams' buffers as they
  // were.
  model_upload_total(draw.sizes);
  const ModelStreamArray<SDL_GPUBuffer*> prepared =
      prepared_stream_buffers(packet, device, sources, draw.sizes);
  ModelStreamArray<bool> replaced{};
  for (size_t stream = 0; stream < kModelStreamCount; ++stream) {
    replaced[stream] = prepared[stream] != nullptr;
    if (replaced[stream]) continue;
    // Inline poses need no storage buffer, so none is created or grown; the bound entry is then
    // whatever this object already had, possibly null.
    if (stream == static_cast<size_t>(ModelStream::kPoses) && draw.inline_poses) continue;
    const uint32_t needed = std::max(draw.sizes[stream], kModelMinimumStreamBytes);
    if (buffers_[stream] != nullptr && capacities_[stream] >= needed) continue;
    const SDL_GPUBufferCreateInfo info{SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, needed, 0};
    SDL_GPUBuffer* created = SDL_CreateGPUBuffer(device, &info);
    require(created != nullptr);
    if (buffers_[stream] != nullptr) SDL_ReleaseGPUBuffer(device, buffers_[stream]);
    buffers_[stream] = created;
    capacities_[stream] = needed;
    // A fresh buffer holds none of the earlier data, so one grown stream makes the whole history
    // unusable, not just its own entry.
    history_.valid = false;
  }
  for (size_t stream = 0; stream < kModelStreamCount; ++stream) {
    bound_[stream] = replaced[stream] ? prepared[stream] : buffers_[stream];
  }

  // The plan has to follow the growth loop, since that loop may have cleared the history it reads.
  plan_ = plan_model_upload(draw, replaced, history_, batch_);
  const uint64_t uploaded = plan_.info.uploaded_bytes;
  if (uploaded != 0) {
    // Below the 256 MiB budget, so the byte counts fit in 32 bits.
    transfer(device, staging_, staging_capacity_, static_cast<uint32_t>(uploaded),
             SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD);
    // Mapping with cycling on lets SDL hand out other memory when earlier commands still read the
    // staging buffer, so their data is not overwritten.
    auto* mapped = static_cast<uint8_t*>(SDL_MapGPUTransferBuffer(device, staging_, true));
    require(mapped != nullptr);
    uint32_t offset = 0;
    // Copied streams lie end to end without gaps. If three streams have 12, 8 and 20 bytes and the
    // second is not copied, the first sits at offset 0 and the third at 12.
    for (size_t stream = 0; stream < kModelStreamCount; ++stream) {
      if (plan_.actions[stream] != StreamAction::kCopy) continue;
      copy_model_stream(draw, stream, mapped + offset);
      offset += draw.sizes[stream];
    }
    SDL_UnmapGPUTransferBuffer(device, staging_);
    SDL_GPUCopyPass* copy = SDL_BeginGPUCopyPass(command_buffer);
    require(copy != nullptr);
    // This second walk must visit the same streams in the same order as the packing loop, or the
    // offsets would point at another stream's bytes.
    offset = 0;
    for (size_t stream = 0; stream < kModelStreamCount; ++stream) {
      if (plan_.actions[stream] != StreamAction::kCopy) continue;
      scene_counters::upload_buffer(copy, {staging_, offset},
                                    {buffers_[stream], 0, draw.sizes[stream]}, true);
      offset += draw.sizes[stream];
    }
    SDL_EndGPUCopyPass(copy);
  }
  // The history is updated only once the copies are recorded. A throw before this point leaves it
  // describing an older draw, which is why the caller has to invalidate it.
  remember_model_upload(draw, plan_, batch_, history_);
  info_ = plan_.info;
  if (kTraceModelUploads.on()) {
    diagnostics::line("model-upload", {{"input", std::to_string(info_.input_bytes)},
                                       {"uploaded", std::to_string(info_.uploaded_bytes)},
                                       {"copies", std::to_string(info_.copies())},
                                       {"reused", std::to_string(info_.reused())}});
  }
}

}  // namespace zorvane::render
