// One stereo frame's requests to the immutable model source pool. After the eyes' shared CPU
// sources are prepared, every pair of model records that can read the same GPU copy (a shared
// tree, projection, faces and ray topology, or a sprite's billboard texture) becomes one request;
// the pool stages each distinct source once and both records point at the request's packet, so
// the left eye's command buffer uploads it once for both eyes. The recording lives for one frame:
// its destructor unhooks the records and ends the pool's recording.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "render/gpu/geometry/gpu_model_source_pool.h"
#include "render/scene/draw_records.h"

namespace zorvane::render {

// The pool budget of a stereo frame, 8 MiB: the most the pool takes, and the same figure as the
// eyes' CPU-prepared sources.
inline constexpr uint32_t kStereoSourcePoolBudget = kSourcePoolBudgetLimit;

class StereoModelSourceRecording {
 public:
  // Clears `prepared_source` in every model record of both lists and drops the pool's previous
  // packets, then requests the frame's shareable sources. Creates `owner` when there is something
  // to request. A pool that cannot prepare them is no error: the records stay unprepared and both
  // eyes prepare their own sources. The lists must outlive the recording.
  StereoModelSourceRecording(std::unique_ptr<GpuModelSourcePool>& owner, void* device,
                             std::span<GpuDrawRecord> left, std::span<GpuDrawRecord> right);
  // Clears `prepared_source` in every record it set and ends the pool's recording.
  ~StereoModelSourceRecording();
  StereoModelSourceRecording(const StereoModelSourceRecording&) = delete;
  StereoModelSourceRecording& operator=(const StereoModelSourceRecording&) = delete;

  // The pool holding this frame's packets; null when nothing was prepared.
  GpuModelSourcePool* pool() const { return pool_; }
  // The records given a packet, two per request (left, right), in request order.
  std::span<GpuModelDraw* const> draws() const { return draws_; }

 private:
  GpuModelSourcePool* pool_ = nullptr;
  std::vector<GpuModelDraw*> draws_;
};

}  // namespace zorvane::render
