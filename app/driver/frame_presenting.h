// One presented frame of the run: frame preparation, then the menu canvas as a plain UI frame or
// the prepared canvas through the console palette.
#pragma once

namespace zorvane::app {

struct ProcessState;
struct RunState;

void prepare_and_present_frame(ProcessState& process, RunState& run);

}  // namespace zorvane::app
