// What a pass that carries light from frame to frame remembers of the last frame: the render
// options it belonged to, its size and its time. Only a frame that follows on (same options and
// size, no step back in time, no long gap) continues the state; anything else starts it afresh.
#pragma once

#include <cstdint>

namespace zorvane::render {

struct TemporalStamp {
  bool valid = false;
  uint64_t epoch = 0;  // the render-options counter
  uint32_t width = 0;
  uint32_t height = 0;
  double time = 0.0;  // seconds

  bool continues(uint64_t next_epoch, uint32_t next_width, uint32_t next_height, double next_time,
                 double max_gap) const {
    return valid && next_epoch == epoch && next_width == width && next_height == height &&
           next_time >= time && next_time - time <= max_gap;
  }

  void stamp(uint64_t next_epoch, uint32_t next_width, uint32_t next_height, double next_time) {
    valid = true;
    epoch = next_epoch;
    width = next_width;
    height = next_height;
    time = next_time;
  }
};

}  // namespace zorvane::render
