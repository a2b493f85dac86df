// The frame loop of a run: the scripted state actions, the event pump with the hotkeys, the
// presentation pacer, input sampling with the speed keys, the logic steps with the audio hand-off
// every third step, the console frame and its presentation, and the test run's captures, traces
// and frame limit.
#pragma once

#include "app/driver/process_state.h"

namespace zorvane::app {

struct RunState;

// Runs frames until `loop.running` is cleared (a quit, a restart request, the end of a test
// run).
void run_main_loop(ProcessState& process, RestartState& loop, RunState& run);

}  // namespace zorvane::app
