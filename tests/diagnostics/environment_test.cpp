// The one rule of the environment switches, and the test-run question.
#include "diagnostics/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace zorvane::diagnostics {
namespace {

constexpr const char* kVariable = "ZORVANE_TRACE_ENVIRONMENT_TEST";

// Sets or clears one variable for one scope.
class Variable {
 public:
  Variable(const char* name, const char* value) : name_(name) {
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // Clears the variable instead of putting an earlier value back, so a test that touches one the
  // process may already have must save and restore it itself.
  ~Variable() { unsetenv(name_); }
  Variable(const Variable&) = delete;
  Variable& operator=(const Variable&) = delete;

 private:
  const char* name_;
};

TEST(EnvironmentSwitch, UnsetAndZeroAreOffEverythingElseIsOn) {
  struct Case {
    const char* text;  // nullptr: unset
    bool on;
  };
  // Only the exact text "0" is off: nothing is trimmed or read as a number, so " 0" and "00" are
  // on, as is a variable set to empty text.
  const Case cases[] = {{nullptr, false}, {"0", false}, {"", true},   {"1", true},
                        {"00", true},     {"no", true}, {" 0", true}, {"yes", true}};
  for (const Case& c : cases) {
    const char* shown = c.text != nullptr ? c.text : "(unset)";
    EXPECT_EQ(switch_on(c.text), c.on) << shown;
    const Variable variable(kVariable, c.text);
    EXPECT_EQ(environment_switch(kVariable), c.on) << shown;
    // Built anew for each case, since a switch keeps the first value it reads.
    EnvironmentSwitch once(kVariable);
    EXPECT_EQ(once.on(), c.on) << shown;
  }
}

TEST(EnvironmentSwitch, ATestRunIsAnyFrameCount) {
  const char* kept = environment_value(kTestRunVariable);
  // Copied because the loop below overwrites and clears the variable; afterwards kept only tells
  // whether there was a value to put back.
  const std::string saved = kept != nullptr ? kept : "";
  for (const char* text : {"0", "12", ""}) {
    const Variable variable(kTestRunVariable, text);
    EXPECT_TRUE(test_run()) << text;
  }
  unsetenv(kTestRunVariable);
  EXPECT_FALSE(test_run());
  if (kept != nullptr) setenv(kTestRunVariable, saved.c_str(), 1);
}

}  // namespace
}  // namespace zorvane::diagnostics
