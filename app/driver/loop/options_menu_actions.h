// The options-menu rows that act on what only the driver owns: the update service, the window,
// the remap screen, the HUD layout editor and the stereo output. The menu itself and the rest of
// its rows are the simulation's; the driver looks at player one's new presses once per tick,
// before the tick, and a press that fires an action never reaches the game.
#pragma once

#include <cstdint>

namespace zorvane::app {

enum class OptionsAction : uint8_t {
  kNone,
  kUpdateCheck,        // updates page: check, or cancel a running check or download
  kUpdateDownload,     // updates page: arm, then start the download, or open the page
  kUpdateReleasePage,  // updates page: open the release page
  kStereoSr,           // stereo page: the SR display request
  kHudEditor,          // options page: the HUD layout editor
  kRemapScreen,        // options page: the remap screen
  kFullscreen,         // options page: full screen
  kGpuBackend,         // options page: the GPU back-end
  kRendererMode,       // options page: GPU or Software
};

// The action of menu `page` and `row` for the buttons newly pressed, or kNone.
OptionsAction options_menu_action(uint32_t page, uint8_t row, uint16_t pressed);

}  // namespace zorvane::app
