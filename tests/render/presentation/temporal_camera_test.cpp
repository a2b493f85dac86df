/*
 * Checks the 4 x 4 matrix that takes a point from the current camera's space to the previous
 * camera's. It is built from two poses, each a position and an orientation, and comes with a valid
 * flag that is false for input it cannot map.
 */
#include "render/presentation/temporal_camera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorvane::render {
namespace {

constexpr std::array<double, 9> kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};

TEST(TemporalCamera, PositionsWrapAcrossTheWorldSeam) {
  const TemporalCameraMapping forward =
      temporal_camera_mapping({32760, 0, 5, kIdentity}, {-32760, 0, 0, kIdentity});
  ASSERT_TRUE(forward.valid);
  // 32760 - (-32760) = 65520 wraps to -16 in 16 bits. Elements 12 to 14 hold the translation,
  // current minus previous.
  EXPECT_EQ(forward.values,
            (std::array<float, 16>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -16, 0, 5, 1}));
  const TemporalCameraMapping backward =
      temporal_camera_mapping({-32760, 0, 0, kIdentity}, {32760, 0, 0, kIdentity});
  EXPECT_EQ(backward.values[12], 16.0F);
}

TEST(TemporalCamera, TurnedPreviousCamera) {
  // The previous camera turned a quarter about the view axis: C = B, T = B^T delta.
  const std::array<double, 9> turned{0, -1, 0, 1, 0, 0, 0, 0, 1};
  const TemporalCameraMapping mapping =
      temporal_camera_mapping({10, 0, 0, kIdentity}, {0, 0, 0, turned});
  ASSERT_TRUE(mapping.valid);
  // B^T takes the delta (10, 0, 0) to (0, -10, 0).
  EXPECT_EQ(mapping.values,
            (std::array<float, 16>{0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, -10, 0, 1}));
}

TEST(TemporalCamera, InvalidInputs) {
  EXPECT_FALSE(temporal_camera_mapping({0, 0, 0, {}}, {0, 0, 0, kIdentity}).valid)
      << "singular current orientation";
  EXPECT_FALSE(temporal_camera_mapping({NAN, 0, 0, kIdentity}, {0, 0, 0, kIdentity}).valid);
  std::array<double, 9> huge = kIdentity;
  // Fits a double, but the result is stored as floats, whose largest value is about 3.4e38.
  huge[1] = 1e300;
  EXPECT_FALSE(temporal_camera_mapping({0, 0, 0, kIdentity}, {0, 0, 0, huge}).valid)
      << "beyond single precision";
  std::array<double, 9> tiny = kIdentity;
  // The determinant is 1e-9: not zero, yet too small to be accepted.
  tiny[0] = tiny[4] = tiny[8] = 0.001;
  EXPECT_FALSE(temporal_camera_mapping({0, 0, 0, tiny}, {0, 0, 0, kIdentity}).valid);
}

}  // namespace
}  // namespace zorvane::render
