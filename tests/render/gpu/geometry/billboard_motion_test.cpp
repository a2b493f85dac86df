// The geometry depth and per-pixel motion of a billboard: with the flat plane every drawn pixel
// lies at the pose's depth, and the motion settings built from the previous frame's square move
// each pixel to the same place of that square (checked within 1e-3 pixel against the squares'
// arithmetic); the cases the road gives no motion for give none.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "render/gpu/geometry/billboard_square.h"
#include "render/gpu/geometry/gpu_projection.h"
#include "tests/render/gpu/geometry/billboard_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using testing::billboard_pose;

// Created on first use and kept for the process, so all motion tests share one projection pass.
GpuProjection& billboard_motion_projection() {
  static GpuProjection projection;
  return projection;
}

// Checks the settings on the CPU alone. The current pose is always drawable, with a side of 256 *
// 100 / 400 = 64, so each refusal comes from the previous pose.
TEST(BillboardMotionSettings, OnlyTwoSquaresOfOneTextureAreRelated) {
  const assets::Shape shape = testing::billboard_fixture_shape();
  assets::Shape two = shape;
  two.colours.push_back(testing::kBillboardTextureId + 1);
  // The second texture has the same texels under another id, so the refusal below cannot come from
  // a difference in the pixels.
  two.textures.push_back(two.textures[0]);
  two.textures.back().id = testing::kBillboardTextureId + 1;
  const RenderPose pose = billboard_pose(10, 5, 400, 100);
  struct Case {
    std::string name;
    const assets::Shape* shape;
    RenderPose previous;
    bool related;
  };
  // Copies the current pose and applies one change, so each case differs from a related pair in a
  // single field.
  const auto previous = [&](auto change) {
    RenderPose p = pose;
    change(p);
    return p;
  };
  // Distance and size are tested near their limits: z 128 is the nearest that draws, and at z
  // 30,000 the side is 256 * 100 / 30,000, about 0.85, which is below one pixel.
  const std::vector<Case> cases = {
      {"the same square", &shape, pose, true},
      {"moved", &shape, previous([](RenderPose& p) { p.x = -30; }), true},
      {"not a billboard", &shape, previous([](RenderPose& p) { p.sprite_model = false; }), false},
      {"another texture", &two, previous([](RenderPose& p) { p.sprite_colour = 1; }), false},
      {"z 127.9", &shape, previous([](RenderPose& p) { p.z = 127.9; }), false},
      {"size 0", &shape, previous([](RenderPose& p) { p.sprite_size = 0; }), false},
      {"side below 1", &shape, previous([](RenderPose& p) { p.z = 30000; }), false},
      {"x beyond 1,000,000", &shape, previous([](RenderPose& p) { p.x = 1'000'001; }), false},
      {"vanish not a number", &shape, previous([](RenderPose& p) { p.vanish[0] = NAN; }), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<MotionSurfaceSettings> motion = billboard_motion_settings(
        *c.shape, pose, c.previous, RenderSettings{}, 512, 448, {2, 2}, {0.25F, -0.5F});
    // Stops the test if the answer is wrong, so the checks below never read an empty optional.
    // Unrelated cases end at the next line.
    ASSERT_EQ(motion.has_value(), c.related);
    if (!motion) continue;
    EXPECT_EQ(motion->width, 512u);
    EXPECT_EQ(motion->height, 448u);
    EXPECT_EQ(motion->reset, 0u);
    EXPECT_EQ(motion->jitter_x, 0.25F);
    EXPECT_EQ(motion->jitter_y, -0.5F);
    // These are rows of an identity matrix: a billboard's motion brings in no rotation.
    EXPECT_EQ(motion->previous_row0, (Float4{1, 0, 0, 0}));
    EXPECT_EQ(motion->previous_row2, (Float4{0, 0, 1, 0}));
    // The square can be dereferenced because this pose is known to draw.
    const BillboardSquare now = *billboard_square(pose, 256);
    // Side and corner in physical pixels, twice the logical ones. Here x = 10 moves the square by
    // 6.4, cut to 6, so left is 128 + 6 - 32 = 102; y = 5 moves it by 3, so top is 83. The
    // expected values are 128, 128, 204 and 166.
    EXPECT_EQ(motion->current_projection,
              (Float4{static_cast<float>(now.side * 2), static_cast<float>(now.side * 2),
                      static_cast<float>(now.left * 2), static_cast<float>(now.top * 2)}));
  }
}

class BillboardMotion : public zorvane::testing::GpuDeviceTest {};

TEST_F(BillboardMotion, EveryDrawnPixelMovesToItsPlaceInThePreviousSquare) {
  const assets::Shape shape = testing::billboard_fixture_shape();
  RenderSettings settings;
  settings.scale = 2;
  const RenderPose pose = billboard_pose(0, 0, 400, 100);  // side 64
  struct Case {
    std::string name;
    RenderPose previous;
  };
  RenderPose sideways = pose;
  sideways.x = -40;  // 25.6 pixels: the square was 25 logical pixels to the left
  RenderPose nearer = pose;
  nearer.z = 320;  // side 80, corner 128 - 40
  // 30 * 256 / 320 moves the square 24 pixels down, so its top is 112 + 24 - 40 = 96, against 80
  // for the current one.
  nearer.y = 30;
  const std::vector<Case> cases = {{"static", pose}, {"sideways", sideways}, {"nearer", nearer}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the plane is asked for. With no previous pose the pass hands back no motion, and the
    // test builds the settings itself.
    const testing::BillboardDrawOptions options{.want_plane = true};
    const testing::BillboardDrawn drawn =
        testing::gpu_billboard(device(), shape, pose, settings, options);
    ASSERT_NE(drawn.output.geometry_depth, nullptr);
    const uint32_t width = drawn.output.width, height = drawn.output.height;
    ASSERT_EQ(drawn.depths.size(), size_t{width} * height);
    const std::optional<MotionSurfaceSettings> motion =
        billboard_motion_settings(shape, pose, c.previous, settings, width, height, {2, 2}, {0, 0});
    ASSERT_TRUE(motion.has_value());
    SDL_GPUBuffer* motion_buffer = nullptr;
    // A second submission that reads the depths the billboard draw left. It must run before the
    // billboard raster draws again, because that draw may replace the buffer.
    testing::submit_and_wait(device(), [&](SDL_GPUCommandBuffer* commands) {
      motion_buffer = billboard_motion_projection().enqueue_motion_surface(
          device(), commands, drawn.output.geometry_depth, *motion);
    });
    ASSERT_NE(motion_buffer, nullptr) << billboard_motion_projection().status();
    // Four floats for each pixel; the first two are the move in x and y, and the other two are not
    // checked here.
    const std::vector<std::array<float, 4>> moved =
        zorvane::testing::read_gpu_words<std::array<float, 4>>(device(), motion_buffer,
                                                               width * height);
    ASSERT_EQ(moved.size(), size_t{width} * height);

    const BillboardSquare now = *billboard_square(pose, 256);
    const BillboardSquare before = *billboard_square(c.previous, 256);
    size_t covered = 0, wrong = 0;
    std::string first;
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const size_t i = size_t{y} * width + x;
        // Index 0 means not drawn. That holds because the fixture's texels are never 0 and there
        // is no background.
        const bool drawn_here = drawn.picture.frame.pixels[i] != 0;
        // Physical pixel centre to its place in the square, then into the previous square.
        const double u = (x + 0.5 - now.left * 2.0) / (now.side * 2.0);
        const double v = (y + 0.5 - now.top * 2.0) / (now.side * 2.0);
        // For the sideways case the corners are 71 and 96, so each drawn pixel moves by (71 - 96)
        // * 2 = -50. For the nearer case the previous square is larger, so the move varies: the
        // leftmost drawn pixel, x = 192, moves by 0.5 / 128 * 160 + 176 - 192.5 = -15.875.
        const double ex = drawn_here ? u * before.side * 2.0 + before.left * 2.0 - (x + 0.5) : 0;
        const double ey = drawn_here ? v * before.side * 2.0 + before.top * 2.0 - (y + 0.5) : 0;
        const float depth = drawn.depths[i];
        covered += drawn_here ? 1 : 0;
        // Pixels outside the square must show no motion and depth 0. The depth is compared exactly
        // because the flat plane gives the pose's z unchanged, while the motion is computed in
        // floats and gets a tolerance.
        const bool right = std::abs(moved[i][0] - ex) <= 1e-3 &&
                           std::abs(moved[i][1] - ey) <= 1e-3 &&
                           (drawn_here ? depth == 400.0F : depth == 0.0F);
        if (right) continue;
        // Only the first wrong pixel is described; the rest are counted, so a broken pass does not
        // print thousands of lines.
        if (wrong++ == 0) {
          first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): moved (" +
                  std::to_string(moved[i][0]) + ", " + std::to_string(moved[i][1]) +
                  ") expected (" + std::to_string(ex) + ", " + std::to_string(ey) + "), depth " +
                  std::to_string(depth);
        }
      }
    }
    // The side of 64 at scale 2 covers 128 x 128 = 16,384 pixels in all three cases, since only
    // the previous pose changes. Without this count an empty draw could pass.
    EXPECT_EQ(covered, size_t{64 * 64 * 4});
    EXPECT_EQ(wrong, 0u) << "first: " << first;
  }
}

// A focal length of 0 is in range but shows nothing: the draw still succeeds with its plane.
TEST_F(BillboardMotion, FocalZeroWithAPlaneDrawsNothingAndSucceeds) {
  const assets::Shape shape = testing::billboard_fixture_shape();
  RenderSettings settings;
  settings.focal_length = 0;
  const RenderPose pose = billboard_pose(0, 0, 400, 100);
  // The previous pose is the pose itself, so the missing motion below comes from the focal length
  // and not from a lost input.
  const testing::BillboardDrawOptions options{.want_plane = true, .previous = &pose};
  const testing::BillboardDrawn drawn =
      testing::gpu_billboard(device(), shape, pose, settings, options);
  ASSERT_NE(drawn.output.pixels, nullptr) << drawn.raster_status;
  EXPECT_TRUE(testing::painted_box(drawn.picture.frame).empty());
  EXPECT_FALSE(drawn.motion.has_value());
}

// The pass hands motion back only for a draw without a background, with a previous pose and
// with geometry depths (the flat plane).
TEST_F(BillboardMotion, NoMotionWithoutPlanePreviousPoseOrOverABackground) {
  const assets::Shape shape = testing::billboard_fixture_shape();
  const RenderPose pose = billboard_pose(0, 0, 400, 100);
  const testing::SpanGrid back = testing::background_spans(256, 224);
  struct Case {
    std::string name;
    testing::BillboardDrawOptions options;
  };
  // Each case breaks one of the three conditions and keeps the other two.
  const std::vector<Case> cases = {
      {"no plane", {.want_plane = false, .previous = &pose}},
      {"no previous pose", {.want_plane = true}},
      {"over a background", {.want_plane = true, .background = &back, .previous = &pose}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::BillboardDrawn drawn =
        testing::gpu_billboard(device(), shape, pose, RenderSettings{}, c.options);
    // The draw itself must succeed; a refused one would have no motion either.
    EXPECT_NE(drawn.output.pixels, nullptr);
    EXPECT_FALSE(drawn.motion.has_value());
  }
}

}  // namespace
}  // namespace zorvane::render
