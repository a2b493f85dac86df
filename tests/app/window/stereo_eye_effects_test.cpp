#include "app/window/stereo_eye_effects.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/window/stereo_eye_fog.h"

namespace zorvane::app {
namespace {

StereoEyeValues eye_effects_values(uint32_t depth = 0) {
  return {.separation = 16.0, .convergence = 1024.0, .focal_length = 256.0, .reticle_depth = depth};
}

// Each eye's copy carries its parallax (backdrop and background alike), its eye number and
// margin-star offset, and the depth enhancements' centre moved by focal x offset / convergence;
// the frame's own request is unchanged.
TEST(StereoEyeEffects, EachEyeCarriesItsParallax) {
  PresentationEffects frame;
  frame.parallax_shift = 3.0;
  frame.depth_enhancements.centre_x = 100.0F;
  frame.depth_enhancements.focal_x = 512.0F;
  for (const uint32_t eye : {0U, 1U}) {
    SCOPED_TRACE(eye);
    const StereoEyeEffects out = stereo_eye_effects(frame, eye, eye_effects_values());
    ASSERT_TRUE(out.failure.empty());
    const float sign = eye == 0 ? -1.0F : 1.0F;
    // b = 256 x (+-8) / 1024 = +-2; the value is -b.
    EXPECT_EQ(out.effects.background_value, -2.0F * sign);
    EXPECT_EQ(out.effects.environment.backdrop_x_offset, -2.0F * sign);
    EXPECT_EQ(out.effects.stereo_eye, eye + 1);
    EXPECT_EQ(out.effects.margin_star_parameter, 8.0F * sign);
    EXPECT_EQ(out.effects.parallax_shift, 3.0);  // no crosshair depth: the mono shift
    EXPECT_EQ(out.effects.depth_enhancements.centre_x, 100.0F + 512.0F * 8.0F * sign / 1024.0F);
  }
  EXPECT_EQ(frame.stereo_eye, 0u);
  EXPECT_EQ(frame.background_value, 0.0F);
}

// A crosshair depth puts the screen-fixed layers at it: P x o x (1/C - 1/D).
TEST(StereoEyeEffects, ACrosshairDepthSetsTheScreenFixedShift) {
  const StereoEyeEffects out = stereo_eye_effects({}, 1, eye_effects_values(16));
  ASSERT_TRUE(out.failure.empty());
  EXPECT_DOUBLE_EQ(out.effects.parallax_shift, 256.0 * 8.0 * (1.0 / 1024.0 - 1.0 / 16.0));
}

// Unusable projections fail with "background projection", whatever else the frame holds.
TEST(StereoEyeEffects, AnUnusableProjectionFailsFirst) {
  PresentationEffects frame;
  const std::vector<uint8_t> mask(4);
  frame.shadow_mask = &mask;  // would fail later: no eye masks
  for (const StereoEyeValues values :
       {StereoEyeValues{.separation = 0, .convergence = 1024, .focal_length = 256},
        StereoEyeValues{.separation = 16, .convergence = -1, .focal_length = 256},
        StereoEyeValues{.separation = 16, .convergence = 1024, .focal_length = 0}}) {
    EXPECT_EQ(stereo_eye_effects(frame, 0, values).failure, "background projection");
  }
}

// With any shadow in the frame each eye needs its own mask, on the CPU or resident; the eye's
// replaces the frame's.
TEST(StereoEyeEffects, EachEyeTakesItsOwnShadowMask) {
  const std::vector<uint8_t> mono(4);
  const std::vector<uint8_t> left(4);
  PresentationEffects frame;
  frame.shadow_mask = &mono;
  EXPECT_EQ(stereo_eye_effects(frame, 0, eye_effects_values()).failure, "missing eye shadow mask");

  frame.eye_shadow_masks[0] = &left;
  frame.eye_shadow_owners[1] = 77;
  const StereoEyeEffects l = stereo_eye_effects(frame, 0, eye_effects_values());
  ASSERT_TRUE(l.failure.empty());
  EXPECT_EQ(l.effects.shadow_mask, &left);
  EXPECT_FALSE(l.effects.shadow_owner);
  const StereoEyeEffects r = stereo_eye_effects(frame, 1, eye_effects_values());
  ASSERT_TRUE(r.failure.empty());
  EXPECT_EQ(r.effects.shadow_mask, nullptr);
  EXPECT_EQ(r.effects.shadow_owner, 77u);

  // No shadow anywhere: nothing to check.
  EXPECT_TRUE(stereo_eye_effects({}, 1, eye_effects_values()).failure.empty());
}

// The duplicated fog policy's eye scene: every caster moved by -f in x, colours cleared, built.
TEST(StereoEyeEffects, TheDuplicatedFogSceneIsShiftedByTheEyeOffset) {
  render::shadows::Scene scene;
  scene.add({.a = {1, 2, 3},
             .b = {4, 5, 6},
             .c = {7, 9, 4},
             .colour = 5,
             .dither_colour = 6,
             .coloured = true});
  scene.build();
  const render::shadows::Scene eye = stereo_eye_fog_scene(scene, -8.0);
  ASSERT_EQ(eye.triangles.size(), 1u);
  EXPECT_EQ(eye.triangles[0].a.x, 9.0);
  EXPECT_EQ(eye.triangles[0].b.x, 12.0);
  EXPECT_EQ(eye.triangles[0].c.x, 15.0);
  EXPECT_EQ(eye.triangles[0].c.y, 9.0);
  EXPECT_FALSE(eye.triangles[0].coloured);
  EXPECT_EQ(eye.triangles[0].colour, 0);
  EXPECT_TRUE(eye.built);
}

}  // namespace
}  // namespace zorvane::app
