// The process: start-up in a fixed order, the restart loop, shutdown, and the one failure road
// that turns any error into a message, a start-up log line and exit status 1.
#pragma once

namespace zorvane::app {

// The program's entry: 0 after a normal shutdown, 1 after a failure.
int run_process(int argc, const char* const* argv);

}  // namespace zorvane::app
