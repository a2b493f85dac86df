/*
 * Tests the startup log and the optional timing lines around startup work. StartupTrace is driven
 * by clocks that the test moves by hand, so whole log files can be compared exactly; it must
 * append, and must swallow its own failures. trace_startup_work is switched by an environment
 * variable and uses real time, so its tests set the variable first, then start capturing, and
 * match the milliseconds by pattern.
 */
#include "app/shell/startup_trace.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/file_io_faults.h"
#include "tests/support/temp_folder.h"

namespace zorvane::app {
namespace {

namespace fs = std::filesystem;
using ::testing::MatchesRegex;
using ::testing::ThrowsMessage;
using zorvane::testing::read_text;
using zorvane::testing::TempFolder;
using namespace std::chrono_literals;

// A clock the test moves by hand.
struct ManualClock {
  std::chrono::steady_clock::time_point now{};
  std::chrono::system_clock::time_point wall{};

  StartupClock startup_clock() {
    // The lambdas read the members through `this` at each call, so later changes take effect. The
    // ManualClock must therefore outlive the trace and stay at the same address.
    return {.steady = [this] { return now; }, .system = [this] { return wall; }};
  }
};

TEST(StartupTrace, WritesTheLaunchLineAndMarksWithMilliseconds) {
  TempFolder folder;
  ManualClock clock;
  clock.now += 5s;  // the origin is wherever the clock stands at construction
  // The extra 999 ms must be cut off and not rounded up: the launch line shows 1700000000.
  clock.wall = std::chrono::system_clock::time_point(1700000000s + 999ms);
  {
    StartupTrace trace(folder.path(), clock.startup_clock());
    // Milliseconds are truncated from the total since construction: 1900 us shows as 1 ms, and
    // after 2 s more 2001900 us shows as 2001 ms.
    clock.now += 1900us;
    trace.mark("window-create");
    clock.now += 2s;
    trace.mark("runtime assets loaded");
  }
  EXPECT_EQ(read_text(folder.path() / "startup.log"),
            "\nlaunch unix-seconds=1700000000\n"
            "0 ms: process started\n"
            "1 ms: window-create\n"
            "2001 ms: runtime assets loaded\n");
}

TEST(StartupTrace, TwoLaunchesAppendTwoBlocks) {
  TempFolder folder;
  ManualClock clock;
  clock.wall = std::chrono::system_clock::time_point(10s);
  StartupTrace first(folder.path(), clock.startup_clock());
  // Moves only the wall clock, which appears in launch lines; marks use the steady clock and stay
  // at 0 ms.
  clock.wall += 60s;
  first.mark("first");
  StartupTrace second(folder.path(), clock.startup_clock());
  second.mark("second");
  // Both traces are still alive here, so a line must reach the file without waiting for the
  // destructor.
  EXPECT_EQ(read_text(folder.path() / "startup.log"),
            "\nlaunch unix-seconds=10\n0 ms: process started\n0 ms: first\n"
            "\nlaunch unix-seconds=70\n0 ms: process started\n0 ms: second\n");
}

TEST(StartupTrace, UnwritableDirectoryDropsEveryLine) {
  TempFolder folder;
  ManualClock clock;
  // The trace must not create the folder, and mark must return normally all the same.
  StartupTrace trace(folder.path() / "missing" / "folder", clock.startup_clock());
  trace.mark("lost");
  EXPECT_FALSE(fs::exists(folder.path() / "missing"));
}

TEST(StartupTrace, FailingClockIsSwallowed) {
  TempFolder folder;
  bool fail = false;
  StartupClock clock = {.steady =
                            [&fail] {
                              if (fail) throw std::runtime_error("no clock");
                              return std::chrono::steady_clock::time_point();
                            },
                        .system = [] { return std::chrono::system_clock::time_point(); }};
  StartupTrace trace(folder.path(), clock);
  // The constructor needs a working clock for its first lines, so the failure is switched on only
  // now.
  fail = true;
  trace.mark("not written");
  EXPECT_EQ(read_text(folder.path() / "startup.log"),
            "\nlaunch unix-seconds=0\n0 ms: process started\n");
}

// The diagnostic lines of one test, as standard error would show them.
class CapturedStandardError {
 public:
  std::string text() const {
    std::string text;
    for (const std::string& line : capture_.lines()) text += line + "\n";
    return text;
  }

 private:
  diagnostics::ScopedCapture capture_;
};

// Sets or clears ZORVANE_TRACE_GPU for one test.
class TraceGpuVariable {
 public:
  explicit TraceGpuVariable(const char* value) {
    // Copies the text, because the pointer from getenv may no longer be valid after setenv. A null
    // old_ records that the variable was unset.
    if (const char* old = std::getenv(kName)) old_ = std::make_unique<std::string>(old);
    // Null and "" are different cases: null removes the variable, while an empty value leaves it
    // set, which counts as on.
    if (value != nullptr) {
      setenv(kName, value, 1);
    } else {
      unsetenv(kName);
    }
  }
  ~TraceGpuVariable() {
    if (old_) {
      setenv(kName, old_->c_str(), 1);
    } else {
      unsetenv(kName);
    }
  }

 private:
  static constexpr const char* kName = "ZORVANE_TRACE_GPU";
  std::unique_ptr<std::string> old_;
};

TEST(TraceStartupWork, PrintsNothingWhenTheSwitchIsUnset) {
  TraceGpuVariable variable(nullptr);
  CapturedStandardError error;
  // The result of the work is passed through even when tracing is off.
  EXPECT_EQ(trace_startup_work("window-create", [] { return 42; }), 42);
  EXPECT_EQ(error.text(), "");
}

TEST(TraceStartupWork, EmptyValueSwitchesItOn) {
  TraceGpuVariable variable("");
  CapturedStandardError error;
  int runs = 0;
  trace_startup_work("renderer-create", [&runs] { ++runs; });
  EXPECT_EQ(runs, 1);
  EXPECT_THAT(error.text(), MatchesRegex("gpu-startup: begin renderer-create\n"
                                         "gpu-startup: end renderer-create ms=[0-9]+\n"));
}

TEST(TraceStartupWork, EndLineAlsoWhenTheWorkThrows) {
  TraceGpuVariable variable("1");
  CapturedStandardError error;
  EXPECT_THAT(
      [] {
        // The explicit int is needed because a lambda that only throws would be deduced as void;
        // this way the variant with a result is tested.
        trace_startup_work("msu-pack-load", []() -> int { throw std::runtime_error("bad pack"); });
      },
      ThrowsMessage<std::runtime_error>("bad pack"));
  // The exception must reach the caller unchanged, yet the end line is printed, so each begin has
  // its end.
  EXPECT_THAT(error.text(), MatchesRegex("gpu-startup: begin msu-pack-load\n"
                                         "gpu-startup: end msu-pack-load ms=[0-9]+\n"));
}

}  // namespace
}  // namespace zorvane::app
