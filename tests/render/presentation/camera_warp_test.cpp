/*
 * Checks the steps from a camera pose to a warped RGBA frame: the pose becomes a rotation matrix,
 * the matrix gives the zoom that keeps the frame's corners inside the source, and the pixels are
 * resampled with both. When no zoom fits, the crop is empty and the warp returns false without
 * touching its output. The matrix and crop are compared with closed formulas, the warp with byte
 * patterns.
 */
#include "render/presentation/camera_warp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zorvane::render {
namespace {

// Byte i is i * 37 + i / 7 modulo 256, so byte 7 is 260 - 256 = 4. Neighbouring bytes differ,
// which makes a misplaced pixel visible.
std::vector<uint8_t> pattern(uint32_t width, uint32_t height) {
  std::vector<uint8_t> rgba(size_t{width} * height * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 37 + i / 7);
  return rgba;
}

TEST(CameraWarp, MatrixRows) {
  const CameraMatrix m = camera_response_matrix({0.1, 0.2, 0.3});
  const double sa = std::sin(0.1), ca = std::cos(0.1), sb = std::sin(0.2);
  const double sc = std::sin(0.3), cc = std::cos(0.3);
  EXPECT_DOUBLE_EQ(m[2], -sb);
  // This entry and m[7] mix all three angles, so a changed order or sign of the rotations would
  // show here.
  EXPECT_DOUBLE_EQ(m[3], sa * sb * cc - ca * sc);
  EXPECT_DOUBLE_EQ(m[7], ca * sb * sc - sa * cc);
  EXPECT_EQ(camera_response_matrix({}), (CameraMatrix{1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST(CameraWarp, CropOfATurnAboutTheViewAxis) {
  // A 41 x 21 frame turned by 0.05 rad needs cos + (20 / 10) sin to keep its corners inside.
  const double angle = 0.05;
  const auto zoom = camera_response_crop(41, 21, 100, 100, camera_response_matrix({0, 0, angle}));
  ASSERT_TRUE(zoom.has_value());
  // The half extents are (41 - 1) / 2 = 20 and (21 - 1) / 2 = 10. The turned corner reaches 10 cos
  // + 20 sin, and dividing by 10 gives about 1.0987.
  const double exact = std::cos(angle) + 2 * std::sin(angle);
  // The zoom may err upwards only, since a smaller one would put a corner outside the frame. The
  // allowed excess is 2^-25, about 3e-8.
  EXPECT_GE(*zoom, exact);
  EXPECT_LT(*zoom - exact, 0.25 / (1 << 24) * 2);
}

TEST(CameraWarp, CropLimits) {
  EXPECT_EQ(camera_response_crop(64, 64, 100, 100, camera_response_matrix({})), 1.0);
  EXPECT_FALSE(camera_response_crop(1, 64, 100, 100, camera_response_matrix({})));
  EXPECT_FALSE(camera_response_crop(64, 64, 0, 100, camera_response_matrix({})));
  // A square frame turned by half a radian needs cos + sin, about 1.36, which is beyond the
  // largest zoom.
  EXPECT_FALSE(camera_response_crop(64, 64, 100, 100, camera_response_matrix({0, 0, 0.5})));
}

TEST(CameraWarp, ZeroPoseCopies) {
  const std::vector<uint8_t> source = pattern(8, 8);
  std::vector<uint8_t> output;
  EXPECT_TRUE(apply_camera_response(source, output, 8, 8, 100, 100, {}));
  EXPECT_EQ(output, source);
  std::vector<uint8_t> in_place = source;
  // Source and output are the same vector, so the output must not be cleared before the source has
  // been read.
  EXPECT_TRUE(apply_camera_response(in_place, in_place, 8, 8, 100, 100, {}));
  EXPECT_EQ(in_place, source);
}

TEST(CameraWarp, RefusalsLeaveTheOutputUntouched) {
  const std::vector<uint8_t> source = pattern(8, 8);
  // The defaults describe a full 8 x 8 frame of 256 bytes with a small turn, and each case changes
  // one field.
  struct Case {
    const char* name;
    uint32_t width = 8;
    double focal = 100;
    CameraResponsePose pose{0.001, 0, 0};
    size_t bytes = 256;
  };
  const Case cases[] = {
      {.name = "turn beyond the largest zoom", .pose = {0, 0, 0.5}},
      {.name = "pose not finite", .pose = {NAN, 0, 0}},
      {.name = "focal length 0", .focal = 0},
      {.name = "one column", .width = 1},
      {.name = "short source", .bytes = 255},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> output{1, 2, 3};
    EXPECT_FALSE(apply_camera_response(std::span(source).first(c.bytes), output, c.width, 8,
                                       c.focal, c.focal, c.pose))
        << c.name;
    EXPECT_EQ(output, (std::vector<uint8_t>{1, 2, 3})) << c.name;
  }
}

TEST(CameraWarp, TinyTurnKeepsAFlatImage) {
  std::vector<uint8_t> flat(16 * 16 * 4, 77);
  std::vector<uint8_t> output;
  EXPECT_TRUE(apply_camera_response(flat, output, 16, 16, 40, 40, {0.002, -0.001, 0}));
  // Resampling a constant has to return it: lost rounding or a sample from outside the frame would
  // give a byte other than 77.
  EXPECT_EQ(output, flat);
}

TEST(CameraWarp, RowWorkersGiveTheSameBytes) {
  const std::vector<uint8_t> source = pattern(48, 40);
  const CameraResponsePose pose{0.01, -0.007, 0.004};
  std::vector<uint8_t> serial;
  std::vector<uint8_t> parallel;
  ASSERT_TRUE(apply_camera_response(source, serial, 48, 40, 60, 60, pose));
  RowWorkers workers;
  workers.set_worker_count(3);
  ASSERT_TRUE(apply_camera_response(source, parallel, 48, 40, 60, 60, pose, &workers));
  EXPECT_EQ(serial, parallel);
  // Shows that the warp moved something, so the comparison above is not between two plain copies.
  EXPECT_NE(serial, source);
}

}  // namespace
}  // namespace zorvane::render
