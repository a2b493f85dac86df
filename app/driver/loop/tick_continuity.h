// Whether a logic tick broke the picture's continuity (a camera cut or a new scene), after which
// no frame-to-frame history may blend across it.
#pragma once

#include <cstdint>

#include "timing/transform_interpolation.h"

namespace zorvane::simulation {
class GameSimulation;
}

namespace zorvane::app {

struct PresentationSymbols;

// The camera as the tick left it: "VIEWPOSX/Y/Z" (signed) and "VIEWROTXW/YW/ZW".
timing::TransformSnapshot view_transform(const simulation::GameSimulation& game,
                                         const PresentationSymbols& symbols);

// True when the frames before and after the tick must not be blended.
bool tick_breaks_continuity(const timing::TransformSnapshot& before,
                            const timing::TransformSnapshot& after, uint64_t scene_before,
                            uint64_t scene_after);

}  // namespace zorvane::app
