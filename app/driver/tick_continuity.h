// What a logic tick carries over to the next: the environment clock that the enhanced sky and
// ground animate with, and whether the tick broke the picture's continuity (a camera cut or a new
// scene), after which no frame-to-frame history may blend across it.
#pragma once

#include <cstdint>

#include "timing/transform_interpolation.h"

namespace zorvane::simulation {
class GameSimulation;
}

namespace zorvane::app {

struct PresentationSymbols;

// Follows the game's frame counter ("GAMEFRAME") across its 16-bit wrap, so the animation
// neither jumps back nor stalls; a jump of more than 8192 frames or a new scene restarts it at
// the counter's value.
struct EnvironmentClock {
  static constexpr uint16_t kMostStep = 8192;

  uint64_t previous = 0;  // before the last tick
  uint64_t current = 0;   // after it
  uint16_t gameframe_last = 0;
  uint64_t scene_last = 0;

  void after_tick(uint16_t gameframe, uint64_t scene);
  // After a load: both sides at `current` as loaded, the counter and scene as they are now.
  void resume(uint16_t gameframe, uint64_t scene);
  // Blended for a frame `alpha` of the way from the previous tick (clamped to [0, 1]).
  double at(double alpha) const;
};

// The game's frame counter, "GAMEFRAME" (0 where the image has none).
uint16_t game_frame(const simulation::GameSimulation& game, const PresentationSymbols& symbols);

// The camera as the tick left it: "VIEWPOSX/Y/Z" (signed) and "VIEWROTXW/YW/ZW".
timing::TransformSnapshot view_transform(const simulation::GameSimulation& game,
                                         const PresentationSymbols& symbols);

// True when the frames before and after the tick must not be blended.
bool tick_breaks_continuity(const timing::TransformSnapshot& before,
                            const timing::TransformSnapshot& after, uint64_t scene_before,
                            uint64_t scene_after);

}  // namespace zorvane::app
