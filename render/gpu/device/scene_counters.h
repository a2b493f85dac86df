// How much GPU work each presented frame caused: eight running totals that the GPU scene code
// adds to while a frame is built, a line per frame and, at the end of a run, the distribution
// over the measured frames. A diagnostic, off unless ZORVANE_TRACE_SCENE_COST is set (any value,
// even empty) when the counters are first used; off, nothing is kept or printed.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

namespace zorvane::render::scene_counters {

enum class Counter : uint8_t {
  kModels,
  kComputePasses,
  kFullFrameDispatches,
  kBoundedDispatches,
  kRasterCommands,
  kRasterBytes,
  kUploadBytes,
  kCompactTileLists,
};
inline constexpr size_t kCounterCount = 8;
inline constexpr std::array<std::string_view, kCounterCount> counter_names{
    "models",          "compute-passes", "full-frame-dispatches", "bounded-dispatches",
    "raster-commands", "raster-bytes",   "upload-bytes",          "compact-tile-lists"};

using FrameRecord = std::array<uint64_t, kCounterCount>;

// One set of totals and measured frames. The process keeps one (below); tests make their own.
class SceneCounterTable {
 public:
  explicit SceneCounterTable(bool enabled) : enabled_(enabled) {}

  bool enabled() const { return enabled_; }
  // Adds to a total from any thread; nothing when off.
  void add(Counter counter, uint64_t amount) {
    if (enabled_)
      totals_[static_cast<size_t>(counter)].fetch_add(amount, std::memory_order_relaxed);
  }
  uint64_t total(Counter counter) const {
    return totals_[static_cast<size_t>(counter)].load(std::memory_order_relaxed);
  }
  // Takes each total (resetting it), prints "scene-counters frame=<frame> models=<n> ..." and,
  // with `record`, keeps the frame for the summary. Nothing when off.
  void end_frame(std::ostream& stream, uint64_t frame, bool record);
  // For each counter "scene-counters-distribution <name> median=.. p95=.. p99=.. max=..
  // frames=<n>" over the recorded frames; nothing when off or none was recorded.
  void print_summary(std::ostream& stream) const;

 private:
  bool enabled_;
  std::array<std::atomic<uint64_t>, kCounterCount> totals_{};
  std::vector<FrameRecord> measured_frames_;
};

// The process's counters, created at their first use.
SceneCounterTable& process_counters();
inline bool enabled() {
  return process_counters().enabled();
}
inline void add(Counter counter, uint64_t amount) {
  process_counters().add(counter, amount);
}
void end_frame(std::ostream& stream, uint64_t frame, bool record);
void print_summary(std::ostream& stream);

// SDL_BeginGPUComputePass, counting one "compute-passes".
SDL_GPUComputePass* begin_compute_pass(SDL_GPUCommandBuffer* commands,
                                       const SDL_GPUStorageTextureReadWriteBinding* textures,
                                       uint32_t texture_count,
                                       const SDL_GPUStorageBufferReadWriteBinding* buffers,
                                       uint32_t buffer_count);
// SDL_UploadToGPUBuffer, adding the region's size to "upload-bytes".
void upload_buffer(SDL_GPUCopyPass* copy, const SDL_GPUTransferBufferLocation& source,
                   const SDL_GPUBufferRegion& destination, bool cycle);

}  // namespace zorvane::render::scene_counters
