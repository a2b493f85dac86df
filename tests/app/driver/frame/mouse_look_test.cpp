// The OV edition's mouse look: which flows it turns, how the angles wrap, and the camera orbiting
// the ship and moving along the view.
#include "app/driver/frame/mouse_look.h"
#include "tests/support/q15_matrices.h"

#include <gtest/gtest.h>

namespace zorvane::app {
namespace {

using simulation::GameFlowState;
using simulation::MatrixQ15;

constexpr int16_t kLookOne = 32767;
using zorvane::testing::kIdentityQ15;
// A quarter turn about the vertical axis: x goes to -z, z to x.
constexpr MatrixQ15 kLookQuarterTurn{0, 0, kLookOne, 0, kLookOne, 0, -kLookOne, 0, 0};

TEST(MouseLook, OnlyALevelAndTrainingTurn) {
  EXPECT_TRUE(mouse_look_flow(GameFlowState::kLevel));
  EXPECT_TRUE(mouse_look_flow(GameFlowState::kTraining));
  EXPECT_FALSE(mouse_look_flow(GameFlowState::kTitle));
}

TEST(MouseLook, OffsetsTurnTheFirstTwoAnglesWithinSixteenBits) {
  const timing::TransformSnapshot camera{.position = {1, 2, 3}, .angles = {65000, 10, 77}};
  const timing::TransformSnapshot turned =
      look_turned(camera, {.pitch = 1000.0, .yaw = -20.5, .zoom = 500.0});
  EXPECT_EQ(turned.angles[0], 464u);    // 66000 wraps
  EXPECT_EQ(turned.angles[1], 65526u);  // 10 - 20 wraps below zero
  EXPECT_EQ(turned.angles[2], 77u);
  EXPECT_EQ(turned.position, camera.position);
}

TEST(MouseLook, TheCameraOrbitsTheShipAndMovesAlongTheView) {
  const std::array<double, 3> player{100.0, 0.0, 0.0};
  const std::array<double, 3> camera{100.0, 0.0, -300.0};  // behind the ship
  // No turn: the camera stays where it is (to the Q15 rounding of the identity).
  const std::array<double, 3> same = orbit_camera(camera, player, kIdentityQ15, kIdentityQ15);
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(same[i], camera[i], 0.05) << i;
  // A quarter turn of the view swings the camera about the ship, not about itself.
  const std::array<double, 3> swung = orbit_camera(camera, player, kIdentityQ15, kLookQuarterTurn);
  EXPECT_NEAR(swung[0], 100.0 - 300.0, 0.05);
  EXPECT_NEAR(swung[1], 0.0, 0.05);
  EXPECT_NEAR(swung[2], 0.0, 0.05);
  // The wheel moves the camera back along the view's forward axis (V[2], V[5], V[8]).
  const std::array<double, 3> zoomed = zoom_camera(camera, kIdentityQ15, 640.0);
  EXPECT_NEAR(zoomed[2], -300.0 - 640.0, 0.05);
  EXPECT_DOUBLE_EQ(zoomed[0], camera[0]);
}

TEST(MouseLook, ThePlayerIsFoundBetweenItsSnapshots) {
  render::ObjectSnapshotTable previous, current;
  previous[7] = {.x = 0, .y = 10, .z = 100};
  current[7] = {.x = 100, .y = 10, .z = 200};
  std::array<double, 3> at{};
  ASSERT_TRUE(player_position(previous, current, 7, 0.25, at));
  EXPECT_DOUBLE_EQ(at[0], 25.0);
  EXPECT_DOUBLE_EQ(at[2], 125.0);
  EXPECT_FALSE(player_position(previous, current, 8, 0.5, at)) << "no ship, no orbit";
}

}  // namespace
}  // namespace zorvane::app
