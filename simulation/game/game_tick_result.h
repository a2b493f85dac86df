// What one logic tick hands back to the driver: the work it did, the sound-port writes the
// audio engine replays at their clock offsets, and the effect commands sent on sound port 3.
#pragma once

#include <cstdint>
#include <vector>

#include "simulation/console/apu_port_write.h"

namespace zorvane::simulation {

struct GameTickResult {
  uint64_t rom_instructions = 0;       // ROM calls of the game frame, the strategy set-up, culling
  uint64_t strategies_run = 0;         // object strategy routines run
  uint64_t dead_object_sweeps = 0;     // runs of the dead-object removal
  uint64_t strategy_instructions = 0;  // instructions of both
  std::vector<ApuPortWrite> apu_port_writes;
  std::vector<uint8_t> sound_commands;  // bytes sent on sound port 3, in order

  bool empty() const {
    return rom_instructions == 0 && strategies_run == 0 && dead_object_sweeps == 0 &&
           strategy_instructions == 0 && apu_port_writes.empty() && sound_commands.empty();
  }
};

}  // namespace zorvane::simulation
