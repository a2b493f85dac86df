// The time of the last presented frame, and from it the interval over which this frame's motion
// was measured.
#pragma once

#include <cmath>
#include <cstdint>

#include "render/motion/motion_frame.h"

namespace zorvane::render {

class MotionBlurTimeline {
 public:
  // Longer gaps than this are not motion worth blurring.
  static constexpr double kMaxInterval = 0.25;

  // Seconds since the stored frame when `sequence` directly follows it in the same stream, the
  // frame is not a cut and the gap lies in (0, 0.25]; 0 otherwise.
  double interval(double now, uint64_t sequence, uint64_t stream, bool cut) const {
    if (!std::isfinite(now) || cut || !valid_ || sequence_ == kUnsetSequence ||
        sequence != sequence_ + 1 || stream != stream_) {
      return 0;
    }
    const double gap = now - time_;
    return gap > 0 && gap <= kMaxInterval ? gap : 0;
  }

  void store(double time, uint64_t sequence, uint64_t stream) {
    time_ = time;
    sequence_ = sequence;
    stream_ = stream;
    valid_ = true;
  }
  // The owner's temporal history was reset.
  void clear() { valid_ = false; }

 private:
  double time_ = 0;
  uint64_t sequence_ = kUnsetSequence;
  uint64_t stream_ = 0;
  bool valid_ = false;
};

}  // namespace zorvane::render
