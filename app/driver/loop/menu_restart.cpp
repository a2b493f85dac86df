/*
 * Decides from the menu's flags alone which map the next run starts on and how.
 */
#include "app/driver/loop/menu_restart.h"

namespace zorvane::app {

std::optional<MenuRestart> menu_restart(bool preview_request, bool start_game, bool preview_run) {
  // An unchanged PREVIEW switch asks for nothing, but START GAME restarts even then and overrides
  // PREVIEW, giving BOOT.
  if (preview_request == preview_run && !start_game) return std::nullopt;
  const bool preview_next = preview_request && !start_game;
  return MenuRestart{.start_map = preview_next ? "LEVEL1_1" : "BOOT",
                     .menu_preview = preview_next,
                     .start_pressed = start_game};
}

MenuRestart experience_restart(bool preview_run) {
  return {.start_map = preview_run ? "LEVEL1_1" : "BOOT", .menu_preview = preview_run};
}

}  // namespace zorvane::app
