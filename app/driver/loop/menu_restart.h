// The pre-game menu's ways of asking for a new run: PREVIEW, which shows the menu over a level in
// a run of its own; START GAME chosen in such a run, which boots the game and hands its menu a
// Start press; and a change of experience, which starts the other edition.
#pragma once

#include <optional>
#include <string>

namespace zorvane::app {

struct MenuRestart {
  std::string start_map;       // "LEVEL1_1" for a preview run, else "BOOT"
  bool menu_preview = false;   // the next run is a preview run
  bool start_pressed = false;  // the next run's menu gets one Start press first
};

// After a tick: `preview_request` and `start_game` are the simulation's PREVIEW switch and START
// GAME flag, `preview_run` whether this run is a preview run. None while the run goes on.
std::optional<MenuRestart> menu_restart(bool preview_request, bool start_game, bool preview_run);

// The other edition chosen on the EXPERIENCE row: a preview stays a preview.
MenuRestart experience_restart(bool preview_run);

}  // namespace zorvane::app
