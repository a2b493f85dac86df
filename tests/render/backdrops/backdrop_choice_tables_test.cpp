/*
 * Checks the lookup tables behind the backdrops and the arithmetic that places them. Menu choices
 * and disc entries are compared with literal values, and a missing entry must come back as an
 * empty optional or a null pointer. The placement tests work small cases by hand: blending two
 * scroll states, choosing the nearest copy of a repeating layer, undoing a shear and enlarging a
 * panorama.
 */
#include "render/backdrops/backdrop_choice_tables.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorvane::render {
namespace {

TEST(BackdropChoiceTables, MenuChoices) {
  struct Case {
    uint32_t choice;
    bool runs;
    std::optional<int32_t> origin, horizon;
    std::optional<uint32_t> picture;
  };
  // Empty braces mean no value, which differs from zero: choice 13 has picture 0, while choice 20
  // runs with an origin but neither horizon nor picture. Choice 255 checks a number far above the
  // others.
  const Case cases[] = {
      {0, true, 320, 432, 1},  {2, false, {}, {}, {}},   {7, true, 240, 360, 8},
      {9, true, 248, 360, 6},  {11, true, 312, {}, 18},  {13, true, 248, 360, 0},
      {20, true, 288, {}, {}}, {34, true, 240, 344, 32}, {36, true, 312, 440, 22},
      {23, false, {}, {}, {}}, {255, false, {}, {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(menu_landscape_runs(c.choice), c.runs) << c.choice;
    EXPECT_EQ(menu_landscape_origin(c.choice), c.origin) << c.choice;
    EXPECT_EQ(menu_landscape_horizon(c.choice), c.horizon) << c.choice;
    EXPECT_EQ(menu_landscape_backdrop(c.choice), c.picture) << c.choice;
  }
  EXPECT_EQ(ground_material_names[9], "BUBBLING LAVA");
  EXPECT_EQ(sky_motion_names[2], "SWIRL");
}

TEST(BackdropChoiceTables, DiscGeometry) {
  const BackdropDisc* body = backdrop_disc(19);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->image, 23U);
  EXPECT_EQ(backdrop_disc(21), nullptr);
  const BackdropDescriptor p = disc_descriptor(*body, 4);
  EXPECT_FLOAT_EQ(p[0], 1186.0F / (110 * 1253));
  EXPECT_FLOAT_EQ(p[1], 1181.0F / (110 * 1253));
  EXPECT_FLOAT_EQ(p[2], 1238.0F / 2506);
  EXPECT_EQ(p[3], 4);
  // At p[0] per pixel, the centre at 1247 / 2506 of the picture width lies about 57.8 pixels from
  // its edge.
  EXPECT_FLOAT_EQ(disc_centre_offset(*body), (1247.0F / 2506) / p[0]);
  EXPECT_EQ(disc_ellipse(*body, {10, 20}), (BackdropShape{10, 20, 56, 56}));
  EXPECT_EQ(kRetailCloudDisc.image, 30U);
  EXPECT_EQ(backdrop_disc(31)->diameter[1], 71);
}

TEST(BackdropChoiceTables, RegistrationFollowsTheLayer) {
  // An unsheared layer scrolled to centre (300, 250): the body sits at its offset from it.
  const CelestialScroll still{0, 0, 300, 250};
  const BodyRegistration plain = register_body(still, still, 0.5F, 384, 280);
  EXPECT_FLOAT_EQ(plain.x, 84);
  EXPECT_FLOAT_EQ(plain.y, 30);
  // Half way between centres 300 and 310, and through the 512 wrap when that is shorter.
  EXPECT_FLOAT_EQ(register_body(still, {0, 0, 310, 250}, 0.5F, 384, 280).layer[2], 305);
  // From 300 to 900 is 600 forward, or 88 after taking off one period of 512; half of that gives
  // 344.
  EXPECT_FLOAT_EQ(register_body(still, {0, 0, 900, 250}, 0.5F, 384, 280).layer[2], 344);
  // A body periods away from the layer takes the nearest copy of it.
  const BodyRegistration far = register_body(still, still, 0, 384 + 1024, 280);
  EXPECT_FLOAT_EQ(far.x, 84);
  EXPECT_FLOAT_EQ(far.layer[2], 300 + 1024);
  // Past half a period the next copy is nearer: 384 - 100 = 284 lies 228 before 612.
  EXPECT_FLOAT_EQ(register_body({0, 0, 100, 250}, {0, 0, 100, 250}, 0, 384, 280).x, -228);
  // A sheared layer: s_h 0.5, s_v 0.25, det 0.875.
  const CelestialScroll sheared{0.5F, 0.25F, 0, 0};
  const BodyRegistration s = register_body(sheared, sheared, 0, 100, 100);
  // Solves x + 0.5 y = 100 and 0.25 x + y = 100 together: x is 50 / 0.875, about 57.14, and y
  // about 85.71.
  const float sx = (100 - 0.5F * 100) / 0.875F;
  EXPECT_NEAR(s.x, sx, 1e-4);
  EXPECT_NEAR(s.y, 100 - 0.25F * sx, 1e-4);
}

TEST(BackdropChoiceTables, PanoramaFit) {
  BackdropDescriptor keep{1.0F / 512, 1.0F / 224, 0.5F, 1};
  // A 512-pixel picture is longer than the 340.2-pixel screen diagonal, so the scale is 1 and the
  // descriptor stays as it was.
  EXPECT_EQ(fit_panorama(keep, 256, 224), 1.0F);
  EXPECT_EQ(keep[0], 1.0F / 512);
  BackdropDescriptor wide{1.0F / 256, 1.0F / 224, 0.5F, 1};
  const float s = fit_panorama(wide, 256, 224);
  EXPECT_NEAR(s, std::hypot(256.0F, 224.0F) / 256, 1e-6);
  EXPECT_NEAR(s, 1.329F, 1e-3);
  // The descriptor is changed in place: both steps shrink by the same factor, so 256 pixels of
  // picture now stretch over about 340.2.
  EXPECT_FLOAT_EQ(wide[0], 1.0F / 256 / s);
  EXPECT_FLOAT_EQ(wide[1], 1.0F / 224 / s);
}

}  // namespace
}  // namespace zorvane::render
