/*
 * Checks how an object's draw fields and the frame's state become a render pose, and the small
 * choices around it: level of detail, animation frame, sprite size and vanishing point. The pose
 * tests build a visible object with entry_at and a frame with frame_at, override the fields they
 * are about, and pass both to pose_for_visible_object. Object and camera share a matrix whose
 * products overflow, so the resulting rotation alone shows which of the two Q15 products was used.
 */
#include "app/driver/frame/model_pose.h"

#include <gtest/gtest.h>

#include "assets/shape.h"
#include "assets/shape_decoder.h"
#include "tests/support/q15_matrices.h"

namespace zorvane::app {
namespace {

using zorvane::testing::kIdentityQ15;
// Rows and columns whose products overflow Q15, so a wrapping and a saturating product differ.
constexpr simulation::MatrixQ15 kOvershoot = {32767, 32767, 0, 32767, 32767, 0, 0, 0, 32767};

// World position and camera-space position differ in every component for the depth used here, 500,
// so a pose shows which of them it was built from.
VisibleObject entry_at(double depth) {
  VisibleObject e;
  e.handle = 3;
  e.world.position = {100, 200, 300};
  e.world.angles = {1000, 2000, 3000};
  e.camera_space = {1, 2, depth};
  e.depth = depth;
  e.model_rotation = kOvershoot;
  e.lighting_rotation = kIdentityQ15;
  return e;
}

// An object whose strategy equals trail_strategy, 0x8123, counts as a trail. The camera matrix
// overflows when multiplied with the object's; tests about positions replace it with the identity.
PoseFrame frame_at(double alpha, uint32_t fps) {
  PoseFrame f;
  f.camera_matrix = kOvershoot;
  f.lighting_matrix = kIdentityQ15;
  f.alpha = alpha;
  f.presentation_fps = fps;
  f.trail_strategy = 0x8123;
  return f;
}

TEST(ModelPose, ArithmeticFlagsAndMatrixProductFollowRateAndFraction) {
  struct Case {
    const char* name;
    double alpha;
    uint32_t fps = 60;
    bool paused = false;
    uint32_t strategy = 0x9000;
    bool continuous;
    bool subpixel;
    bool saturating;
  };
  // The three results follow different conditions. Continuous needs more than 20 fps and no trail
  // object; subpixel also needs a fraction strictly between 0 and 1 and no pause. The product
  // saturates in every row except at the fractions 0 and 1, where it wraps.
  const Case cases[] = {
      {.name = "between ticks",
       .alpha = 0.5,
       .continuous = true,
       .subpixel = true,
       .saturating = true},
      {.name = "at fraction 0",
       .alpha = 0.0,
       .continuous = true,
       .subpixel = false,
       .saturating = false},
      {.name = "at fraction 1",
       .alpha = 1.0,
       .continuous = true,
       .subpixel = false,
       .saturating = false},
      {.name = "20 fps",
       .alpha = 0.5,
       .fps = 20,
       .continuous = false,
       .subpixel = false,
       .saturating = true},
      {.name = "15 fps",
       .alpha = 0.5,
       .fps = 15,
       .continuous = false,
       .subpixel = false,
       .saturating = true},
      {.name = "21 fps",
       .alpha = 0.5,
       .fps = 21,
       .continuous = true,
       .subpixel = true,
       .saturating = true},
      {.name = "paused",
       .alpha = 0.5,
       .paused = true,
       .continuous = true,
       .subpixel = false,
       .saturating = true},
      {.name = "trail",
       .alpha = 0.5,
       .strategy = 0x8123,
       .continuous = false,
       .subpixel = false,
       .saturating = true},
  };
  // The rotation check in the loop proves nothing unless the two products differ. The first
  // element sums two terms of 32767 * 32767, almost 2.0 in Q15, which does not fit in 16 bits.
  ASSERT_NE(simulation::multiply_matrix_q15(kOvershoot, kOvershoot),
            simulation::multiply_presentation_matrix_q15(kOvershoot, kOvershoot));
  for (const Case& c : cases) {
    PoseFrame f = frame_at(c.alpha, c.fps);
    f.paused = c.paused;
    const ObjectDrawFields object{.shape = 0x8000, .strategy = c.strategy};
    const render::RenderPose pose = pose_for_visible_object(entry_at(500), object, f, false);
    EXPECT_EQ(pose.continuous, c.continuous) << c.name;
    EXPECT_EQ(pose.subpixel, c.subpixel) << c.name;
    EXPECT_TRUE(pose.matrix) << c.name;
    EXPECT_EQ(pose.rotation,
              c.saturating ? simulation::multiply_presentation_matrix_q15(kOvershoot, kOvershoot)
                           : simulation::multiply_matrix_q15(kOvershoot, kOvershoot))
        << c.name;
  }
}

TEST(ModelPose, LevelOfDetailSwitchesAtItsThreeDepths) {
  assets::ShapeHeader header;
  header.address = 0x8400;
  header.lod = {0x8500, 0x8600, 0x8700};
  const struct {
    double depth;
    uint16_t pointer;
  } cases[] = {{0, 0x8400},    {999.9, 0x8400}, {1000, 0x8500}, {1999, 0x8500},
               {2000, 0x8600}, {2999, 0x8600},  {3000, 0x8700}, {90000, 0x8700}};
  // Each threshold belongs to the farther range: 999.9 still takes the header's own address, while
  // exactly 1000 takes the first lod entry.
  for (const auto& c : cases) {
    EXPECT_EQ(assets::ShapeDecoder::select_lod_pointer(header, c.depth), c.pointer) << c.depth;
  }
}

TEST(ModelPose, DropShadowLiesOnTheGroundWithForcedColour) {
  PoseFrame f = frame_at(1.0, 60);
  f.camera_matrix = kIdentityQ15;
  // The camera shares the object's world x of 100, so only height and z remain to be transformed.
  f.camera_position = {100, 0, 0};
  f.ground_height = -40;
  const ObjectDrawFields solid{.shape = 0x8000, .draw_flags = draw_flag::kDropShadow};
  const render::RenderPose shadow = pose_for_visible_object(entry_at(500), solid, f, true);
  EXPECT_TRUE(shadow.force);
  EXPECT_EQ(shadow.forced_colour, 9);
  // The object's world height of 200 is replaced by the ground height. The identity's 32767 is
  // just short of one, so -40 becomes about -39.9988.
  EXPECT_NEAR(shadow.y, -40.0 * 32767 / 32768, 1e-9);
  EXPECT_NEAR(shadow.z, 300.0 * 32767 / 32768, 1e-9);
  // The object's own matrix holds 32767 in both of these places, so the zeros show that the
  // shadow's rotation was flattened.
  EXPECT_EQ(shadow.rotation[1], 0);
  EXPECT_EQ(shadow.rotation[4], 0);

  const ObjectDrawFields flat{.shape = 0x8000, .draw_flags = draw_flag::kFlat};
  // The same true argument leaves a flat object alone: z is the camera-space 500, not the roughly
  // 300 that its world position would give.
  const render::RenderPose own = pose_for_visible_object(entry_at(500), flat, f, true);
  EXPECT_FALSE(own.force);
  EXPECT_DOUBLE_EQ(own.z, 500);  // a flat object keeps its own height
}

TEST(ModelPose, FrameChoiceTable) {
  const FrameChoiceValues values{.id_1 = 11, .red = 22, .white = 33};
  const struct {
    uint8_t flags;
    uint16_t frame;
  } cases[] = {
      {0x00, 7},  // own animation frame
      {draw_flag::kFrameChoice, 11},
      {draw_flag::kAlternatePair, 33},
      {draw_flag::kAlternatePair | draw_flag::kFrameChoice, 22},
      {draw_flag::kAlternatePair | draw_flag::kSprite, 7},
      {draw_flag::kText | draw_flag::kFrameChoice, 0},
  };
  // kFrameChoice picks id_1, kAlternatePair picks white, and both together pick red. A sprite
  // ignores the pair and keeps its own frame.
  for (const auto& c : cases) {
    const ObjectDrawFields o{.draw_flags = c.flags, .own_frame = 7};
    EXPECT_EQ(choose_object_frame(o, values), c.frame) << int{c.flags};
  }
  // Text ignores the frame choice and gives 0 in the table above, but a colour table override
  // takes the place of that 0.
  FrameChoiceValues forced = values;
  forced.colour_table_override = 99;
  EXPECT_EQ(choose_object_frame({.draw_flags = draw_flag::kText}, forced), 99);
}

TEST(ModelPose, SpriteSizeNeverFallsBelowOne) {
  assets::ShapeHeader header;
  header.scale_shift = 2;
  header.values_10 = {0, 0, 0, 4};
  // The size is shifted by scale_shift, the fourth value is added and the sum is doubled: 3 * 4 +
  // 4 = 16, so 32. With -12 the sum is 0, which is raised to 1.
  EXPECT_EQ(sprite_model_size(3, header), (3 * 4 + 4) * 2);
  header.values_10[3] = -100;
  EXPECT_EQ(sprite_model_size(3, header), 1);  // negative
  header.values_10[3] = -12;
  EXPECT_EQ(sprite_model_size(3, header), 1);  // exactly 0
}

TEST(ModelPose, VanishingPointAndExplicitFrames) {
  EXPECT_EQ(model_vanishing_point(112, 80, 16, 224), (std::array<double, 2>{128, 96}));
  EXPECT_EQ(model_vanishing_point(112, 80, 16, 192), (std::array<double, 2>{128, 80}));
  // The sum wraps as a signed 16-bit number: 0x7FFF + 1 is -32768.
  EXPECT_EQ(model_vanishing_point(0x7FFF, 0, 1, 192)[0], -32768.0);

  PoseFrame f = frame_at(1.0, 60);
  f.default_frame = 5;
  // A frame byte with its top bit set is explicit, so 0x83 gives frame 3. The second byte, 0x03,
  // lacks the bit and falls back to default_frame, 5.
  const ObjectDrawFields o{.frames = {0x83, 0x03}, .texture_scroll = {1, 2}};
  const render::RenderPose pose = pose_for_visible_object(entry_at(500), o, f, false);
  EXPECT_EQ(pose.frame, 3u);
  EXPECT_EQ(pose.colour_frame, 5u);
  EXPECT_EQ(pose.texture_scroll, (std::array<uint32_t, 2>{1, 2}));
}

}  // namespace
}  // namespace zorvane::app
