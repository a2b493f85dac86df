// The ticks after which no frame history may blend.
#include <cstdint>

#include <gtest/gtest.h>

#include "app/driver/loop/tick_continuity.h"

namespace zorvane::app {
namespace {

TEST(TickContinuity, ACameraCutOrANewSceneBreaksIt) {
  const timing::TransformSnapshot here{.position = {0, 0, 0}, .angles = {0, 0, 0}};
  const timing::TransformSnapshot near{.position = {300, 0, -200}, .angles = {100, 0, 0}};
  const timing::TransformSnapshot far{.position = {0, 0, 5000}, .angles = {0, 0, 0}};
  // A step of 300 by 200 units (about 361) with a turn of 100 still passes as continuous motion;
  // 5000 units does not.
  EXPECT_FALSE(tick_breaks_continuity(here, near, 1, 1));
  EXPECT_TRUE(tick_breaks_continuity(here, far, 1, 1));
  // Position and angles are identical here, so the differing last two arguments alone must break
  // it.
  EXPECT_TRUE(tick_breaks_continuity(here, here, 1, 2));
}

}  // namespace
}  // namespace zorvane::app
