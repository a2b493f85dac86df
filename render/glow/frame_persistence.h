// Light that lingers: a per-pixel history of the brightest recent value of each channel, decaying
// with time, mixed back over the frame. TRAILS fade in about a third of a second, LONG EXPOSURE
// keeps the brightest value for good, CRT phosphor afterglow fades by level, blue fastest. The
// caller passes the time, so a paused or scripted clock behaves like a running one.
#pragma once

#include <cstdint>
#include <vector>

#include "render/glow/temporal_stamp.h"
#include "render/software/framebuffer.h"
#include "render/workers/row_workers.h"

namespace zorvane::render {

enum class PersistenceMode : uint8_t { kOff = 0, kTrails = 1, kLongExposure = 2, kPhosphor = 3 };

// The half-life of a trail in seconds, and of phosphor per level.
inline constexpr double kTrailsHalfLife = 0.35;
inline constexpr double kPhosphorHalfLifePerLevel = 0.03;
// A longer gap between two frames (or a step back in time) starts the history afresh.
inline constexpr double kPersistenceMaxGap = 1.0;

class FramePersistence {
 public:
  // `time` in seconds; `epoch` the render-options counter; `strength` a percentage (above 100
  // acts as 100); `level` the phosphor level (0 counts as 1, above 3 as 3). Model pixels take part
  // only with `model` set; a class whose flag is clear only fades its history. Mode kOff, strength
  // 0, both flags clear, tags off, a time that is not finite or a wrong RGBA size free the history.
  // With `workers` the rows run on the pool (each pixel is its own: the bytes are the same).
  void apply(const Framebuffer& frame, std::vector<uint8_t>& rgba, PersistenceMode mode, bool model,
             bool world, double time, uint64_t epoch, uint32_t strength, uint32_t level,
             RowWorkers* workers = nullptr);

  // The same pass in its plain form, pixel by pixel on the caller: the reference `apply` is held
  // to.
  void apply_reference(const Framebuffer& frame, std::vector<uint8_t>& rgba, PersistenceMode mode,
                       bool model, bool world, double time, uint64_t epoch, uint32_t strength,
                       uint32_t level);

  bool valid() const { return stamp_.valid; }

 private:
  // Frees the history and returns false when the pass does nothing this frame.
  bool active(const Framebuffer& frame, const std::vector<uint8_t>& rgba, PersistenceMode mode,
              bool model, bool world, double time, uint32_t strength);
  // The per-channel decay since the last frame, or a fresh history (all 0) when this frame does
  // not continue it.
  void settle(const Framebuffer& frame, PersistenceMode mode, bool model, bool world, double time,
              uint64_t epoch, uint32_t level, float decay[3]);

  std::vector<float> history_;  // three per physical pixel, in 0-255 units: red of every pixel,
                                // then green, then blue
  TemporalStamp stamp_;
  uint32_t scale_ = 0;
  uint32_t level_ = 0;  // of the phosphor
  PersistenceMode mode_ = PersistenceMode::kOff;
  bool model_ = false;
  bool world_ = false;
};

}  // namespace zorvane::render
