// The scenery's environment clock: it counts the game's frame counter, restarts on a jump or a
// new scene, blends between ticks and stands still while the game is paused.
#include "app/driver/frame/environment_clock.h"

#include <gtest/gtest.h>

namespace zorvane::app {
namespace {

TEST(EnvironmentClock, FollowsTheGamesFrameCounter) {
  struct Step {
    const char* name;
    uint16_t gameframe;
    uint64_t scene;
    uint64_t value;
  };
  const Step steps[] = {
      {"first tick counts from zero", 3, 0, 3},
      {"one frame", 4, 0, 4},
      {"the counter stands still", 4, 0, 4},
      {"the largest step", 4 + 8192, 0, 8196},
      {"a longer jump restarts at the counter", 8196 + 8193, 0, 16389},
      {"another jump", 60000, 0, 60000},
      {"a wrap of the counter is a small step", 4, 0, 60000 + 5540},
      {"a new scene restarts at the counter", 10, 1, 10},
      {"and counts on from there", 12, 1, 12},
  };
  EnvironmentClock clock;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    const uint64_t before = clock.value;
    clock.advance(s.gameframe, s.scene);
    EXPECT_EQ(clock.previous, before);
    EXPECT_EQ(clock.value, s.value);
  }
}

TEST(EnvironmentClock, SecondsBlendBetweenTicksUnlessPaused) {
  EnvironmentClock clock;
  clock.advance(60, 0);
  clock.advance(90, 0);
  EXPECT_FLOAT_EQ(clock.seconds(0.0, false), 1.0F);
  EXPECT_FLOAT_EQ(clock.seconds(0.5, false), 1.25F);
  EXPECT_FLOAT_EQ(clock.seconds(3.0, false), 1.5F);   // clamped
  EXPECT_FLOAT_EQ(clock.seconds(-1.0, false), 1.0F);  // clamped
  EXPECT_FLOAT_EQ(clock.seconds(0.5, true), 1.5F);
}

TEST(EnvironmentClock, ALoadedClockCountsOnFromTheLoadedGame) {
  EnvironmentClock clock;
  clock.advance(100, 7);
  clock.value = 5000;  // put in place by the state load
  clock.settle(200, 9);
  EXPECT_FLOAT_EQ(clock.seconds(0.5, false), 5000.0F / 60);
  clock.advance(201, 9);
  EXPECT_EQ(clock.value, 5001u);
}

}  // namespace
}  // namespace zorvane::app
