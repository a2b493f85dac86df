// The settings of the running run (the simulation's block and the window's own), and adopting
// them as the process's saved record.
#pragma once

#include "app/driver/process_state.h"
#include "app/shell/pregame_settings.h"

namespace zorvane::app {

struct RunState;

PregameSettings running_settings(const ProcessState& process, const RunState& run);

// The record becomes `settings` and is written where settings may be written.
void adopt_settings(ProcessState& process, const PregameSettings& settings);

}  // namespace zorvane::app
