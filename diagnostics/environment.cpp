/*
 * Looks variables up with getenv and reduces their text to on or off, which EnvironmentSwitch
 * keeps after its first use.
 */
#include "diagnostics/environment.h"

#include <cstdlib>
#include <string_view>

namespace zorvane::diagnostics {

bool switch_on(const char* text) {
  return text != nullptr && std::string_view(text) != "0";
}

const char* environment_value(const char* name) {
  return std::getenv(name);
}

bool environment_switch(const char* name) {
  return switch_on(environment_value(name));
}

bool test_run() {
  return environment_value(kTestRunVariable) != nullptr;
}

bool EnvironmentSwitch::read() const {
  const bool enabled = environment_switch(variable_);
  // The exchange stores only while the state is still -1, so a force() that lands first wins and
  // the load returns its value.
  int8_t expected = -1;
  state_.compare_exchange_strong(expected, enabled ? 1 : 0, std::memory_order_relaxed);
  return state_.load(std::memory_order_relaxed) == 1;
}

}  // namespace zorvane::diagnostics
