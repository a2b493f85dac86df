// Runs the game one run after another until a run ends without asking for a new one.
#pragma once

#include "app/driver/process_state.h"

namespace zorvane::app {

// The loop state's start map and experience come from the process; the editor, preview and
// background fixtures of test runs set their own start maps first.
RestartState initial_restart_state(const ProcessState& process, const std::string& start_map);

void run_restart_loop(ProcessState& process, RestartState& loop);

}  // namespace zorvane::app
