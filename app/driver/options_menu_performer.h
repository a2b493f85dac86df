// Carries out the options-menu actions of the driver on the run's window, update service,
// settings and remap screen, and keeps the updates page's service going while it shows.
#pragma once

#include "app/driver/frame_loop_host.h"
#include "app/driver/options_menu_actions.h"
#include "app/driver/process_state.h"

namespace zorvane::app {

struct RunState;

// True when the action fired (the tick's inputs then go to nobody).
bool perform_options_action(OptionsAction action, ProcessState& process, RestartState& loop,
                            RunState& run, FrameLoopHost& host);

// Once per frame: the updates page starts the first check when it shows, and a download armed
// on its download row is disarmed once that row no longer shows.
void supervise_update_page(RunState& run);

}  // namespace zorvane::app
