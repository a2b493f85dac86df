// The stage between the event pump and the pacer that brings the window in line with the
// settings: the test runs' settings cycles, the renderer-recovery report (run before and after the
// settings are pushed, so a GPU request that fails in this frame is reported in this frame), the
// SR request, the retirement of the previous GPU configuration in test runs on the native road,
// the frame-effect options with the render-options epoch, and the host's vendor flag.
#pragma once

#include <cstdint>

#include "app/driver/process_state.h"

namespace zorvane::simulation {
class GameSimulation;
}

namespace zorvane::app {

struct RunState;

// The settings cycles of a test run at `frame` (0 never changes anything): every 240 frames
// ZORVANE_TEST_GPU_SETTINGS_CYCLE turns the GPU-heavy settings up or down, every 8 frames
// ZORVANE_TEST_RENDERER_CYCLE flips the renderer between GPU and Software. Each change prints
// its line.
void apply_renderer_test_cycles(const TestRunSettings& test, uint64_t frame,
                                simulation::GameSimulation& game);

// Reads and clears the window's fallback reason, or else the one start-up left. After a GPU
// request that ended on Software the setting says Software too, the settings are adopted (saved
// where settings may be saved), the start-up log says why and "renderer-recovery: ..." goes to
// standard error. True when there was something to report.
bool report_renderer_recovery(ProcessState& process, RunState& run);

// The whole stage, once per frame.
void apply_renderer_changes(ProcessState& process, RunState& run);

}  // namespace zorvane::app
