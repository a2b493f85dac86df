#pragma once

#include <cstdint>

namespace zorvane::simulation {

// One write of the game to an MSU-1 register ($2004-$2007), in write order.
struct MsuRegisterWrite {
  uint16_t address = 0;  // $2004-$2007
  uint8_t value = 0;     // the byte written
  uint32_t clock = 0;    // sound clock offset within the tick at the time of the write
};

}  // namespace zorvane::simulation
