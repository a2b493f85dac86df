// ZORVANE_TRACE_GPU_RAYS: why a ray pass fell back or a hardware back-end declined a frame. One
// switch for the window's submissions and the driver's requests.
#pragma once

#include "diagnostics/environment.h"

namespace zorvane::app {

inline diagnostics::EnvironmentSwitch kTraceGpuRays{"ZORVANE_TRACE_GPU_RAYS"};

}  // namespace zorvane::app
