// The console bridge's diagnostic switches, each read once; tests force them on.
#pragma once

#include "diagnostics/trace.h"

namespace zorvane::simulation {

// "bridge-symbols: missing=N names=..." once per bridge built, listing the names not found.
inline diagnostics::EnvironmentSwitch kTraceSymbols{"ZORVANE_TRACE_SYMBOLS"};
// "voxtel-launch: ..." for a launch with no native routine and for a failed decompression.
inline diagnostics::EnvironmentSwitch kTraceLaunch{"ZORVANE_TRACE_LAUNCH"};

}  // namespace zorvane::simulation
