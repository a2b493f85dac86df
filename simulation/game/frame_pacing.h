// How many 60 Hz video phases one logic tick spans. The cartridge needed several video frames
// per game frame and its speed followed its drawing load; the pacing reproduces that.
#pragma once

#include <cstdint>

namespace zorvane::simulation {

struct PaceDecision {
  uint8_t phases = 3;       // video phases the next tick spans, 3 to 7
  double target = 0.0;      // the unrounded phase target
  bool has_target = false;  // the target is meaningful (the drift follows it)
};

// What completing a tick's video phases did: the phases presented and the new pacing drift.
struct CompletedVideoPhases {
  uint8_t phases = 0;
  double drift = 0.0;
};

}  // namespace zorvane::simulation
