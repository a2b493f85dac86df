// The main loop's own test fixtures, applied at the head of a chosen frame: an object defeated
// (ZORVANE_TEST_DEFEAT) and the ship's wings broken from a frame on (ZORVANE_TEST_BROKEN_WINGS).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zorvane::assets {
class SymbolMap;
}
namespace zorvane::simulation {
class GameSimulation;
}

namespace zorvane::app {

// "SHAPE,STRATEGY,FRAME": both symbols by name.
struct ScheduledDefeat {
  std::string shape;
  std::string strategy;
  uint64_t frame = 0;
  bool operator==(const ScheduledDefeat&) const = default;
};
// Throws "ZORVANE_TEST_DEFEAT needs SHAPE,STRATEGY,FRAME" without two distinct commas; the frame
// is read with stoull.
ScheduledDefeat parse_scheduled_defeat(const std::string& text);

// "FLAGS,FRAME": the flags in decimal, "0x" hexadecimal or leading-0 octal.
struct BrokenWings {
  uint8_t flags = 0;
  uint64_t frame = 0;
  bool operator==(const BrokenWings&) const = default;
};
// Throws "ZORVANE_TEST_BROKEN_WINGS needs FLAGS,FRAME" for an empty value or one without a comma.
BrokenWings parse_broken_wings(const std::string& text);

// At the defeat's frame: the first active object, in the pool's order, of the shape gets hit
// points 0, its defeated flag and the strategy; prints "scheduled-defeat frame=F objects=N".
void apply_scheduled_defeat(const ScheduledDefeat& defeat, const assets::SymbolMap& symbols,
                            simulation::GameSimulation& game, uint64_t frame);
// From the wings' frame on, "PSHIPFLAGS" takes the damage bits (0x18) of the flags.
void apply_broken_wings(const BrokenWings& wings, const assets::SymbolMap& symbols,
                        simulation::GameSimulation& game, uint64_t frame);

}  // namespace zorvane::app
