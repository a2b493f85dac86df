/*
 * Pins down the exact text of diagnostic lines and console addresses, and how lines are captured
 * and switches read. Tests of lines open a ScopedCapture first, write through the free functions
 * and then compare what the capture collected. The switch test changes the process environment, so
 * it clears its variable at the end.
 */
#include "diagnostics/trace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "diagnostics/console_address.h"

namespace zorvane::diagnostics {
namespace {

using ::testing::ElementsAre;

TEST(DiagnosticsTest, LinesAreTopicThenKeyValuePairs) {
  ScopedCapture capture;
  line("voxtel-launch", {{"unknown", console_address_field(0x1FDC9D)}});
  line("voxtel-launch", {{"end", "$000000"}, {"error", quoted("bad length")}});
  // With no pairs the topic still keeps its colon, but no space follows it.
  line("empty", {});
  warning("track 3 could not be decoded");
  EXPECT_THAT(capture.lines(), ElementsAre("voxtel-launch: unknown=$1FDC9D",
                                           "voxtel-launch: end=$000000 error=\"bad length\"",
                                           "empty:", "warning: track 3 could not be decoded"));
}

TEST(DiagnosticsTest, NestedCapturesTakeLinesInnermostFirstAndRestoreTheOuterOne) {
  ScopedCapture outer;
  {
    ScopedCapture inner;
    write_line("inner");
    EXPECT_THAT(inner.lines(), ElementsAre("inner"));
  }
  write_line("outer");
  EXPECT_THAT(outer.lines(), ElementsAre("outer"));
}

TEST(DiagnosticsTest, LinesFromSeveralThreadsAreAllCaptured) {
  ScopedCapture capture;
  std::thread first([] {
    for (int i = 0; i < 100; ++i) write_line("a");
  });
  std::thread second([] {
    for (int i = 0; i < 100; ++i) write_line("b");
  });
  first.join();
  second.join();
  // Only the total is checked, as the order in which the two threads' lines mix is not fixed.
  EXPECT_EQ(capture.lines().size(), 200u);
}

TEST(DiagnosticsTest, SwitchReadsItsVariableOnceAtFirstUse) {
  struct Case {
    const char* value;  // nullptr: unset
    bool on;
  };
  const Case cases[] = {{nullptr, false}, {"", true}, {"0", false}, {"1", true}, {"yes", true}};
  for (const Case& c : cases) {
    // Built before the variable is set, so a switch that read its value on construction would fail
    // here.
    EnvironmentSwitch trace("ZORVANE_TRACE_DIAGNOSTICS_TEST");
    if (c.value == nullptr) {
      unsetenv("ZORVANE_TRACE_DIAGNOSTICS_TEST");
    } else {
      setenv("ZORVANE_TRACE_DIAGNOSTICS_TEST", c.value, 1);
    }
    EXPECT_EQ(trace.on(), c.on) << (c.value ? c.value : "(unset)");
    // Later changes of the environment are not seen until reset.
    setenv("ZORVANE_TRACE_DIAGNOSTICS_TEST", c.on ? "0" : "1", 1);
    EXPECT_EQ(trace.on(), c.on);
    trace.reset();
    EXPECT_EQ(trace.on(), !c.on);
    // The environment still holds the opposite value here, so this passes only if force overrides
    // it.
    trace.force(c.on);
    EXPECT_EQ(trace.on(), c.on);
  }
  unsetenv("ZORVANE_TRACE_DIAGNOSTICS_TEST");
}

TEST(ConsoleAddressTest, Forms) {
  EXPECT_EQ(hex_digits(0), "0");
  EXPECT_EQ(hex_digits(0x1FDC9D), "1fdc9d");
  EXPECT_EQ(console_address(0x7E0000), "$7e0000");
  EXPECT_EQ(console_address(0xFFFFFFFFFFull), "$ffffffffff");
  // The field form is upper case and padded to six digits, so 0x8000 gains two zeros; the other
  // forms give lower case.
  EXPECT_EQ(console_address_field(0x8000), "$008000");
  EXPECT_EQ(console_address_field(0x1FDC9D), "$1FDC9D");
}

}  // namespace
}  // namespace zorvane::diagnostics
