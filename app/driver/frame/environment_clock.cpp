/*
 * Extends the game's 16-bit frame counter into a longer running clock and blends its last two
 * values into seconds, at 60 counts per second. Advancing or settling comes first in a tick;
 * seconds can then be read for any alpha.
 */
#include "app/driver/frame/environment_clock.h"

#include <algorithm>
#include <cmath>

#include "app/driver/frame/presentation_symbols.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {

void EnvironmentClock::advance(uint16_t gameframe, uint64_t scene) {
  previous = value;
  // The cast keeps the step right across a wrap: from 0xFFFE to 0x0001 is 3.
  const auto step = static_cast<uint16_t>(gameframe - gameframe_last);
  if (scene == scene_last && step <= kLargestStep) {
    value += step;
  } else {
    // A new scene or a large jump restarts the clock at the counter.
    value = gameframe;
    scene_last = scene;
  }
  gameframe_last = gameframe;
}

void EnvironmentClock::settle(uint16_t gameframe, uint64_t scene) {
  // With both values equal, alpha has no effect until the next advance.
  previous = value;
  gameframe_last = gameframe;
  scene_last = scene;
}

float EnvironmentClock::seconds(double alpha, bool paused) const {
  if (paused) return static_cast<float>(static_cast<double>(value) / 60.0);
  const double t = std::isnan(alpha) ? 0.0 : std::clamp(alpha, 0.0, 1.0);
  const double blended = static_cast<double>(previous) +
                         (static_cast<double>(value) - static_cast<double>(previous)) * t;
  return static_cast<float>(blended / 60.0);
}

uint16_t gameframe_word(const simulation::GameSimulation& game,
                        const PresentationSymbols& symbols) {
  return symbols.gameframe != 0 ? game.map_vm.read_native_word(symbols.gameframe) : uint16_t{0};
}

}  // namespace zorvane::app
