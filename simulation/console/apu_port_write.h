#pragma once

#include <cstdint>

namespace zorvane::simulation {

// One write of the game to the sound processor's ports ($2140-$2143), in write order.
struct ApuPortWrite {
  uint8_t port = 0;    // 0-3: the address minus $2140
  uint8_t value = 0;   // the byte written
  uint32_t clock = 0;  // sound clock offset within the tick at the time of the write
};

}  // namespace zorvane::simulation
