// One pad word with the edges gathered since they were last taken: the one edge rule of every
// player's pad and of the fixtures' scripted ticks.
#pragma once

#include <cstdint>

namespace zorvane::app {

struct PadEdges {
  uint16_t previous = 0;
  uint16_t current = 0;
  uint16_t pressed = 0;
  uint16_t released = 0;

  // A new sample: the edges against the last one are added, and it becomes current.
  void sample(uint16_t word) {
    pressed |= static_cast<uint16_t>(word & ~current);
    released |= static_cast<uint16_t>(current & ~word);
    previous = current;
    current = word;
  }
  void clear_edges() { pressed = released = 0; }
  // Pressed in the low half, released in the high half.
  uint32_t packed_edges() const { return pressed | uint32_t{released} << 16; }
};

}  // namespace zorvane::app
