// The clock the enhanced scenery animates by (water, clouds, the sky's drift). It follows the
// game's own frame counter, the RAM word "GAMEFRAME", so it stands still while the game does
// and comes back with a saved state; a jump of the counter or a new scene restarts it there.
#pragma once

#include <cstdint>

namespace zorvane::simulation {
class GameSimulation;
}

namespace zorvane::app {

struct PresentationSymbols;

struct EnvironmentClock {
  static constexpr uint32_t kLargestStep = 8192;

  uint64_t value = 0;     // after the last logic tick
  uint64_t previous = 0;  // before it
  uint16_t gameframe_last = 0;
  uint64_t scene_last = 0;

  // After each logic tick, with the tick's GAMEFRAME word and the simulation's scene counter.
  void advance(uint16_t gameframe, uint64_t scene);
  // After a state load has put `value` in place: no step to blend across, and the next tick
  // counts from the loaded game's counter.
  void settle(uint16_t gameframe, uint64_t scene);
  // Seconds at 60 ticks a second, blended from the tick before by `alpha` (clamped to [0, 1]);
  // while the game is paused, the value after the last tick.
  float seconds(double alpha, bool paused) const;
};

// The game's frame counter, 0 when the cartridge has no "GAMEFRAME".
uint16_t gameframe_word(const simulation::GameSimulation& game, const PresentationSymbols& symbols);

}  // namespace zorvane::app
