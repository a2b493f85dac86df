// The stamp of a presented frame that the motion histories pair frames by: a history answers only
// for the frame that directly follows the one it stored.
#pragma once

#include <cstdint>
#include <limits>

namespace zorvane::render {

inline constexpr uint64_t kUnsetSequence = std::numeric_limits<uint64_t>::max();

struct MotionFrame {
  uint64_t sequence = kUnsetSequence;  // the presented-frame counter
  uint64_t stream = 0;                 // frames of different streams never pair
  uint32_t width = 0;
  uint32_t height = 0;
  bool cut = false;  // this frame does not continue the previous one (scene items only)
};

// True when `next` directly follows the stored frame: the next sequence of the same stream and
// size. The stored cut flag plays no part.
constexpr bool consecutive(bool valid, const MotionFrame& stored, const MotionFrame& next) {
  return valid && stored.sequence != kUnsetSequence && next.sequence == stored.sequence + 1 &&
         next.stream == stored.stream && next.width == stored.width && next.height == stored.height;
}

}  // namespace zorvane::render
