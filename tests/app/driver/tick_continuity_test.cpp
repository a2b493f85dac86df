// The environment clock across the frame counter's wrap, its jumps and new scenes, and the ticks
// after which no frame history may blend.
#include <cstdint>

#include <gtest/gtest.h>

#include "app/driver/tick_continuity.h"

namespace zorvane::app {
namespace {

// Fields left out of a case are 0, so each case names only the values that matter to it.
struct ClockCase {
  const char* name;
  uint16_t gameframe_last = 0;
  uint64_t scene_last = 0;
  uint64_t current = 0;
  uint16_t gameframe = 0;
  uint64_t scene = 0;
  uint64_t expected = 0;
};

TEST(EnvironmentClock, FollowsTheFrameCounterAndRestartsOnJumpsAndNewScenes) {
  // The step is the 16-bit difference of the counters: from 65530 to 4 it is 10, so 70000 becomes
  // 70010. A step above 8192 counts as a jump and the clock takes the counter itself, 8193 rather
  // than 10 + 8193.
  const ClockCase cases[] = {
      {.name = "one frame",
       .gameframe_last = 100,
       .current = 5000,
       .gameframe = 101,
       .expected = 5001},
      {.name = "across the wrap",
       .gameframe_last = 65530,
       .current = 70000,
       .gameframe = 4,
       .expected = 70010},
      {.name = "8192 frames at once still counts",
       .gameframe_last = 0,
       .current = 10,
       .gameframe = 8192,
       .expected = 8202},
      {.name = "8193 restarts at the counter",
       .gameframe_last = 0,
       .current = 10,
       .gameframe = 8193,
       .expected = 8193},
      {.name = "a new scene restarts at the counter",
       .gameframe_last = 100,
       .scene_last = 3,
       .current = 90000,
       .gameframe = 101,
       .scene = 4,
       .expected = 101},
  };
  for (const ClockCase& c : cases) {
    SCOPED_TRACE(c.name);
    EnvironmentClock clock{
        .current = c.current, .gameframe_last = c.gameframe_last, .scene_last = c.scene_last};
    clock.after_tick(c.gameframe, c.scene);
    // Even after a restart, previous holds the clock value from before the tick.
    EXPECT_EQ(clock.previous, c.current);
    EXPECT_EQ(clock.current, c.expected);
    EXPECT_EQ(clock.gameframe_last, c.gameframe);
    EXPECT_EQ(clock.scene_last, c.scene);
  }
}

TEST(EnvironmentClock, BlendsBetweenTicksAndResumesAfterALoadWithoutAJump) {
  EnvironmentClock clock{.previous = 100, .current = 110};
  // Halfway between 100 and 110 is 105. Fractions outside 0 to 1 are held at the ends, so the
  // clock never runs past its two ticks.
  EXPECT_DOUBLE_EQ(clock.at(0.5), 105.0);
  EXPECT_DOUBLE_EQ(clock.at(-1.0), 100.0);
  EXPECT_DOUBLE_EQ(clock.at(7.0), 110.0);
  // A load put 4000 in; the counter now reads 20 in scene 9: the next tick counts from there.
  clock.current = 4000;
  // Without this call the next tick would see a scene change from 0 to 9 and restart at 21. It
  // also moves previous up to 4000, so no blend reaches back to 100.
  clock.resume(20, 9);
  EXPECT_DOUBLE_EQ(clock.at(0.0), 4000.0);
  clock.after_tick(21, 9);
  EXPECT_EQ(clock.current, 4001u);
}

TEST(TickContinuity, ACameraCutOrANewSceneBreaksIt) {
  // The near move is about 361 units long and still blends; the far one is 5000. A new scene
  // breaks continuity even when the camera has not moved.
  const timing::TransformSnapshot here{.position = {0, 0, 0}, .angles = {0, 0, 0}};
  const timing::TransformSnapshot near{.position = {300, 0, -200}, .angles = {100, 0, 0}};
  const timing::TransformSnapshot far{.position = {0, 0, 5000}, .angles = {0, 0, 0}};
  EXPECT_FALSE(tick_breaks_continuity(here, near, 1, 1));
  EXPECT_TRUE(tick_breaks_continuity(here, far, 1, 1));
  EXPECT_TRUE(tick_breaks_continuity(here, here, 1, 2));
}

}  // namespace
}  // namespace zorvane::app
