// The timing profile of a test run: the distribution ranks, the warm-up frames left out, and the
// slow-frame records.
#include "app/driver/test_runs/run_profile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace zorvane::app {
namespace {

using ::testing::ElementsAre;

TEST(TestRunProfile, DistributionRanks) {
  EXPECT_FALSE(distribution_of({}));
  // 1..100 microseconds, shuffled: rank n/2 is 51, 95n/100 is 96, 99n/100 is 100.
  std::vector<uint64_t> series;
  // Pushed in descending order, so the ranks come out right only if the series gets sorted. The
  // extra 999 ns shows that nanoseconds are cut down to microseconds, not rounded: 100,999 ns
  // prints as 100.
  for (uint64_t i = 100; i >= 1; --i) series.push_back(i * 1000 + 999);
  const Distribution d = *distribution_of(series);
  EXPECT_EQ(distribution_line("frame-work", d),
            "frame-work-distribution-us median=51 p95=96 p99=100 max=100");
  // With one sample the ranks 1/2, 95/100 and 99/100 all divide down to 0, so every figure is that
  // sample, and 2500 ns prints as 2.
  const Distribution one = *distribution_of({2500});
  EXPECT_EQ(distribution_line("render", one), "render-distribution-us median=2 p95=2 p99=2 max=2");
}

TEST(TestRunProfile, WarmupAndSlowFrames) {
  // Distributions on, two warm-up frames, and a slow-frame limit of 1000 microseconds, although
  // the frame times themselves are added in nanoseconds.
  TestRunProfile profile(true, 2, 1000);
  for (uint64_t frame = 0; frame < 4; ++frame) {
    // Only frame 1 takes 1500 us; the others stay at 900, under the limit.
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
  // Frame 1 lies inside the warm-up and is still listed: the warm-up trims the distributions, not
  // the slow-frame records. Fields that were not set print 0.
  EXPECT_THAT(profile.slow_frame_lines(),
              ElementsAre("slow-frame-us frame=1 logic-tick=2 total=1500 logic=100 "
                          "background=300 world=50 composite=0 present=400 bg=16 flow=9 "
                          "terrain-batches=0 scene-retire=0 scene-encode=0 scene-submit=0 "
                          "draws=0"));
  // A scene that stayed on the GPU carries its submission's cost.
  TestRunProfile gpu(false, 0, 800);
  // The three scene times are converted from nanoseconds (250,000 becomes 250), while draws and
  // terrain batches are plain counts. The record appears although this profile has its
  // distributions switched off.
  gpu.add({.frame = 3,
           .total = 1'000'000,
           .scene = {.retire_ns = 12'000,
                     .encode_ns = 250'000,
                     .submit_ns = 40'000,
                     .draws = 17,
                     .terrain_batches = 2}});
  EXPECT_THAT(gpu.slow_frame_lines(),
              ElementsAre("slow-frame-us frame=3 logic-tick=0 total=1000 logic=0 background=0 "
                          "world=0 composite=0 present=0 bg=0 flow=0 terrain-batches=2 "
                          "scene-retire=12 scene-encode=250 scene-submit=40 draws=17"));
  // Frames 2 and 3 are profiled.
  EXPECT_THAT(profile.distribution_lines(false, 1),
              ElementsAre("presentation-pacing: final=0 vsync=1",
                          "logic/audio-distribution-us median=100 p95=100 p99=100 max=100",
                          "frame-work-distribution-us median=350 p95=350 p99=350 max=350",
                          "present-interval-distribution-us median=3000 p95=3000 p99=3000 "
                          "max=3000",
                          "input-to-present-distribution-us median=800 p95=800 p99=800 max=800",
                          "render-distribution-us median=750 p95=750 p99=750 max=750"));

  // Not even the presentation-pacing line comes out, though its two values are taken from the
  // arguments and not from any frame.
  const TestRunProfile quiet(false, 0, std::nullopt);
  EXPECT_TRUE(quiet.slow_frame_lines().empty());
  EXPECT_TRUE(quiet.distribution_lines(true, 0).empty());
}

TEST(TestRunProfile, RenderProfileLine) {
  // Grouped values are joined by slashes in array order, and interpolation pairs the interpolated
  // frames with all frames, here 7/100. The composite time and the layer cache are left unset and
  // print zeros.
  RenderProfileValues v{.background = 812,
                        .world = 40,
                        .present = 1900,
                        .bg_cache = {3, 5, 92},
                        .modes = {0, 40, 60, 0, 0, 0, 0, 2},
                        .hud = true,
                        .interpolated = 7,
                        .frames = 100,
                        .cuts = {1, 2, 0}};
  EXPECT_EQ(render_profile_line(v),
            "render-profile-us background=812 world=40 composite=0 present=1900 bg-cache=3/5/92 "
            "layer-cache=0/0 modes=0/40/60/0/0/0/0/2 hud=1 interpolation=7/100 cuts=1/2/0");
}

// The stage means and the interpolation count cover the frames from the warm-up on; the HUD flag
// is the last frame's.
TEST(TestRunProfile, RenderStageSumsAfterWarmup) {
  // One warm-up frame: frame 0 carries a 90 ms background time that would lift the mean from 3000
  // us to 24750 us if it were counted.
  TestRunProfile profile(false, 1, std::nullopt);
  // Frame 0's 0.5 would count as interpolated but falls in the warm-up; 0.0 and 1.0 lie exactly on
  // a tick.
  const double fractions[] = {0.5, 0.0, 0.25, 1.0};
  for (uint64_t frame = 0; frame < 4; ++frame) {
    // The HUD flag is true until the last frame, so a flag that was merely remembered once seen
    // would fail the check below.
    profile.add({.frame = frame,
                 .background = frame == 0 ? 90'000'000U : 3'000'000U,
                 .world = 1'000 * frame,
                 .present = 2'500'000,
                 .interpolation = fractions[frame],
                 .hud = frame != 3});
  }
  RenderProfileValues v;
  profile.render_stages().fill(v);
  EXPECT_EQ(profile.render_stages().frames(), 3u);
  EXPECT_EQ(v.background, 3000u);
  EXPECT_EQ(v.world, 2u);  // (1000 + 2000 + 3000) ns / 3 frames
  EXPECT_EQ(v.present, 2500u);
  EXPECT_EQ(v.interpolated, 1u);  // only 0.25 lies strictly between two ticks
  EXPECT_FALSE(v.hud);
  // Without a distribution switch the profile prints no distributions.
  EXPECT_TRUE(profile.distribution_lines(false, 0).empty());
}

TEST(TestRunProfile, TickCutsByKind) {
  struct Row {
    const char* name;
    TickMarks next;
    std::array<uint64_t, 3> counts;
  };
  // The start sits close to both wrap points, z near the top of the signed 16-bit range and the
  // gameframe near the top of the unsigned one, so that small steps across them can be tried.
  const TickMarks start{.camera = {.position = {100, 0, 32000}},
                        .scene = 4,
                        .gameframe = 65000,
                        .gameframe_read = true};
  const auto moved = [&](int32_t x, int32_t z) {
    TickMarks m = start;
    m.camera.position = {x, 0, z};
    return m;
  };
  const auto frame = [&](uint16_t gameframe, uint64_t scene, bool read = true) {
    TickMarks m = start;
    m.gameframe = gameframe;
    m.scene = scene;
    m.gameframe_read = read;
    return m;
  };
  // The counts are camera, scene and gameframe cuts, in that order. Limits are inclusive and
  // distances wrap at 65536: z from 32000 to -32000 is a step of 1536, and gameframe 65000 to 7656
  // is 536 + 7656 = 8192, still no cut. A scene change takes the place of the gameframe cut in the
  // same tick, and an unread gameframe is not compared.
  const Row rows[] = {
      {"still", start, {0, 0, 0}},
      {"camera steps 4096", moved(4196, 32000), {0, 0, 0}},
      {"camera jumps 4097", moved(4197, 32000), {1, 0, 0}},
      {"camera wraps the short way", moved(100, -32000), {0, 0, 0}},
      {"scene change", frame(65000, 5), {0, 1, 0}},
      {"gameframe wraps by 8192", frame(7656, 4), {0, 0, 0}},
      {"gameframe jumps 8193", frame(7657, 4), {0, 0, 1}},
      {"gameframe jump in a new scene", frame(7657, 5), {0, 1, 0}},
      {"gameframe unread", frame(7657, 4, false), {0, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh counter for each row. The first observation only sets the marks to compare with, as
    // the "still" row shows by counting nothing, and the second is judged against it.
    TickCuts cuts;
    cuts.observe(start);
    cuts.observe(row.next);
    EXPECT_EQ(cuts.counts(), row.counts);
  }
}

}  // namespace
}  // namespace zorvane::app
