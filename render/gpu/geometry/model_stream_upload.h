// The upload step of a model draw: its eighteen streams copied through one staging buffer into
// one storage buffer each, in one copy pass on the draw's command buffer, except the streams a
// prepared packet supplies and, inside an upload batch, those unchanged since the draw before.
// The model driver owns one and binds buffer(stream) in its compute stages; the buffers stay
// valid until its next upload.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>

#include "diagnostics/environment.h"
#include "render/gpu/geometry/model_stream_plan.h"

namespace zorvane::render {

// "model-upload: input=... uploaded=... copies=... reused=..." after every upload.
inline diagnostics::EnvironmentSwitch kTraceModelUploads{"ZORVANE_TRACE_MODEL_UPLOADS"};

class ModelStreamUpload {
 public:
  ModelStreamUpload() = default;
  ~ModelStreamUpload();
  ModelStreamUpload(const ModelStreamUpload&) = delete;
  ModelStreamUpload& operator=(const ModelStreamUpload&) = delete;

  // Uploads `draw`, taking what it can from `packet` (may be null). Throws "GPU model upload
  // exceeds budget" or SDL's error text; the caller then calls invalidate().
  void upload(SDL_GPUDevice* device, SDL_GPUCommandBuffer* command_buffer,
              const ModelUploadDraw& draw, const GpuPreparedModelSource* packet,
              const ModelUploadSources& sources);

  // This object's own buffer of `stream`, grown to exactly `bytes` (at least 4) when smaller,
  // for a draw that writes the stream itself (a billboard's texture); the next draw compares
  // nothing. Throws SDL's error text.
  SDL_GPUBuffer* reserve(SDL_GPUDevice* device, ModelStream stream, uint32_t bytes);
  // The buffer bound for `stream`: the packet's or this object's own (null before an upload).
  SDL_GPUBuffer* buffer(ModelStream stream) const;
  // The counters of the last upload, word 3 the shadow copy's capacity.
  GpuUploadInfo upload_info() const;
  const ModelUploadPlan& last_plan() const { return plan_; }

  void begin_upload_batch() { batch_ = true; }
  void end_upload_batch() { batch_ = false; }
  // A failed draw or a billboard texture upload: the next draw compares nothing.
  void invalidate() { history_.valid = false; }
  // Releases every buffer and the shadow copy; the batch flag and the counters stay.
  void release();

 private:
  SDL_GPUDevice* device_ = nullptr;
  ModelStreamArray<SDL_GPUBuffer*> buffers_{};
  ModelStreamArray<uint32_t> capacities_{};
  ModelStreamArray<SDL_GPUBuffer*> bound_{};
  SDL_GPUTransferBuffer* staging_ = nullptr;
  uint32_t staging_capacity_ = 0;
  ModelUploadHistory history_;
  ModelUploadPlan plan_;
  GpuUploadInfo info_;
  bool batch_ = false;
};

}  // namespace zorvane::render
