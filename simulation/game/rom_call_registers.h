// The registers the host starts a game routine with: the stack at the top of page 1, an 8-bit
// accumulator, 16-bit index registers and interrupts off, as the game's own callers leave them.
#pragma once

#include <cstdint>

#include "simulation/console/bridge.h"

namespace zorvane::simulation {

inline constexpr uint16_t kRomCallStack = 0x01FF;
inline constexpr uint8_t kRomCallFlags = 0x24;

constexpr Wdc65816Registers rom_call_registers(uint16_t a = 0, uint16_t x = 0) {
  return {.a = a, .x = x, .sp = kRomCallStack, .p = kRomCallFlags};
}

}  // namespace zorvane::simulation
