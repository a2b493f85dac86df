// The input of one logic tick in the console's joypad bit layout (bit 15 B, 14 Y, 13 Select,
// 12 Start, 11 Up, 10 Down, 9 Left, 8 Right, 7 A, 6 X, 5 L, 4 R; bits 0-3 carry nothing).
#pragma once

#include <cstdint>

namespace zorvane::input {

struct TickInput {
  uint16_t held = 0;      // buttons down now
  uint16_t pressed = 0;   // went down at least once since the previous tick
  uint16_t released = 0;  // went up at least once since the previous tick

  bool operator==(const TickInput&) const = default;
};

}  // namespace zorvane::input
