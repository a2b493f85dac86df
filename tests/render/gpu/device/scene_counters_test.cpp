// Scene counters: the per-frame line, the distribution at the end of a run, and silence when
// the switch is unset.
#include "render/gpu/device/scene_counters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

namespace zorvane::render::scene_counters {
namespace {

using ::testing::HasSubstr;

// Two additions to one counter sum up, 4096 + 4 = 4100, and counters never touched still print as
// 0. The false passed to end_frame prints the line but keeps the frame out of the distribution.
TEST(SceneCounters, AFrameLineTakesAndResetsEveryTotal) {
  SceneCounterTable table(true);
  table.add(Counter::kModels, 3);
  table.add(Counter::kUploadBytes, 4096);
  table.add(Counter::kUploadBytes, 4);
  table.add(Counter::kCompactTileLists, 1);
  std::ostringstream out;
  table.end_frame(out, 17, false);
  EXPECT_EQ(out.str(),
            "scene-counters frame=17 models=3 compute-passes=0 full-frame-dispatches=0 "
            "bounded-dispatches=0 raster-commands=0 raster-bytes=0 upload-bytes=4100 "
            "compact-tile-lists=1\n");
  EXPECT_EQ(table.total(Counter::kUploadBytes), 0u);
  std::ostringstream summary;
  table.print_summary(summary);  // the frame was not recorded
  EXPECT_EQ(summary.str(), "");
}

// With a single sample every rank falls on it. A counter without additions still gives a sample of
// 0 for the frame, so models reports frames=1 rather than being left out.
TEST(SceneCounters, OneFrameGivesEqualRanks) {
  SceneCounterTable table(true);
  table.add(Counter::kRasterBytes, 7);
  std::ostringstream lines;
  table.end_frame(lines, 0, true);
  std::ostringstream summary;
  table.print_summary(summary);
  EXPECT_THAT(summary.str(),
              HasSubstr("scene-counters-distribution raster-bytes median=7 p95=7 p99=7 max=7 "
                        "frames=1\n"));
  EXPECT_THAT(
      summary.str(),
      HasSubstr("scene-counters-distribution models median=0 p95=0 p99=0 max=0 frames=1\n"));
}

TEST(SceneCounters, AHundredFramesGiveIndices49_94And98) {
  SceneCounterTable table(true);
  std::ostringstream lines;
  // Values 1000..1099 in a shuffled order: the k-th smallest is 1000 + k.
  for (uint64_t frame = 0; frame < 100; ++frame) {
    // 37 and 100 share no factor, so the hundred frames visit each remainder once. The order
    // matters: frame 49 adds 1013, so a summary that read its samples unsorted would not give the
    // median of 1049.
    table.add(Counter::kComputePasses, 1000 + (frame * 37) % 100);
    table.end_frame(lines, frame, true);
  }
  std::ostringstream summary;
  table.print_summary(summary);
  EXPECT_THAT(summary.str(), HasSubstr("scene-counters-distribution compute-passes median=1049 "
                                       "p95=1094 p99=1098 max=1099 frames=100\n"));
}

TEST(SceneCounters, FramesBeforeTheWarmUpAreReportedButNotSummarised) {
  SceneCounterTable table(true);
  std::ostringstream lines;
  for (uint64_t frame = 0; frame < 10; ++frame) {
    table.add(Counter::kModels, frame < 5 ? 1000 : 1);
    // The third argument marks the frame as recorded from frame 5 on. Had the early frames been
    // kept, the summary would show max=1000 and frames=10.
    table.end_frame(lines, frame, frame >= 5);
  }
  EXPECT_THAT(lines.str(), HasSubstr("scene-counters frame=0 models=1000 "));
  std::ostringstream summary;
  table.print_summary(summary);
  EXPECT_THAT(summary.str(), HasSubstr("scene-counters-distribution models median=1 p95=1 p99=1 "
                                       "max=1 frames=5\n"));
}

// A table built with false drops additions at once, so the total is already 0 before a frame ends.
// Asking for the frame to be recorded makes no difference.
TEST(SceneCounters, OffNothingIsKeptOrPrinted) {
  SceneCounterTable table(false);
  table.add(Counter::kModels, 5);
  EXPECT_EQ(table.total(Counter::kModels), 0u);
  std::ostringstream out;
  table.end_frame(out, 1, true);
  table.print_summary(out);
  EXPECT_EQ(out.str(), "");
}

// The process's switch is read once, so each state is checked in a process of its own.
TEST(SceneCountersDeathTest, TheProcessSwitchDecidesAtFirstUse) {
  // The threadsafe style starts the test binary anew for each child, so the switch is still unread
  // there. A plain fork would inherit a value that an earlier test had already caused to be read.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports enabled() through its exit code, with 0 for the expected state. Output goes
  // to std::cerr because a death test matches its pattern against stderr, and here that must be
  // empty.
  EXPECT_EXIT(
      {
        unsetenv("ZORVANE_TRACE_SCENE_COST");
        add(Counter::kModels, 2);
        end_frame(std::cerr, 1, true);
        print_summary(std::cerr);
        std::exit(enabled() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "^$");
  // The exit code is turned round here: 0 now means enabled. One recorded frame with 2 models
  // gives both the frame line and a median of 2.
  EXPECT_EXIT(
      {
        setenv("ZORVANE_TRACE_SCENE_COST", "", 1);
        add(Counter::kModels, 2);
        end_frame(std::cerr, 1, true);
        print_summary(std::cerr);
        std::exit(enabled() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0),
      "scene-counters frame=1 models=2 .*\nscene-counters-distribution models median=2 ");
}

}  // namespace
}  // namespace zorvane::render::scene_counters
