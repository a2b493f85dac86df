// GPU timestamps of the scene encoder's single draws: one SceneGpuTimestamps recorder (label
// "scene-draw", switch ZORVANE_TRACE_SCENE_GPU_DRAWS) per draw ordinal of a batch, made when
// that ordinal is first timed. Only the first 256 draws of a batch are timed; later ones, and
// intermediate timestamps that a draw's slot cannot take, count as oversized. Nothing here
// throws: every failure is a count.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "render/gpu/device/scene_gpu_timestamps.h"

namespace zorvane::render {

class SceneDrawTimestamps {
 public:
  // Draws with an ordinal from here on are not timed.
  static constexpr uint32_t kTimedDraws = 256;
  // A draw's slot holds at most this many timestamps (its pair and three between).
  static constexpr uint32_t kSlotTimestamps = 5;

  // The profile line and every recorder's summary go to `sink` (standard error when null).
  explicit SceneDrawTimestamps(std::ostream* sink = nullptr);
  ~SceneDrawTimestamps();
  SceneDrawTimestamps(const SceneDrawTimestamps&) = delete;
  SceneDrawTimestamps& operator=(const SceneDrawTimestamps&) = delete;

  // A batch with draw tracing on starts; `frame` is its trace frame number.
  void begin_batch(uint64_t frame);
  // Begins the timestamp pair of draw `ordinal` (its record's variant index `kind`, `work` its
  // size) and returns the slot, or -1 when it goes untimed.
  int begin_draw(SDL_GPUDevice* device, SDL_GPUCommandBuffer* commands, uint32_t ordinal,
                 uint32_t work, uint32_t kind);
  // Ends the pair begun for `ordinal` (nothing when none is open).
  void end_draw(uint32_t ordinal, SDL_GPUCommandBuffer* commands);
  // An intermediate timestamp the model painter asks for on draw `ordinal`'s `slot`. A slot that
  // is closed, full or not there only counts as oversized.
  void mark(uint32_t ordinal, int slot, SDL_GPUCommandBuffer* commands);
  // The submission of `fence` finished: every recorder reads its slots of it.
  void retired(SDL_GPUFence* fence);
  // The batch was abandoned: every recorder's open slot is cancelled.
  void cancel();
  // Prints "scene-draw-profile: batches=<n> owners=<recorders> oversized=<m>" when any batch was
  // recorded, then drops every recorder (each printing its own summary) and zeroes the counts.
  void release();

  uint64_t batches() const { return batches_; }
  uint64_t oversized() const { return oversized_; }
  // The ordinals that have a recorder.
  size_t owners() const;
  // The recorder of `ordinal`, or null when that ordinal was never timed.
  const SceneGpuTimestamps* recorder(uint32_t ordinal) const;

 private:
  // One draw ordinal's recorder and the pair it has open.
  struct Draw {
    std::unique_ptr<SceneGpuTimestamps> timestamps;
    int slot = -1;
    bool open = false;
    uint32_t written = 0;
    uint64_t frame = 0;
    uint32_t kind = 0;
  };

  std::ostream* sink_;
  std::vector<Draw> draws_;
  uint64_t frame_ = 0;
  uint64_t batches_ = 0;
  uint64_t oversized_ = 0;
};

}  // namespace zorvane::render
