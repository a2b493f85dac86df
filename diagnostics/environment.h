// The process environment, read in one place, and the one rule every switch follows: a switch is
// on when its variable is set to anything but "0" (the empty value included), off when it is
// unset or "0". Variables that carry a value (a count, a path, a name) are read as text.
#pragma once

#include <atomic>
#include <cstdint>

namespace zorvane::diagnostics {

// The rule over a variable's text; null (unset) is off.
bool switch_on(const char* text);

// The variable's text, or null when it is unset.
const char* environment_value(const char* name);

// The switch `name` as the environment holds it now.
bool environment_switch(const char* name);

// A scripted test run: ZORVANE_TEST_FRAMES is set (its count may be 0). Read on every call; the
// driver's test-run settings read the same variable for the frame count.
inline constexpr const char* kTestRunVariable = "ZORVANE_TEST_FRAMES";
bool test_run();

// An environment switch read once, at its first use. Costs one predictable branch when off.
class EnvironmentSwitch {
 public:
  explicit constexpr EnvironmentSwitch(const char* variable) : variable_(variable) {}
  EnvironmentSwitch(const EnvironmentSwitch&) = delete;
  EnvironmentSwitch& operator=(const EnvironmentSwitch&) = delete;

  bool on() const {
    const int8_t state = state_.load(std::memory_order_relaxed);
    return state >= 0 ? state == 1 : read();
  }
  const char* variable() const { return variable_; }

  // Tests turn a switch on or off regardless of the environment; reset() reads it again.
  void force(bool on) { state_.store(on ? 1 : 0, std::memory_order_relaxed); }
  void reset() { state_.store(-1, std::memory_order_relaxed); }

 private:
  bool read() const;

  const char* variable_;
  mutable std::atomic<int8_t> state_{-1};
};

// ZORVANE_TRACE_GPU: the GPU road's lines, from the start-up work to the frame's renderer and
// passes. The frame code reads it once through the switch; the start-up work looks at the
// variable itself on every call.
inline constexpr const char* kTraceGpuVariable = "ZORVANE_TRACE_GPU";
inline EnvironmentSwitch kTraceGpu{kTraceGpuVariable};

}  // namespace zorvane::diagnostics
