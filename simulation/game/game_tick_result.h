// What one logic tick hands back to the driver: the work it did and the sound it made.
#pragma once

#include <cstdint>
#include <vector>

#include "simulation/console/apu_port_write.h"

namespace zorvane::simulation {

struct GameTickResult {
  uint64_t rom_instructions = 0;       // the tick's ROM routine calls, summed
  uint64_t strategies_run = 0;         // object strategy routines run
  uint64_t dead_object_sweeps = 0;     // runs of the removal routine for objects that died
  uint64_t strategy_instructions = 0;  // instructions of the strategy and removal routines
  std::vector<ApuPortWrite> apu_port_writes{};
  std::vector<uint8_t> sound_commands{};  // the bytes sent on sound port 3, in order

  bool operator==(const GameTickResult&) const = default;
};

}  // namespace zorvane::simulation
