/*
 * Gathers the current settings from the running game, the window and the process's record, and can
 * make a set of settings the new record.
 */
#include "app/driver/loop/running_settings.h"

#include "app/driver/loop/run_state.h"
#include "app/driver/loop/settings_snapshot.h"
#include "app/window/window.h"

namespace zorvane::app {

PregameSettings running_settings(const ProcessState& process, const RunState& run) {
  // The window and the game are both dereferenced without a check, so they must exist before this
  // is called.
  const Window& window = *process.window;
  const WindowSettings held{.fullscreen = window.fullscreen(),
                            .sr_requested = window.sr_unavailable() != 0,
                            .renderer_backend = static_cast<uint8_t>(window.renderer_backend()),
                            .saved_width = window.saved_window_width(),
                            .saved_height = window.saved_window_height()};
  return snapshot_pregame_settings(*run.game, held, process.settings);
}

void adopt_settings(ProcessState& process, const PregameSettings& settings) {
  // The record is replaced first because save_settings is given no settings of its own.
  process.settings = settings;
  process.save_settings();
}

}  // namespace zorvane::app
