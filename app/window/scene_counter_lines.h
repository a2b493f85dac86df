// The GPU road's scene counters as the driver's test-run lines: closed once per presented frame
// and summarised at the end of the run (ZORVANE_TRACE_SCENE_COST; nothing when it is unset).
#pragma once

#include <cstdint>

namespace zorvane::app {

// "scene-counters frame=..."; `record` keeps the frame for the summary (frames after the
// profile's warm-up).
void end_scene_counter_frame(uint64_t frame, bool record);
// "scene-counters-distribution ..." per counter over the recorded frames.
void print_scene_counter_summary();

}  // namespace zorvane::app
