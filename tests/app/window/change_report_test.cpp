/*
 * Checks that a status repeated frame after frame is traced once, until it changes or is cleared.
 * report() writes when its text differs from the one it holds, and clear() drops that text
 * silently, so the same failure prints again when it returns. Each ChangeReport holds its own
 * state, while the capture collects the lines of both in order.
 */
#include "app/window/change_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "diagnostics/trace.h"

namespace zorvane::app {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(ChangeReport, HundredFramesOfOneFailurePrintOneLine) {
  diagnostics::ScopedCapture capture;
  ChangeReport fsr1;
  for (int frame = 0; frame < 100; ++frame) {
    fsr1.report("fsr1: GPU FSR1 output exceeds the storage binding limit");
  }
  EXPECT_THAT(capture.lines(),
              ElementsAre("fsr1: GPU FSR1 output exceeds the storage binding limit"));
}

TEST(ChangeReport, ANewStateOrARecurrenceIsPrintedAgain) {
  diagnostics::ScopedCapture capture;
  ChangeReport fsr1;
  ChangeReport motion_blur;
  struct Frame {
    const char* fsr1_status;  // null: the enqueue succeeded
    bool underlay_failed;
  };
  // Frame 0 prints both lines and frame 2 prints B. Frames 3 and 4 clear motion blur and then
  // FSR1, so frame 5 prints motion blur again and frame 6 prints B again.
  const Frame frames[] = {
      {"fsr1: A", true}, {"fsr1: A", true}, {"fsr1: B", true}, {"fsr1: B", false},
      {nullptr, false},  {nullptr, true},   {"fsr1: B", true}, {"fsr1: B", true},
  };
  for (const Frame& f : frames) {
    if (f.fsr1_status != nullptr) {
      fsr1.report(f.fsr1_status);
    } else {
      fsr1.clear();
    }
    if (f.underlay_failed) {
      motion_blur.report("motion-blur-live: unavailable input combination");
    } else {
      motion_blur.clear();
    }
  }
  EXPECT_THAT(capture.lines(),
              ElementsAre("fsr1: A", "motion-blur-live: unavailable input combination", "fsr1: B",
                          "motion-blur-live: unavailable input combination", "fsr1: B"));
}

TEST(ChangeReport, ClearingAloneWritesNothing) {
  diagnostics::ScopedCapture capture;
  ChangeReport report;
  report.clear();
  report.clear();
  EXPECT_THAT(capture.lines(), IsEmpty());
}

}  // namespace
}  // namespace zorvane::app
