// ZORVANE_TRACE_GPU, read once: the frame's renderer and pass lines of test runs (the shadow
// back-end, the shadow receivers, the reflections and the wipe) all answer to it.
#pragma once

#include "diagnostics/trace.h"

namespace zorvane::app {

inline diagnostics::TraceSwitch kTraceGpu{"ZORVANE_TRACE_GPU"};

}  // namespace zorvane::app
