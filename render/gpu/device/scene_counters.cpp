/*
 * Collects running totals of GPU work and turns them into one printed line per frame and, later, a
 * percentile summary per counter. Frame-building code adds through free functions that forward to
 * one process-wide table. Ending a frame drains the totals and may store them, and the summary
 * sorts what was stored. The two SDL wrappers count their work first and then pass the call on
 * unchanged.
 */
#include "render/gpu/device/scene_counters.h"
#include "diagnostics/environment.h"

#include <algorithm>
#include <cstdlib>

namespace zorvane::render::scene_counters {

void SceneCounterTable::end_frame(std::ostream& stream, uint64_t frame, bool record) {
  if (!enabled_) return;
  FrameRecord values{};
  for (size_t i = 0; i < kCounterCount; ++i) {
    // Reading and zeroing in one atomic step means an add from another thread counts in this frame
    // or the next; a separate load and store could lose it.
    values[i] = totals_[i].exchange(0, std::memory_order_relaxed);
  }
  stream << "scene-counters frame=" << frame;
  for (size_t i = 0; i < kCounterCount; ++i) stream << ' ' << counter_names[i] << '=' << values[i];
  stream << '\n';
  // Unlike the totals, this vector has no lock or atomics, so ending a frame and printing the
  // summary must not overlap.
  if (record) measured_frames_.push_back(values);
}

void SceneCounterTable::print_summary(std::ostream& stream) const {
  if (!enabled_ || measured_frames_.empty()) return;
  const size_t n = measured_frames_.size();
  std::vector<uint64_t> column(n);
  for (size_t i = 0; i < kCounterCount; ++i) {
    for (size_t frame = 0; frame < n; ++frame) column[frame] = measured_frames_[frame][i];
    std::sort(column.begin(), column.end());
    // The index is rounded down: with n = 10, the median is column[4] (450 / 100), p95 and p99 are
    // both column[8] (855 / 100 and 891 / 100) and max is column[9]. With n = 1 all four are
    // column[0].
    stream << "scene-counters-distribution " << counter_names[i]
           << " median=" << column[(n - 1) * 50 / 100] << " p95=" << column[(n - 1) * 95 / 100]
           << " p99=" << column[(n - 1) * 99 / 100] << " max=" << column[n - 1] << " frames=" << n
           << '\n';
  }
}

SceneCounterTable& process_counters() {
  static SceneCounterTable counters(diagnostics::environment_switch("ZORVANE_TRACE_SCENE_COST"));
  return counters;
}

void end_frame(std::ostream& stream, uint64_t frame, bool record) {
  process_counters().end_frame(stream, frame, record);
}

void print_summary(std::ostream& stream) {
  process_counters().print_summary(stream);
}

SDL_GPUComputePass* begin_compute_pass(SDL_GPUCommandBuffer* commands,
                                       const SDL_GPUStorageTextureReadWriteBinding* textures,
                                       uint32_t texture_count,
                                       const SDL_GPUStorageBufferReadWriteBinding* buffers,
                                       uint32_t buffer_count) {
  add(Counter::kComputePasses, 1);
  return SDL_BeginGPUComputePass(commands, textures, texture_count, buffers, buffer_count);
}

void upload_buffer(SDL_GPUCopyPass* copy, const SDL_GPUTransferBufferLocation& source,
                   const SDL_GPUBufferRegion& destination, bool cycle) {
  add(Counter::kUploadBytes, destination.size);
  SDL_UploadToGPUBuffer(copy, &source, &destination, cycle);
}

}  // namespace zorvane::render::scene_counters
