// The run record of a save-state slot: the simulation and audio sections and the driver's own
// audio hand-off and timing state. Decoding checks every field before anything is returned, so
// a load can refuse a damaged file without having touched the running game.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "simulation/console/apu_port_write.h"
#include "simulation/console/msu_register_write.h"

namespace zorvane::app {

inline constexpr uint64_t kMaxEnvironmentClock = uint64_t{1} << 48;

struct RunRecord {
  std::vector<uint8_t> simulation;  // a 'GAM'1 container
  std::vector<uint8_t> audio;       // the audio output's section
  std::vector<simulation::ApuPortWrite> apu_writes;
  std::vector<simulation::MsuRegisterWrite> msu_writes;
  uint8_t audio_phase = 0;  // logic steps since the last audio period, 0-2
  uint64_t tick_count = 0;
  std::optional<uint64_t> environment_clock;  // older records end before it
  std::optional<uint8_t> raster_phase;        // the deterministic clock's (0-23); older records end
                                              // before it
  // The last two ticks' presentation snapshots (checked when they are put in place); older
  // records, and slots saved before the run's first tick, end before it.
  std::optional<std::vector<uint8_t>> presentation;
};

// The record's payload bytes (before the container).
std::vector<uint8_t> encode_run_record(const RunRecord& record);

// Reads and checks a payload; throws with the refusal's text.
RunRecord decode_run_record(std::span<const uint8_t> payload);

}  // namespace zorvane::app
