// The pose of every model drawn in the last GPU scene recording, keyed by object handle, handed
// back as the previous pose of the same model in the next recording so that the geometry passes
// can write per-pixel motion. A handle drawn twice in one recording is ambiguous and has none.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "assets/shape.h"
#include "render/motion/motion_frame.h"
#include "render/scene/draw_records.h"

namespace zorvane::render {

class ModelMotionHistory {
 public:
  // A copy of the recording's draws, each model draw asking for motion vectors and carrying its
  // previous pose when the history has one for it.
  std::vector<GpuDrawRecord> prepare(std::span<const GpuDrawRecord> draws,
                                     const MotionFrame& stamp) const;

  // The stored pose of the same object, shape, animation frame, explosion count, billboard state
  // and projection, when `stamp` follows the stored frame; null otherwise.
  const RenderPose* previous(const GpuModelDraw& draw, const MotionFrame& stamp) const;

  // Replaces the history with this recording's models. A stamp of zero size leaves it empty.
  void commit(std::span<const GpuDrawRecord> draws, const MotionFrame& stamp);

 private:
  struct Entry {
    GpuModelIdentity identity{};
    const assets::Shape* shape = nullptr;
    RenderPose pose{};
    RenderSettings settings{};
  };

  std::unordered_map<uint16_t, Entry> entries_;
  MotionFrame stored_{};
  bool valid_ = false;
};

}  // namespace zorvane::render
