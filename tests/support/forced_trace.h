// Turns a trace switch on for one scope; afterwards it reads its environment variable again.
#pragma once

#include "diagnostics/trace.h"

namespace zorvane::testing {

class ForcedTrace {
 public:
  explicit ForcedTrace(diagnostics::EnvironmentSwitch& trace) : trace_(trace) {
    trace_.force(true);
  }
  ~ForcedTrace() { trace_.reset(); }
  ForcedTrace(const ForcedTrace&) = delete;
  ForcedTrace& operator=(const ForcedTrace&) = delete;

 private:
  diagnostics::EnvironmentSwitch& trace_;
};

}  // namespace zorvane::testing
