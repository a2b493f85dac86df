#include <gtest/gtest.h>

#include "render/backdrops/backdrop_image.h"

namespace zorvane::render {
namespace {

constexpr BackdropShapes kNoShapes{};

BackdropDescriptor code(float p3) {
  return {1, 1, 0, p3};
}

TEST(BackdropProjection, CoverageOnTheHorizonLine) {
  // Horizon y = 10 + 0.5 x; (4, 12) lies exactly on it.
  struct Case {
    float code;
    bool covered;
  };
  const Case cases[] = {{0, false}, {6, false}, {8, false}, {7, true}, {10, true}, {1, true}};
  for (const Case& c : cases)
    EXPECT_EQ(BackdropImage::covers(4, 12, 10, 0.5F, code(c.code), kNoShapes), c.covered) << c.code;
  EXPECT_TRUE(BackdropImage::covers(4, 11.9F, 10, 0.5F, code(6), kNoShapes));
}

TEST(BackdropProjection, EllipsesCutAndCover) {
  const BackdropShapes disc{{{50, 50, 10, 5}, {0, 0, 0, 0}}};
  EXPECT_TRUE(BackdropImage::covers(58, 50, 0, 0, code(3), disc));
  EXPECT_FALSE(BackdropImage::covers(50, 56, 0, 0, code(3), disc));
  EXPECT_FALSE(BackdropImage::covers(50, 50, 0, 0, code(3), kNoShapes));  // absent ellipse
  // A panorama is cut out where a body is drawn over it.
  EXPECT_FALSE(BackdropImage::covers(50, 50, 100, 0, code(1), disc));
  EXPECT_TRUE(BackdropImage::covers(70, 50, 100, 0, code(1), disc));
  // Code 4 tests the sheared point: x + 1 * y = 50 + 0 at (0, 50).
  const BackdropShapes sheared{{{50, 50, 10, 5}, {1, 0, 0, 0}}};
  EXPECT_TRUE(BackdropImage::covers(0, 50, 0, 0, code(4), sheared));
  EXPECT_FALSE(BackdropImage::covers(50, 50, 0, 0, code(4), sheared));
}

TEST(BackdropProjection, GroundSqueezeOfCodeTen) {
  const BackdropDescriptor p = code(10);
  EXPECT_FLOAT_EQ(BackdropImage::coordinates(0, 0.8F, 0, 0, 0, p, kNoShapes).v, 0.8F);
  EXPECT_NEAR(BackdropImage::coordinates(0, 1.8F, 0, 0, 0, p, kNoShapes).v, 1.3F, 1e-6);
  // Codes 6-8 clamp, others pass v through.
  EXPECT_EQ(BackdropImage::coordinates(0, 5, 0, 0, 0, code(6), kNoShapes).v, 1.0F);
  EXPECT_EQ(BackdropImage::coordinates(0, -5, 0, 0, 0, code(7), kNoShapes).v, 0.0F);
  EXPECT_EQ(BackdropImage::coordinates(0, 5, 0, 0, 0, code(0), kNoShapes).v, 5.0F);
}

TEST(BackdropProjection, LineDistanceAndScroll) {
  // Slope 0.75: k = 0.8. Point (4, 13) with a = 1: below = (13 - 1 - 3) * 0.8, along = (4 +
  // 9.75) * 0.8.
  const BackdropDescriptor p{0.5F, 2, 0.25F, 1};
  const BackdropPosition at = BackdropImage::coordinates(4, 13, 1, 0.75F, 3, p, kNoShapes);
  EXPECT_NEAR(at.u, (11.0F + 3) * 0.5F, 1e-5);
  EXPECT_NEAR(at.v, 7.2F * 2 + 0.25F, 1e-5);
  // Code 4: the sheared layer position relative to the ellipse centre.
  const BackdropShapes q{{{10, 20, 5, 5}, {0.5F, 0.25F, 2, 3}}};
  const BackdropPosition sheared =
      BackdropImage::coordinates(8, 4, 0, 0, 1, {0.1F, 0.2F, 0.3F, 4}, q);
  EXPECT_NEAR(sheared.u, (0.5F * 4 + 8 + 2 - 10 + 1) * 0.1F, 1e-6);
  EXPECT_NEAR(sheared.v, (0.25F * 8 + 4 + 3 - 20) * 0.2F + 0.3F, 1e-6);
}

TEST(BackdropProjection, CityMoonsAndBodies) {
  const BackdropPosition moon = BackdropImage::coordinates(400, 232, 0, 0, 0, code(8), kNoShapes);
  EXPECT_FLOAT_EQ(moon.u, 0.25F);
  EXPECT_FLOAT_EQ(moon.v, 2.5F);
  // Moon 0 is the right-hand variant; the point is its left edge.
  const BackdropShapes shift{{{0, 0, 0, 0}, {-100, 0, 0, 0}}};
  const BackdropPosition edge = BackdropImage::coordinates(116, 176, 0, 0, 0, code(8), shift);
  EXPECT_FLOAT_EQ(edge.u, 0.5F);
  EXPECT_FLOAT_EQ(edge.v, 2.5F);
  // The second ellipse of code 7 takes the right half of the lower band.
  const BackdropShapes bodies{{{10, 10, 2, 2}, {50, 50, 4, 4}}};
  const BackdropPosition body = BackdropImage::coordinates(54, 50, 0, 0, 0, code(7), bodies);
  EXPECT_FLOAT_EQ(body.u, 1.0F);
  EXPECT_FLOAT_EQ(body.v, 2.5F);
}

TEST(BackdropProjection, FaceAndCloudAtlasRegions) {
  const BackdropShape flat{0, 0, 0, 0};
  const AtlasHit face = face_planet_coordinates(128, 32, flat);
  EXPECT_TRUE(face.inside);
  EXPECT_FLOAT_EQ(face.position[0], 128);
  EXPECT_FLOAT_EQ(face.position[1], 32);
  EXPECT_FALSE(face_planet_coordinates(5, 5, flat).inside);
  const BackdropPosition uv = BackdropImage::coordinates(128, 32, 0, 0, 0, code(5), {{flat, flat}});
  EXPECT_FLOAT_EQ(uv.u, 0.25F);
  EXPECT_FLOAT_EQ(uv.v, 0.0625F);

  const BackdropShape degenerate{1, 1, 0, 0};  // s1 s2 = 1: no inverse
  EXPECT_FALSE(face_planet_coordinates(128, 32, degenerate).inside);
  EXPECT_FALSE(cloud_limb_coordinates(104, 288, degenerate).inside);

  // An unsheared cloud layer repeats every 512 pixels.
  const AtlasHit plain = cloud_limb_coordinates(100, 290, flat);
  const AtlasHit scrolled = cloud_limb_coordinates(100, 290, {0, 0, 512, 0});
  ASSERT_TRUE(plain.inside);
  ASSERT_TRUE(scrolled.inside);
  EXPECT_EQ(plain.position, scrolled.position);
  EXPECT_FLOAT_EQ(plain.position[0], 100);

  // A sheared tile outside the undistorted discs is painted from the black corner texel.
  const BackdropShape shear{0.1F, 0, 0, 0};
  const AtlasHit corner = face_planet_coordinates(18.5F, 305, shear);
  EXPECT_TRUE(corner.inside);
  EXPECT_EQ(corner.position, (std::array<float, 2>{0, 0}));
}

}  // namespace
}  // namespace zorvane::render
