// The situations a test run sets up at a chosen frame of the main loop, at the head of the frame:
// an object defeated as a shot would defeat it, and the player's wings broken from a frame on.
#pragma once

#include <cstdint>
#include <string>

namespace zorvane::assets {
class SymbolMap;
}
namespace zorvane::simulation {
class GameSimulation;
}

namespace zorvane::app {

// "SHAPE,STRATEGY,FRAME": the first active object of that shape gets the strategy, at that frame.
struct ScheduledDefeat {
  std::string shape;
  std::string strategy;
  uint64_t frame = 0;
};

// "FLAGS,FRAME": from that frame on the wing bits (0x18) of FLAGS are set in "PSHIPFLAGS".
struct BrokenWings {
  uint8_t flags = 0;
  uint64_t frame = 0;
};

// Throw std::runtime_error with the switch's own text for a value of the wrong form, and the
// standard conversion errors for a number that is not one.
ScheduledDefeat parse_scheduled_defeat(const std::string& value);
BrokenWings parse_broken_wings(const std::string& value);

// At the defeat's frame: hit points 0, the defeated flag, the strategy; then the
// "scheduled-defeat" line with the number of objects it hit (1 or 0).
void apply_scheduled_defeat(const ScheduledDefeat& defeat, const assets::SymbolMap& symbols,
                            simulation::GameSimulation& game, uint64_t frame);
// On every frame from the given one.
void apply_broken_wings(const BrokenWings& wings, const assets::SymbolMap& symbols,
                        simulation::GameSimulation& game, uint64_t frame);

}  // namespace zorvane::app
