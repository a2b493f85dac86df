// The billboard square and the GPU road's input checks: the nearest distance, the 240-pixel
// side, the rounding of the vanishing point, the focal, clip and texture limits.
#include "render/gpu/geometry/billboard_square.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace zorvane::render {
namespace {

// Cases share this upright setup and vary depth and size. At focal length 256 a unit at depth 256
// covers one pixel, so size 64 there gives a side of 64 with its corner at 128 - 32 and 112 - 32.
RenderPose billboard_test_pose(double z, int16_t size) {
  RenderPose pose;
  pose.sprite_model = true;
  pose.z = z;
  pose.sprite_size = size;
  pose.vanish = {128, 112};
  return pose;
}

// The expected side is size times focal over z with the fraction dropped, held to 240, and the
// corner is the rounded vanishing point plus the offset less half the side. For z 128 that is 64 *
// 256 / 128 = 128, so the corner is 128 - 64 = 64 and 112 - 64 = 48. A side below one pixel, such
// as 9 * 256 / 2560 = 0.9, gives no square.
TEST(BillboardSquare, SideAndCorner) {
  struct Case {
    std::string name;
    RenderPose pose;
    std::optional<BillboardSquare> expected;
  };
  // Both halves round away from zero, -2.5 to -3 and 2.5 to 3, which neither truncation nor
  // rounding down would give for the pair.
  RenderPose left_half = billboard_test_pose(256, 64);
  left_half.vanish = {-2.5, 2.5};
  RenderPose offset = billboard_test_pose(512, 64);
  offset.x = 100;   // 50 pixels
  offset.y = -101;  // -50.5 truncated to -50
  const std::vector<Case> cases = {
      {"z 127.9", billboard_test_pose(127.9, 64), std::nullopt},
      {"z 128", billboard_test_pose(128, 64), BillboardSquare{128, 64, 48}},
      {"z not a number", billboard_test_pose(std::nan(""), 64), std::nullopt},
      {"side 240.9", billboard_test_pose(2560, 2409), BillboardSquare{240, 8, -8}},
      {"side 0.9", billboard_test_pose(2560, 9), std::nullopt},
      {"side 241 held to 240", billboard_test_pose(256, 241), BillboardSquare{240, 8, -8}},
      {"side 1", billboard_test_pose(256, 1), BillboardSquare{1, 128, 112}},
      {"size 0", billboard_test_pose(256, 0), std::nullopt},
      {"size -4", billboard_test_pose(256, -4), std::nullopt},
      {"vanish -2.5 and 2.5", left_half, BillboardSquare{64, -3 - 32, 3 - 32}},
      {"offset", offset, BillboardSquare{32, 128 + 50 - 16, 112 - 50 - 16}},
  };
  for (const Case& c : cases) {
    const std::optional<BillboardSquare> square = billboard_square(c.pose, 256.0);
    // A mismatch ends the test here, so past the continue below the expected value is known to be
    // present as well.
    ASSERT_EQ(square.has_value(), c.expected.has_value()) << c.name;
    if (!square) continue;
    EXPECT_EQ(square->side, c.expected->side) << c.name;
    EXPECT_EQ(square->left, c.expected->left) << c.name;
    EXPECT_EQ(square->top, c.expected->top) << c.name;
  }
}

TEST(BillboardSquare, InputChecks) {
  // Masks of 15 describe 16 texels along each axis, so 16 * 16 = 256 bytes is the exact size and
  // 255 is one short.
  assets::TextureImage texture;
  texture.mask_x = 15;
  texture.mask_y = 15;
  texture.pixels.assign(256, 1);
  struct Case {
    std::string name;
    double focal;
    double x;
    std::array<int32_t, 2> clip;
    size_t texels;
    std::string message;  // empty: accepted
  };
  const std::string coordinate = "GPU billboard coordinate exceeds compensated range";
  const std::string focal_or_clip = "Invalid GPU billboard focal length or clip";
  const std::string texture_size = "Invalid GPU billboard texture size";
  const std::vector<Case> cases = {
      {"16 x 16 of 256 bytes", 256, 0, {0, 0}, 256, ""},
      {"16 x 16 of 255 bytes", 256, 0, {0, 0}, 255, texture_size},
      {"focal 4,096", 4096, 0, {0, 0}, 256, ""},
      {"focal 4,096.5", 4096.5, 0, {0, 0}, 256, focal_or_clip},
      {"focal below 0", -1, 0, {0, 0}, 256, focal_or_clip},
      {"clip (100, 356)", 256, 0, {100, 356}, 256, ""},
      {"clip 1,000,001", 256, 0, {0, 1'000'001}, 256, focal_or_clip},
      {"x 1,000,000", 256, 1'000'000, {0, 0}, 256, ""},
      {"x 1,000,000.5", 256, 1'000'000.5, {0, 0}, 256, coordinate},
      {"x infinite", 256, std::numeric_limits<double>::infinity(), {0, 0}, 256, coordinate},
  };
  for (const Case& c : cases) {
    // Depth 300 and size 64 stay inside the limits, so a refusal can come only from the value the
    // case changes.
    RenderPose pose = billboard_test_pose(300, 64);
    pose.x = c.x;
    pose.clip_columns = c.clip;
    RenderSettings settings;
    settings.focal_length = c.focal;
    // The texture is shared by the cases, so its bytes are set again each time; otherwise the
    // 255-byte case would spoil the ones after it.
    texture.pixels.assign(c.texels, 1);
    if (c.message.empty()) {
      EXPECT_NO_THROW(check_billboard_inputs(pose, settings, texture)) << c.name;
      continue;
    }
    try {
      check_billboard_inputs(pose, settings, texture);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(error.what(), c.message) << c.name;
    }
  }
}

}  // namespace
}  // namespace zorvane::render
