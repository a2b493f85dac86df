// The lines a test run with scripted presses prints for each tick that saw a press: the press and
// the bomb count around the tick, then the camera distances the press may have changed, so a
// script can tell whether the press reached the game.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorvane::assets {
class SymbolMap;
}
namespace zorvane::simulation {
class GameSimulation;
}

namespace zorvane::app {

class ScriptedInputTrace {
 public:
  // Finds the RAM words; a cartridge without one says so once, with the fixture skip line, and
  // its line is left out.
  explicit ScriptedInputTrace(const assets::SymbolMap& symbols);

  // The bomb count before a tick ("SPECWEPCNT", -1 where the image has none).
  static int32_t bombs(const simulation::GameSimulation& game);

  // "scripted-input: frame=F pressed=W bombs=B->A", then one "scripted-input-gate: NAME=value"
  // per word found, read after the tick.
  void after_tick(const simulation::GameSimulation& game, uint64_t frame, uint16_t pressed,
                  int32_t bombs_before) const;

 private:
  std::vector<std::pair<std::string, uint32_t>> gates_;  // name and RAM address
};

}  // namespace zorvane::app
