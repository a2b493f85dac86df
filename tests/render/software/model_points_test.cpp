// The worked examples of the point operations: projection, rotation, explosion and the
// crossing of the view plane, exact and continuous.
#include "render/software/model_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zorvane::render {
namespace {

// Q15 stores a factor as a 16-bit integer over 32768, so 1.0 does not fit and 0x7FFF, or 32767 /
// 32768, is the nearest below it. Expected values that pass through this matrix must allow for
// that small loss.
constexpr simulation::MatrixQ15 kIdentity = {0x7FFF, 0, 0, 0, 0x7FFF, 0, 0, 0, 0x7FFF};
// 0x4000 / 0x8000 is exactly one half, so even products come out without rounding.
constexpr simulation::MatrixQ15 kHalf = {0x4000, 0, 0, 0, 0x4000, 0, 0, 0, 0x4000};

// The exact path works on rounded 16-bit values and limits the larger of x and y to 0x3FFF,
// scaling the other to match. With x 0x4000 and y 0x2000 at depth 256, x becomes 0x3FFF and y
// becomes 0x2000 x 0x3FFF / 0x4000 = 8191.5, cut to 0x1FFF. A depth of 0 still counts as in front,
// and the quotient takes the signs of both numbers: -50 x 256 / -100 = +128.
TEST(ModelPoints, ProjectionExamples) {
  struct Case {
    const char* name;
    Vec3 point;
    bool exact = true;
    bool subpixel = false;
    double focal = 256.0;
    ScreenPoint expected;
  } cases[] = {
      {.name = "exact, zero depth pins x to 0x3FFF",
       .point = {100, 0, 0},
       .expected = {128 + 0x3FFF, 112, 0, true}},
      {.name = "exact, behind: x keeps its sign, y flips",
       .point = {-50, 20, -100},
       .expected = {128 + 128, 112 - 51, -100, false}},
      {.name = "exact, the taller axis is pinned",
       .point = {10, 100, 1},
       .expected = {128 + 10 * 0x3FFF / 100, 112 + 0x3FFF, 1, true}},
      {.name = "exact, divisor below 2 counts as 1",
       .point = {1, -1, 1},
       .expected = {128 + 256, 112 - 256, 1, true}},
      {.name = "exact, one below the pin is not pinned",
       .point = {0x3FFF, 0x2000, 256},
       .expected = {128 + 0x3FFF, 112 + 0x2000, 256, true}},
      {.name = "exact, exactly at the pin the shorter axis is scaled",
       .point = {0x4000, 0x2000, 256},
       .expected = {128 + 0x3FFF, 112 + 0x1FFF, 256, true}},
      {.name = "exact, divisor 2 divides",
       .point = {1, -1, 2},
       .expected = {128 + 128, 112 - 128, 2, true}},
      {.name = "exact, rounds coordinates halves away from zero",
       .point = {-0.5, 2.5, 255.5},
       .expected = {128 - 1, 112 + 3, 255.5, true}},
      {.name = "exact, largest depth magnitude",
       .point = {-32768, 0, -32768},
       .expected = {128 + 256, 112, -32768, false}},
      {.name = "focal length other than 256 is continuous",
       .point = {10, 10, 100},
       .focal = 200.0,
       .expected = {128 + 20, 112 + 20, 100, true}},
      {.name = "continuous, zero depth divides by 1",
       .point = {3, 4, 0},
       .exact = false,
       .expected = {128 + 768, 112 + 1024, 0, true}},
      {.name = "continuous truncates without subpixel",
       .point = {0.9, -0.9, 256},
       .exact = false,
       .expected = {128, 112, 256, true}},
      {.name = "continuous keeps fractions with subpixel",
       .point = {0.9, -0.9, 256},
       .exact = false,
       .subpixel = true,
       .expected = {128.9, 111.1, 256, true}},
      {.name = "continuous, behind",
       .point = {10, 0, -256},
       .exact = false,
       .expected = {118, 112, -256, false}},
  };
  for (const Case& c : cases) {
    // The centre is given a quarter off whole numbers on purpose: a path that rounds it yields 128
    // and 112, one that does not yields 128.25 and 111.75.
    const ScreenPoint p = project_point(c.point, c.focal, c.exact, 128.25, 111.75, c.subpixel);
    // The centre is rounded to 16 bits on the exact path only.
    const double shift = (c.exact && c.focal == 256.0) ? 0 : 0.25;
    // Expected positions are written around the centre (128, 112), so an unrounded centre adds a
    // quarter to x here and takes a quarter from y below.
    EXPECT_NEAR(p.x, c.expected.x + shift, 1e-9) << c.name;
    EXPECT_NEAR(p.y, c.expected.y - shift, 1e-9) << c.name;
    // Depth is handed through unrounded, even where the exact path rounds it for the division:
    // 255.5 divides as 256 but is returned as 255.5.
    EXPECT_EQ(p.depth, c.expected.depth) << c.name;
    EXPECT_EQ(p.in_front, c.expected.in_front) << c.name;
  }
}

TEST(ModelPoints, RotationExamples) {
  struct Case {
    const char* name;
    assets::Vec3i point;
    RenderPose pose;
    uint8_t shift = 0;
    Vec3 expected;
  } cases[] = {
      {.name = "exact rotation wraps at 16 bits",
       .point = {40000, 0, 0},
       .pose = {.scale = 1, .rotation = kIdentity, .matrix = true},
       .expected = {-25536, 0, 0}},
      {.name = "exact: shift, scale, Q15 products rounded down, origin rounded",
       .point = {3, -2, 1},
       .pose = {.x = 100.4, .y = -0.5, .z = 7.5, .scale = 1.5, .rotation = kHalf, .matrix = true},
       .shift = 2,
       .expected = {109, -7, 11}},
      {.name = "exact: the row vector times the matrix",
       .point = {0, 100, 0},
       .pose = {.scale = 1,
                .rotation = {0, 0, 0, 0x4000, -0x4000, 0x2000, 0, 0, 0},
                .matrix = true},
       .expected = {50, -50, 25}},
      {.name = "continuous matrix keeps fractions",
       .point = {1, 0, 0},
       .pose = {.z = 0.25, .scale = 2, .rotation = kIdentity, .matrix = true, .subpixel = true},
       .shift = 1,
       .expected = {4 * 32767.0 / 32768.0, 0, 0.25}},
      {.name = "continuous flag counts as subpixel",
       .point = {0, 0, 3},
       .pose = {.scale = 1, .rotation = kHalf, .matrix = true, .continuous = true},
       .expected = {0, 0, 1.5}},
      {.name = "angles: a quarter turn about z",
       .point = {10, 0, 0},
       .pose = {.x = 1, .angles = {0, 0, 16384}, .scale = 1},
       .expected = {1, 10, 0}},
      {.name = "angles: a quarter turn about x",
       .point = {0, 10, 0},
       .pose = {.angles = {16384, 0, 0}, .scale = 1},
       .expected = {0, 0, 10}},
      {.name = "angles: a quarter turn about y",
       .point = {10, 0, 0},
       .pose = {.z = 500, .angles = {0, 16384, 0}, .scale = 1},
       .expected = {0, 0, 490}},
  };
  for (const Case& c : cases) {
    // Angles count 65536 to a full turn, so 16384 is a quarter turn. The quarter turn about y
    // sends x 10 to z -10, which with the origin at 500 gives 490.
    const Vec3 v = rotate(c.point, c.pose, c.shift);
    EXPECT_NEAR(v.x, c.expected.x, 1e-9) << c.name;
    EXPECT_NEAR(v.y, c.expected.y, 1e-9) << c.name;
    EXPECT_NEAR(v.z, c.expected.z, 1e-9) << c.name;
  }
}

// The offset on each axis is the negated normal times the phase, divided by 4 with rounding down.
// A fractional phase blends the two whole phases around it: for a normal of 100, phase 2 gives
// -50, phase 3 gives -75, and 2.5 gives -62.5. The negation comes before the shift, so a normal of
// 3 at phase 1 gives -3 / 4, rounded down to -1, not 0. The pose's scale of 7 has no effect.
TEST(ModelPoints, ExplosionExamples) {
  struct Case {
    const char* name;
    assets::Vec3i normal;
    RenderPose pose;
    Vec3 expected;
  } cases[] = {
      {.name = "phase 2.5 moves halfway from -50 to -75",
       .normal = {0, 100, 0},
       .pose = {.scale = 7, .explosion = 2, .explosion_fraction = 2.5},
       .expected = {0, -62.5, 0}},
      {.name = "intact: no offset whatever the fraction",
       .normal = {0, 100, 0},
       .pose = {.explosion = 0, .explosion_fraction = 2.5},
       .expected = {0, 0, 0}},
      {.name = "whole phase, x and z are mirrored, y always goes up",
       .normal = {40, 20, -8},
       .pose = {.explosion = 3},
       .expected = {-30, -15, 6}},
      {.name = "shift rounds towards minus infinity",
       .normal = {3, 0, 0},
       .pose = {.explosion = 1},
       .expected = {-1, 0, 0}},
      {.name = "lo and hi on both sides of zero blend linearly",
       .normal = {1, 0, 0},
       .pose = {.explosion = 1, .explosion_fraction = 0.5},
       .expected = {-0.5, 0, 0}},
      {.name = "exact matrix mode turns the normal in 16 bits",
       .normal = {0, 0, 100},
       .pose = {.explosion = 4, .rotation = {0, 0, 0, 0, 0, 0, 0x4000, 0, 0}, .matrix = true},
       .expected = {-50, 0, 0}},
  };
  for (const Case& c : cases) {
    assets::Face face;
    face.normal_x = c.normal.x, face.normal_y = c.normal.y, face.normal_z = c.normal.z;
    // In matrix mode the normal is turned first: z 100 times the third row's 0x4000 gives x 50,
    // which phase 4 turns into -50.
    const Vec3 v = explosion_offset(face, c.pose);
    EXPECT_NEAR(v.x, c.expected.x, 1e-9) << c.name;
    EXPECT_NEAR(v.y, c.expected.y, 1e-9) << c.name;
    EXPECT_NEAR(v.z, c.expected.z, 1e-9) << c.name;
  }
}

// The exact form halves the segment in whole numbers. From z -10 and 30 the first midpoint is (50,
// 25) at z 10; halving again towards the end behind gives (25, 12) at z 0, the 12.5 having been
// cut. The continuous form interpolates by 10 / 40 and keeps 12.5. Equal depths have no crossing
// to divide for, so x and y of the first point are returned.
TEST(ModelPoints, NearIntersectionExamples) {
  struct Case {
    const char* name;
    Vec3 a, b;
    bool exact = true;
    Vec3 expected;
  } cases[] = {
      {.name = "exact bisection lands on z = 0 with integral x and y",
       .a = {0, 0, -10},
       .b = {100, 50, 30},
       .expected = {25, 12, 0}},
      {.name = "exact, either order",
       .a = {100, 50, 30},
       .b = {0, 0, -10},
       .expected = {25, 12, 0}},
      {.name = "exact, an end on the plane is still bisected towards",
       .a = {7, 9, 0},
       .b = {100, 50, -30},
       .expected = {8, 9, 0}},
      {.name = "exact, both in front: the bisection stalls and extrapolates",
       .a = {0, 0, 4},
       .b = {8, 4, 6},
       .expected = {2, -2, 0}},
      {.name = "continuous",
       .a = {0, 0, -10},
       .b = {100, 50, 30},
       .exact = false,
       .expected = {25, 12.5, 0}},
      {.name = "continuous, equal depths keep a",
       .a = {3, 4, 5},
       .b = {9, 9, 5},
       .exact = false,
       .expected = {3, 4, 0}},
  };
  for (const Case& c : cases) {
    const Vec3 v = near_intersection(c.a, c.b, c.exact);
    EXPECT_NEAR(v.x, c.expected.x, 1e-9) << c.name;
    EXPECT_NEAR(v.y, c.expected.y, 1e-9) << c.name;
    // Compared without tolerance: the returned point is placed on the plane itself, even when
    // halving did not land there.
    EXPECT_EQ(v.z, 0) << c.name;
  }
}

TEST(ModelPoints, NonFiniteAndHugeInputsStayDefined) {
  // Converting NaN or a huge double to an integer is undefined in C++, so the exact path has to
  // bring such values into range before it converts them.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Vec3 v =
      rotate({1, -1, 1}, {.x = nan, .scale = 1e300, .rotation = kIdentity, .matrix = true}, 0);
  // Comparisons with NaN are false, so these two bounds reject a NaN result as well as one outside
  // 16 bits.
  for (const double c : {v.x, v.y, v.z}) {
    EXPECT_GE(c, -32768);
    EXPECT_LE(c, 32767);
  }
  const ScreenPoint p = project_point({1e300, nan, -1e300}, 256, true, 0, 0, false);
  EXPECT_TRUE(std::isfinite(p.x));
  // A NaN coordinate counts as 0, and with the centre at 0 the projected y is then 0 as well.
  EXPECT_EQ(p.y, 0);
}

}  // namespace
}  // namespace zorvane::render
