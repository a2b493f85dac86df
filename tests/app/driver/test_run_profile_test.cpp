// The timing profile of a test run: the distribution ranks, the warm-up frames left out, and the
// slow-frame records.
#include "app/driver/test_run_profile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace zorvane::app {
namespace {

using ::testing::ElementsAre;

// Feeds known nanosecond times to the profile and compares the text lines it produces in
// microseconds. The ranks are tested on plain series first, then through a profile that collects
// frames with add and is read once they are in.
TEST(TestRunProfile, DistributionRanks) {
  EXPECT_FALSE(distribution_of({}));
  // 1..100 microseconds, shuffled: rank n/2 is 51, 95n/100 is 96, 99n/100 is 100.
  std::vector<uint64_t> series;
  // The extra 999 ns shows that fractions are cut, not rounded: 51,999 ns prints as 51. The
  // descending order shows that the input need not be sorted.
  for (uint64_t i = 100; i >= 1; --i) series.push_back(i * 1000 + 999);
  const Distribution d = *distribution_of(series);
  EXPECT_EQ(distribution_line("frame-work", d),
            "frame-work-distribution-us median=51 p95=96 p99=100 max=100");
  const Distribution one = *distribution_of({2500});
  EXPECT_EQ(distribution_line("render", one), "render-distribution-us median=2 p95=2 p99=2 max=2");
}

TEST(TestRunProfile, WarmupAndSlowFrames) {
  // Two warm-up frames and a limit of 1000 microseconds: frame 1 exceeds it with 1500, the others
  // stay at 900.
  TestRunProfile profile(true, 2, 1000);
  for (uint64_t frame = 0; frame < 4; ++frame) {
    profile.add({.frame = frame,
                 .logic_tick = frame * 2,
                 .total = frame == 1 ? 1'500'000U : 900'000U,
                 .logic = 100'000,
                 .background = 300'000,
                 .world = 50'000,
                 .present = 400'000,
                 .present_interval = frame * 1'000'000,
                 .input_to_present = 800'000,
                 .background_number = 16,
                 .flow = 9});
  }
  // Frame 1 is a warm-up frame and is still listed, since the warm-up shortens only the
  // distributions. There, two intervals remain, 2000 and 3000, and rank 2/2 = 1 picks the second.
  EXPECT_THAT(profile.slow_frame_lines(),
              ElementsAre("slow-frame-us frame=1 logic-tick=2 total=1500 logic=100 "
                          "background=300 world=50 composite=0 present=400 bg=16 flow=9 "
                          "terrain-batches=0 scene-retire=0 scene-encode=0 scene-submit=0 "
                          "draws=0"));
  // Frames 2 and 3 are profiled.
  EXPECT_THAT(profile.distribution_lines(false, 1),
              ElementsAre("presentation-pacing: final=0 vsync=1",
                          "logic/audio-distribution-us median=100 p95=100 p99=100 max=100",
                          "frame-work-distribution-us median=350 p95=350 p99=350 max=350",
                          "present-interval-distribution-us median=3000 p95=3000 p99=3000 "
                          "max=3000",
                          "input-to-present-distribution-us median=800 p95=800 p99=800 max=800",
                          "render-distribution-us median=750 p95=750 p99=750 max=750"));

  // With profiling off, even the pacing line is left out.
  const TestRunProfile quiet(false, 0, std::nullopt);
  EXPECT_TRUE(quiet.slow_frame_lines().empty());
  EXPECT_TRUE(quiet.distribution_lines(true, 0).empty());
}

}  // namespace
}  // namespace zorvane::app
