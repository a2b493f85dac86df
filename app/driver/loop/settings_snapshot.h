// The settings record that describes the running state: what the simulation's settings block,
// the window and the saved record say now. Compared before and after each logic tick, it tells
// the driver when the options menu changed something worth writing to "pregame.cfg".
#pragma once

#include <cstdint>

#include "app/shell/pregame_settings.h"

namespace zorvane::simulation {
class GameSimulation;
}

namespace zorvane::app {

// What the window holds of the settings.
struct WindowSettings {
  bool fullscreen = true;
  bool sr_requested = false;  // the window's SR mark is set
  uint8_t renderer_backend = 0;
  uint16_t saved_width = 0;
  uint16_t saved_height = 0;
};

// Every setting the simulation holds is copied from it; the window's from `window`; the fields
// neither holds from `saved`. Smoothing is always off and the retired wireframe thickness 1.
PregameSettings snapshot_pregame_settings(const simulation::GameSimulation& game,
                                          const WindowSettings& window,
                                          const PregameSettings& saved);

}  // namespace zorvane::app
