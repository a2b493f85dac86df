/*
 * Starts a game run as long as one is requested, with the start map, edition and kind of the next
 * run carried in the shared RestartState.
 */
#include "app/driver/restart_loop.h"

#include "app/driver/run.h"

namespace zorvane::app {

RestartState initial_restart_state(const ProcessState& process, const std::string& start_map) {
  RestartState loop;
  loop.start_map = start_map;
  loop.run_experience = process.test.experience.value_or(process.settings.experience);
  loop.hud_editor_run = process.test.hud_editor;
  loop.touch_editor_run = process.test.touch_editor;
  loop.run_menu_preview = process.test.menu_preview;
  if (loop.run_menu_preview || loop.hud_editor_run || loop.touch_editor_run) {
    loop.start_map = "LEVEL1_1";
  }
  return loop;
}

void run_restart_loop(ProcessState& process, RestartState& loop) {
  while (loop.restart_requested) {
    // Cleared before the run is built, so only a request made during this run brings another pass.
    loop.restart_requested = false;
    GameRun run(process, loop);
    if (loop.running) run.play();
  }
}

}  // namespace zorvane::app
