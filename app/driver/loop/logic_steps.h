// The logic steps of one presented frame: each presents one video phase, drives rumble, runs a
// logic tick when the simulation is ready for one, and every third step (while the options
// overlay is closed) hands the gathered audio-port and MSU-1 writes to the audio output.
#pragma once

#include <cstdint>

#include "app/driver/process_state.h"

namespace zorvane::app {

struct RunState;
class FrameLoopHost;
class LayoutEditors;
class RunHooks;

// Runs up to `steps` steps; stops early when a step ends the run (a restart or stop request
// clears `loop.running`). `hooks`, a test run's, sees each logic tick.
void run_logic_steps(ProcessState& process, RestartState& loop, RunState& run, FrameLoopHost& host,
                     LayoutEditors& editors, RunHooks* hooks, uint32_t steps);

}  // namespace zorvane::app
