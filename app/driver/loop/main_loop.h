// The frame loop of a run: the scripted state actions, the event pump with the hotkeys, the
// presentation pacer, input sampling with the speed keys, the logic steps with the audio hand-off
// every third step, and the console frame and its presentation. A test run's hooks add its
// fixtures, captures, traces and frame limit.
#pragma once

#include "app/driver/loop/presentation_pacer.h"
#include "app/driver/process_state.h"

namespace zorvane::app {

struct RunState;
class FrameLoopHost;
class LayoutEditorHost;
class RunHooks;

// Runs frames until `loop.running` is cleared (a quit, a restart request, the end of a test
// run). `hooks` is null outside test runs. `clock` is where the loop reads the time and sleeps
// (the pacer, the logic clock, the event pump's key repeats, the frame-debug mode).
void run_main_loop(ProcessState& process, RestartState& loop, RunState& run, FrameLoopHost& host,
                   LayoutEditorHost& editor_host, RunHooks* hooks,
                   const PacerClock& clock = sdl_pacer_clock());

}  // namespace zorvane::app
