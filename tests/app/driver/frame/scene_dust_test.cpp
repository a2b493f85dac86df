/*
 * Tests two decisions about the dots behind a scene: which drawing they get, and how far the dust
 * is shifted. The first depends on the game flow, the signed dots mode and the grid lines setting;
 * the second matters on the controls screens, where the dust has to follow the vanishing point.
 */
#include "app/driver/frame/scene_dust.h"

#include <gtest/gtest.h>

namespace zorvane::app {
namespace {

using simulation::GameFlowState;

// A negative mode means dust whatever the lines setting, 0 means nothing, and 1 means a grid whose
// form the setting picks. The map and continue screens draw nothing even with a mode that would
// draw in a level.
TEST(SceneDust, DotsModeAndFlowChooseTheDrawing) {
  struct Case {
    GameFlowState flow;
    int8_t dots;
    bool lines;
    DotsDrawing expected;
  };
  const Case cases[] = {
      {GameFlowState::kLevel, -1, false, DotsDrawing::kDust},
      {GameFlowState::kLevel, -128, true, DotsDrawing::kDust},
      {GameFlowState::kLevel, 0, true, DotsDrawing::kNothing},
      {GameFlowState::kLevel, 1, false, DotsDrawing::kGridLattice},
      {GameFlowState::kLevel, 1, true, DotsDrawing::kGridLines},
      {GameFlowState::kPlanetMap, -1, false, DotsDrawing::kNothing},
      {GameFlowState::kPlanetMapFirstEntry, 1, false, DotsDrawing::kNothing},
      {GameFlowState::kContinueScreen, -1, false, DotsDrawing::kNothing},
      {GameFlowState::kControlsMenu, -1, false, DotsDrawing::kDust},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.flow) << " dots " << int{c.dots});
    EXPECT_EQ(choose_dots_drawing(c.flow, c.dots, c.lines), c.expected);
  }
}

TEST(SceneDust, ControlsScreensCentreTheDustOnTheVanishingPoint) {
  EXPECT_EQ(dust_offset({.flow = GameFlowState::kLevel, .vanish_x = 50}), DustOffset{});
  // The offset is measured from the scene's centre: 100 + 16 - 128 = -12 across and 60 - 96 = -36
  // down.
  EXPECT_EQ(dust_offset({.flow = GameFlowState::kControlsMenu,
                         .vanish_x = 100,
                         .vanish_y = 60,
                         .message_left = 16,
                         .viewport_height = 192,
                         .scene_width = 256,
                         .scene_height = 192}),
            (DustOffset{100 + 16 - 128, 60 - 96}));
  // With the 224-line viewport the point also moves down by 16, half of the 32 lines beyond 192,
  // giving 16 - 112 = -96.
  EXPECT_EQ(dust_offset({.flow = GameFlowState::kControlsTestFlight,
                         .vanish_x = 0,
                         .vanish_y = 0,
                         .message_left = 16,
                         .viewport_height = 224,
                         .scene_width = 256,
                         .scene_height = 224}),
            (DustOffset{16 - 128, 16 - 112}));
}

}  // namespace
}  // namespace zorvane::app
