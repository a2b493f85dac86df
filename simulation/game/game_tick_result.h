// What one logic tick hands back to the driver: the work it did, counted, and the sound the ROM
// code asked for during it.
#pragma once

#include <cstdint>
#include <vector>

#include "simulation/console/apu_port_write.h"

namespace zorvane::simulation {

struct GameTickResult {
  uint64_t rom_instructions = 0;
  uint64_t strategies_run = 0;
  uint64_t dead_object_sweeps = 0;
  uint64_t strategy_instructions = 0;
  std::vector<ApuPortWrite> apu_port_writes;  // each stamped with its audio clock offset
  std::vector<uint8_t> sound_commands;        // the bytes sent on sound port 3, in order

  bool empty() const {
    return rom_instructions == 0 && strategies_run == 0 && dead_object_sweeps == 0 &&
           strategy_instructions == 0 && apu_port_writes.empty() && sound_commands.empty();
  }
};

}  // namespace zorvane::simulation
