// The frame loop of a run, as far as it exists yet: the scripted state actions, the quit event,
// presentation pacing, player one's pad (keyboard, gamepad and scripted presses), the logic
// steps with the audio hand-off every third step, the console frame, its presentation, the
// test run's captures and traces, and the frame limit. Hotkeys, the speed keys, restarts from
// the menus and the full frame assembly join it here.
#pragma once

#include <cstdint>

#include "app/driver/process_state.h"

namespace zorvane::app {

struct RunState;

// One logic step: a video phase, then a tick when one is due, with the pad's edges gathered
// since the last tick; every third step renders and queues one audio period.
void run_logic_step(RunState& run);

// Player one's buttons for this frame: held now, with the edges since the last tick gathered.
void sample_buttons(RunState& run, uint16_t buttons);

// Runs frames until `loop.running` is cleared (a quit, the end of a test run).
void run_main_loop(ProcessState& process, RestartState& loop, RunState& run);

}  // namespace zorvane::app
