/*
 * Follows light and view rays through water: water_receiver colours what a ray below the surface
 * meets, water_surface_sample starts from a screen pixel, and WaterCausticVisibility tells whether
 * sunlight entering at a surface point reaches a receiver. Camera space has y pointing down, so
 * the floor lies at y = 640 and casters above the water have negative y. Mode 0 serves as the
 * caustic-free reference that other modes are compared with. A scene must be built before any ray
 * is traced through it.
 */
#include "render/surfaces/water_caustics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "render/surfaces/water_waves.h"

namespace zorvane::render {
namespace {

using shadows::Scene;
using shadows::Vec3;

constexpr float kFlat = 1e12F;  // a footprint that fades every wave to exactly 0

Scene built(const std::vector<shadows::Triangle>& triangles = {}) {
  Scene scene;
  // All triangles go in before build(), so the returned scene is ready for tracing.
  for (const shadows::Triangle& t : triangles) scene.add(t);
  scene.build();
  return scene;
}

// A horizontal quad at camera-space height y.
std::vector<shadows::Triangle> roof(double y, double half, uint8_t colour = 0,
                                    bool coloured = false) {
  // Two triangles share the diagonal from (-half, -half) to (half, half), so the quad has no gap
  // at the origin, where the vertical test rays pass.
  return {{{-half, y, -half}, {half, y, -half}, {half, y, half}, colour, colour, coloured},
          {{-half, y, -half}, {half, y, half}, {-half, y, half}, colour, colour, coloured}};
}

std::vector<Rgba8> palette() {
  std::vector<Rgba8> p(256, Rgba8{0, 0, 0, 255});
  // Entry 7 is chosen for easy squares: 255 / 255 = 1, 0 and 51 / 255 = 0.2, giving the albedo (1,
  // 0, 0.04).
  p[7] = {255, 0, 51, 255};
  return p;
}

// The surface at height 0 of camera space, the floor 640 below it.
WaterCaustics water(uint32_t mode) {
  WaterCaustics c;
  c.mode = mode;
  c.time = 2.5F;
  c.focal = 100;
  c.center_x = 50;
  c.center_y = 50;
  return c;
}

// What the Part's absorption makes of `albedo` over `distance`.
LinearRgb absorbed(const LinearRgb& albedo, float distance) {
  // Red fades fastest and blue slowest. Over the 639.95 units down to the floor about 0.20 of the
  // red, 0.60 of the green and 0.80 of the blue is kept; the water colour fills the rest.
  const float kept[3] = {std::exp(-0.0025F * distance), std::exp(-0.0008F * distance),
                         std::exp(-0.00035F * distance)};
  LinearRgb out;
  for (int k = 0; k < 3; ++k) out[k] = kept[k] * albedo[k] + (1.0F - kept[k]) * kWaterColour[k];
  return out;
}

// The default ray starts 0.05 below the surface and points straight down, so distances to a
// horizontal receiver come out 0.05 short of its depth.
LinearRgb straight_down(const Scene& scene, const WaterCaustics& c, float footprint,
                        const Vec3& origin = {0, 0.05, 0}, const Vec3& direction = {0, 1, 0}) {
  const std::vector<Rgba8> p = palette();
  return water_receiver(scene, c, origin, direction, p, kWaterColour, footprint, nullptr);
}

TEST(WaterCaustics, FlatWaterFocusesNothing) {
  // Level water does not bend vertical light, so the surface point is the receiver's own (12, -7)
  // and only the loss with depth remains: exp(-300 / 1600) is about 0.83.
  const caustics_detail::CausticSample s =
      caustics_detail::water_caustic_sample(12, -7, 3, 300, kFlat);
  EXPECT_EQ(s.intensity, std::exp(-300.0F / 1600.0F));
  EXPECT_EQ(s.u, 12);
  EXPECT_EQ(s.v, -7);
  // At depth 0 the intensity is 0 even with the waves at full size.
  EXPECT_EQ(caustics_detail::water_caustic_sample(12, -7, 3, 0, 0).intensity, 0);
}

TEST(WaterCaustics, FlatWaterLeavesTheFloorColour) {
  // Without casters the ray ends on the sand 639.95 below its origin; g = 1.
  const Scene empty = built();
  const LinearRgb expected = absorbed(kSandColour, 639.95F);
  EXPECT_EQ(straight_down(empty, water(3), kFlat), expected);
  EXPECT_EQ(straight_down(empty, water(0), kFlat), expected);
}

TEST(WaterCaustics, WavesBrightenOrDarkenTheFloorUnlessShaded) {
  const Scene empty = built();
  const LinearRgb plain = straight_down(empty, water(0), 0);
  // Footprint 0 keeps the waves at full size. Only the ray and mode matter here, since the
  // absorption is the same in both calls.
  const LinearRgb caustic = straight_down(empty, water(3), 0);
  EXPECT_NE(caustic[0], plain[0]);
  // A roof above the surface shades the surface point: no caustic change.
  const Scene shaded = built(roof(-100, 5000));
  // Equality with the mode 0 colour means that shading removes the caustic term and leaves the
  // floor colour itself alone.
  EXPECT_EQ(straight_down(shaded, water(3), 0), plain);
}

TEST(WaterCaustics, ColouredCastersAreSquaredPaletteColours) {
  // A coloured floor 100 below the surface, facing up: albedo (1, 0, 0.04).
  const Scene scene = built(roof(100, 5000, 7, true));
  const LinearRgb expected = absorbed({1.0F, 0.0F, 0.04F}, 99.95F);
  const LinearRgb got = straight_down(scene, water(0), 0);
  // Squaring the palette value may round differently from the literal 0.04, so this allows a few
  // units in the last place.
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(got[k], expected[k]) << k;
}

TEST(WaterCaustics, ASideFacingReceiverGetsNoCaustics) {
  // A wall at x = 100 seen at 45 degrees: its normal is horizontal, so facing is 0.
  const Scene wall = built({{{100, 0, -100}, {100, 1000, -100}, {100, 1000, 100}},
                            {{100, 0, -100}, {100, 1000, 100}, {100, 0, 100}}});
  // From y = 0.05 the ray meets the wall at y = 100.05 and z = 0, well inside its extent, so the
  // wall is hit and not the floor.
  const Vec3 diagonal{std::sqrt(0.5), std::sqrt(0.5), 0};
  EXPECT_EQ(straight_down(wall, water(3), 0, {0, 0.05, 0}, diagonal),
            straight_down(wall, water(0), 0, {0, 0.05, 0}, diagonal));
}

TEST(WaterCaustics, LongPathsTendToTheWaterColourRedFirst) {
  const Scene empty = built();
  const Vec3 shallow = shadows::unit_or_zero({1, 0.5, 0});  // about 1431 units to the floor
  const LinearRgb c = straight_down(empty, water(0), 0, {0, 0.05, 0}, shallow);
  // This inverts the absorption blend to recover the share of floor colour that is kept. Over 1431
  // units it is about 0.03 for red, 0.32 for green and 0.61 for blue.
  const auto left = [&](int k) {
    return (c[k] - kWaterColour[k]) / (kSandColour[k] - kWaterColour[k]);
  };
  EXPECT_LT(left(0), left(1));
  EXPECT_LT(left(1), left(2));
  EXPECT_LT(left(0), 0.05F);
}

TEST(WaterCaustics, RaysThatCannotReachTheFloorGiveTheWaterColour) {
  const Scene empty = built();
  EXPECT_EQ(straight_down(empty, water(0), 0, {0, 0.05, 0}, {0, -1, 0}), kWaterColour);  // up
  EXPECT_EQ(straight_down(empty, water(0), 0, {0, 0.05, 0}, {1, 0, 0}), kWaterColour);
  // This ray does point down, but so slightly that it would need about 640000 units to reach the
  // floor, so it counts as a miss too.
  EXPECT_EQ(straight_down(empty, water(0), 0, {0, 0.05, 0}, {0, 1e-3, 1}), kWaterColour);
  // The ray below would reach the floor, so the palette being one entry short of 256 is what
  // forces the water colour.
  const std::vector<Rgba8> short_palette(255);
  EXPECT_EQ(water_receiver(empty, water(0), {0, 0.05, 0}, {0, 1, 0}, short_palette, kWaterColour, 0,
                           nullptr),
            kWaterColour);
}

TEST(WaterCaustics, SurfaceSamplesNeedARayDownToTheWater) {
  const Scene empty = built();
  WaterCaustics c = water(2);
  c.level = 50;  // the surface 50 below the eye
  const WaterCausticVisibility visibility(empty, c);
  const std::vector<Rgba8> p = palette();
  // Row 49.5 looks level (d . depth_axis = 0); row 20 looks up; row 80 sees the water.
  EXPECT_FALSE(water_surface_sample(empty, c, p, 50, 49.5F, 4, visibility));
  EXPECT_FALSE(water_surface_sample(empty, c, p, 50, 20, 4, visibility));
  const auto seen = water_surface_sample(empty, c, p, 50, 80, 4, visibility);
  // The optional must hold a value before the loop dereferences it, so a failure has to end the
  // test here.
  ASSERT_TRUE(seen);
  for (float channel : *seen) {
    EXPECT_GT(channel, 0);
    EXPECT_LT(channel, 1);
  }
  EXPECT_EQ(water_surface_sample(empty, c, p, 50, 80, 4, visibility), seen);  // repeatable

  // Each copy spoils one input of the pixel that was just seen, so that input alone accounts for
  // the missing sample.
  WaterCaustics no_focal = c, nan_time = c;
  no_focal.focal = 0;
  nan_time.time = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(water_surface_sample(empty, no_focal, p, 50, 80, 4, visibility));
  EXPECT_FALSE(water_surface_sample(empty, nan_time, p, 50, 80, 4, visibility));
}

TEST(WaterCaustics, VisibilityNeedsAClearPathAndOpenSky) {
  const Scene empty = built();
  const WaterCaustics c = water(3);
  const WaterCausticVisibility open(empty, c);
  EXPECT_EQ(open({0, 640, 0}, {10, 0, 0}), 1.0F);
  // Receiver and surface point are only 0.001 apart here, and such a short path counts as not
  // visible.
  EXPECT_EQ(open({0, 640, 0}, {0.001F, 640, 0}), 0.0F);  // too close to tell
  // This roof lies between the floor and the surface and cuts the path inside the water.
  const Scene between = built(roof(300, 5000));
  EXPECT_EQ(WaterCausticVisibility(between, c)({0, 640, 0}, {10, 0, 0}), 0.0F);
  // This one is above the surface: the path in the water is clear, but the light from the sky is
  // blocked before it gets there.
  const Scene above = built(roof(-50, 5000));
  EXPECT_EQ(WaterCausticVisibility(above, c)({0, 640, 0}, {10, 0, 0}), 0.0F);
}

}  // namespace
}  // namespace zorvane::render
