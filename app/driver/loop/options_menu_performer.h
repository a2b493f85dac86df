// Carries out the options-menu actions of the driver on the run's window, update service,
// settings and remap screen, and keeps the updates page's service going while it shows.
#pragma once

#include "app/driver/loop/frame_loop_host.h"
#include "app/driver/loop/options_menu_actions.h"
#include "app/driver/process_state.h"

namespace zorvane::simulation {
class GameSimulation;
}

namespace zorvane::app {

struct RunState;
class Window;

// True when the action fired (the tick's inputs then go to nobody).
bool perform_options_action(OptionsAction action, ProcessState& process, RestartState& loop,
                            RunState& run, FrameLoopHost& host);

// Once per frame: the updates page starts the first check when it shows, and a download armed
// on its download row is disarmed once that row no longer shows.
void supervise_update_page(RunState& run);

// Once per frame: with the SR display chosen as the stereo output its unavailable mark is
// cleared; with any other output the SR platform is let go. This build presents no SR frames,
// so no failed SR presentation can call for a rebuilt renderer.
void supervise_sr_output(Window& window, const simulation::GameSimulation& game);

}  // namespace zorvane::app
