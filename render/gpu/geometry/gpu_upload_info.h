// The counters of one upload, as the model driver and the source pool report them: twelve
// 64-bit words whose meaning depends on the reporter (the comments give the model driver's; the
// pool fills streamed bytes, uploaded bytes, copies and its buffer bytes).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zorvane::render {

struct GpuUploadInfo {
  uint64_t input_bytes = 0;        // all stream bytes plus inline pose bytes (pool: streamed bytes)
  uint64_t uploaded_bytes = 0;     // bytes actually copied
  uint64_t copies_and_reused = 0;  // copies in the low half, reused streams in the high half
  uint64_t staging_bytes = 0;      // capacity of the batched-reuse shadow copy
  uint64_t prepared_bytes = 0;     // bytes taken from a prepared packet
  uint64_t prepared_streams = 0;   // streams taken from a prepared packet
  uint64_t pool_buffer_bytes = 0;  // pool: stream buffer capacities plus the staging buffer
  uint64_t reserved_7 = 0;
  uint64_t reserved_8 = 0;
  uint64_t inline_uniform_bytes = 0;  // 96 native, 496 continuous inline poses
  uint64_t inline_draws = 0;          // 1 when the poses went inline
  uint64_t inline_pose_bytes = 0;

  uint32_t copies() const { return static_cast<uint32_t>(copies_and_reused); }
  uint32_t reused() const { return static_cast<uint32_t>(copies_and_reused >> 32); }
  void set_copies(uint32_t copies, uint32_t reused) {
    copies_and_reused = (uint64_t{reused} << 32) | copies;
  }
};

static_assert(sizeof(GpuUploadInfo) == 96);
static_assert(offsetof(GpuUploadInfo, pool_buffer_bytes) == 48);
static_assert(offsetof(GpuUploadInfo, inline_uniform_bytes) == 72);

}  // namespace zorvane::render
