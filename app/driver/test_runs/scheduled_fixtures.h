// The main loop's own test fixtures, applied at the head of a chosen frame: an object defeated
// (ZORVANE_TEST_DEFEAT) and the ship's wings broken from a frame on (ZORVANE_TEST_BROKEN_WINGS).
#pragma once

#include <cstdint>

#include "app/driver/fixture_schedule.h"

namespace zorvane::assets {
class SymbolMap;
}
namespace zorvane::simulation {
class GameSimulation;
}

namespace zorvane::app {

// At the defeat's frame: the first active object, in the pool's order, of the shape gets hit
// points 0, its defeated flag and the strategy; prints "scheduled-defeat frame=F objects=N".
void apply_scheduled_defeat(const ScheduledDefeat& defeat, const assets::SymbolMap& symbols,
                            simulation::GameSimulation& game, uint64_t frame);
// From the wings' frame on, "PSHIPFLAGS" takes the damage bits (0x18) of the flags.
void apply_broken_wings(const BrokenWings& wings, const assets::SymbolMap& symbols,
                        simulation::GameSimulation& game, uint64_t frame);

}  // namespace zorvane::app
