/*
 * Reads the camera from the game's native words and compares two such readings, with the scene
 * number that goes with each, to tell whether frames may be blended across a tick.
 */
#include "app/driver/loop/tick_continuity.h"

#include <algorithm>
#include <cmath>

#include "app/driver/frame/presentation_symbols.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {

timing::TransformSnapshot view_transform(const simulation::GameSimulation& game,
                                         const PresentationSymbols& symbols) {
  const auto word = [&](uint32_t address) {
    // A zero address stands for a missing symbol and reads as 0 without touching map memory.
    return address ? game.map_vm.read_native_word(address) : uint16_t{0};
  };
  const auto position = [&](uint32_t address) {
    // The cast through int16_t keeps the sign: 0xFFF0 becomes -16, not 65520.
    return static_cast<int32_t>(static_cast<int16_t>(word(address)));
  };
  timing::TransformSnapshot view;
  view.position = {position(symbols.viewposx), position(symbols.viewposy),
                   position(symbols.viewposz)};
  view.angles = {word(symbols.viewrotxw), word(symbols.viewrotyw), word(symbols.viewrotzw)};
  return view;
}

bool tick_breaks_continuity(const timing::TransformSnapshot& before,
                            const timing::TransformSnapshot& after, uint64_t scene_before,
                            uint64_t scene_after) {
  // A changed scene is enough by itself, even with the camera unmoved.
  return scene_before != scene_after || timing::camera_transform_is_discontinuous(before, after);
}

}  // namespace zorvane::app
