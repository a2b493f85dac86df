// The options-menu rows whose action belongs to the driver (the update service, the window, the
// remap screen, the HUD layout editor, the stereo display): which one a press on the current row
// asks for. Every other row is the simulation's pre-game menu tick's.
#pragma once

#include <cstdint>

#include "simulation/game/game_flow.h"

namespace zorvane::app {

enum class MenuDriverAction : uint8_t {
  kNone,
  kUpdateCheckOrCancel,  // GAME UPDATES, CHECK NOW / CANCEL
  kUpdateInstall,        // GAME UPDATES, INSTALL UPDATE / RESTART TO UPDATE
  kOpenReleaseNotes,     // GAME UPDATES, RELEASE NOTES
  kToggleStereoDisplay,  // STEREOSCOPIC 3D, DISPLAYXR LEIA
  kOpenHudEditor,        // OPTIONS, CUSTOMIZE SCREEN
  kOpenRemap,            // OPTIONS, CONTROLLER
  kToggleFullscreen,     // OPTIONS, FULLSCREEN
  kCycleGpuBackend,      // OPTIONS, GPU BACKEND
  kToggleRenderer,       // OPTIONS, RENDERER
};

// `pressed`: the console joypad bits newly pressed by player 1 this tick.
MenuDriverAction menu_driver_action(simulation::PregamePage page, uint8_t row, uint16_t pressed);

}  // namespace zorvane::app
