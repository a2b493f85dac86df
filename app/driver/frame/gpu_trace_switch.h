// ZORVANE_TRACE_GPU, read once: the frame's renderer and pass lines of test runs (the shadow
// back-end, the shadow receivers, the reflections and the wipe) answer to the one switch the
// window and the start-up work answer to too.
#pragma once

#include "diagnostics/environment.h"

namespace zorvane::app {

using diagnostics::kTraceGpu;

}  // namespace zorvane::app
