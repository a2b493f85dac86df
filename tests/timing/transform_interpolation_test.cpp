/*
 * Checks how positions, angles, cockpit roll and scroll values are blended between two ticks,
 * mostly at the points where they wrap. The expected values follow the shorter way round a period:
 * 65,536 for positions and angles, 256 for roll, and mask + 1 for scroll. Two further tests cover
 * the snapshot derived from three others and the limit beyond which a camera move counts as a
 * jump.
 */
#include "timing/transform_interpolation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zorvane::timing {
namespace {

// Angles default to zero so that position cases need to name only the coordinates.
TransformSnapshot at(std::int32_t x, std::int32_t y, std::int32_t z, std::uint16_t ax = 0,
                     std::uint16_t ay = 0, std::uint16_t az = 0) {
  return {{x, y, z}, {ax, ay, az}};
}

TEST(Interpolate, PositionsTakeTheShortWayAcrossTheWrap) {
  struct Case {
    std::int32_t previous;
    std::int32_t current;
    double t;
    double expected;
  };
  // In the first row 32752 to -32752 is +32 across the wrap, so halfway is 32768. The result is
  // not folded back into the signed 16-bit range, and a NaN blend factor yields the previous
  // position.
  const Case cases[] = {
      {0x7FF0, -0x7FF0, 0.5, 32768.0},  // forward 0x10, not back through 0
      {-0x7FF0, 0x7FF0, 0.5, -32768.0}, {100, 300, 0.25, 150.0},
      {100, 300, -1.0, 100.0},  // t clamped
      {100, 300, 2.0, 300.0},           {100, 300, std::nan(""), 100.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.previous << " -> " << c.current << " @" << c.t);
    const RenderTransform blended = interpolate(at(c.previous, 0, 0), at(c.current, 0, 0), c.t);
    EXPECT_DOUBLE_EQ(blended.position[0], c.expected);
  }
}

TEST(Interpolate, AnglesWrapIntoOneTurn) {
  struct Case {
    std::uint16_t previous;
    std::uint16_t current;
    double t;
    double expected;
  };
  // 65500 to 100 is +136, and half of that reaches 65568, which wraps to 32. 100 to 65000 is -636,
  // and half of that reaches -218, which wraps to 65318.
  const Case cases[] = {
      {65500, 100, 0.5, 32.0},    {100, 65500, 0.5, 32.0},
      {100, 65000, 0.5, 65318.0}, {0, 0x8000, 0.5, 49152.0},  // a half turn goes the negative way
      {1000, 3000, 0.5, 2000.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.previous << " -> " << c.current);
    const RenderTransform blended =
        interpolate(at(0, 0, 0, 0, c.previous, 0), at(0, 0, 0, 0, c.current, 0), c.t);
    EXPECT_DOUBLE_EQ(blended.angles[1], c.expected);
  }
}

TEST(RelativeBirthSnapshot, WrapsPositionsAndTakesTheReferenceAngles) {
  const TransformSnapshot a = at(0x7000, -5, 10, 1, 2, 3);
  const TransformSnapshot b = at(0x2000, 20, 30, 400, 500, 600);
  const TransformSnapshot c = at(0x1000, 5, 100, 7, 8, 9);
  // Each expected position is a + b - c: -5 + 20 - 5 = 10 and 10 + 30 - 100 = -60. The angles come
  // from b alone.
  const TransformSnapshot born = relative_birth_snapshot(a, b, c);
  EXPECT_EQ(born.position[0], -0x8000);  // 0x8000 sign-extended
  EXPECT_EQ(born.position[1], 10);
  EXPECT_EQ(born.position[2], -60);
  EXPECT_EQ(born.angles, b.angles);
}

TEST(CameraDiscontinuity, FlagsJumpsAbove4096) {
  struct Case {
    TransformSnapshot previous;
    TransformSnapshot current;
    bool discontinuous;
  };
  // The limit is exclusive and applies in both directions: 4096 passes, while -4097 is a jump.
  const Case cases[] = {
      {at(0, 0, 0), at(5000, 0, 0), true},
      {at(0, 0, 0), at(0, 0, 4096), false},
      {at(0, 0, 0), at(0, -4097, 0), true},
      {at(0x7F00, 0, 0), at(-0x7F00, 0, 0), false},     // 0x200 across the wrap
      {at(0, 0, 0, 0x8000, 0, 0), at(0, 0, 0), false},  // angles do not count
  };
  for (const Case& c : cases) {
    EXPECT_EQ(camera_transform_is_discontinuous(c.previous, c.current), c.discontinuous);
  }
}

TEST(CockpitRoll, BlendsOnlyMarkedWords) {
  struct Case {
    std::uint16_t previous;
    std::uint16_t current;
    double t;
    double expected;
  };
  // The low byte holds the roll and 0x8000 is the mark; if either word lacks it, the current roll
  // is returned unblended. 0xF0 to 0x10 is +32, so halfway is 240 + 16 = 256, not wrapped to 0.
  const Case cases[] = {
      {0x80F0, 0x8010, 0.5, 256.0}, {0x00F0, 0x8010, 0.5, 16.0},  {0x8010, 0x00F0, 0.5, 240.0},
      {0x8010, 0x80F0, 0.5, 0.0},   {0x8020, 0x8040, 0.25, 40.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.previous << " -> " << c.current);
    EXPECT_DOUBLE_EQ(interpolate_cockpit_roll(c.previous, c.current, c.t), c.expected);
  }
}

TEST(Scroll, BlendsWithinTheMaskPeriod) {
  struct Case {
    std::uint16_t previous;
    std::uint16_t current;
    double t;
    std::uint16_t mask;
    double fractional;
    std::uint16_t wrapped;
  };
  // With mask 0x3FF the period is 1,024, so 1020 to 4 is +8 and halfway lands on 1024, which is 0.
  const Case cases[] = {
      {1020, 4, 0.5, 0x3FF, 0.0, 0},   // forward through the wrap
      {4, 1020, 0.5, 0x3FF, 0.0, 0},   // backward through the wrap
      {10, 13, 0.5, 0x3FF, 11.5, 12},  // 11.5 rounds away from zero
      {2, 1023, 0.5, 0x3FF, 0.5, 1},   // -3 units: 0.5
      {0, 1, 0.5, 0xFFFF, 0.5, 1},
      {0, 0xFFFF, 0.5, 0xFFFF, 65535.5, 0xFFFF},  // -0.5 rounds away from zero to -1
      {0x1400, 0x1402, 1.0, 0x3FF, 2.0, 2},       // high bits outside the mask ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.previous << " -> " << c.current << " mask " << c.mask);
    EXPECT_DOUBLE_EQ(interpolate_fractional_scroll(c.previous, c.current, c.t, c.mask),
                     c.fractional);
    // Rounding has to come before the wrap: for 0 to 0xFFFF, -0.5 becomes -1 and then 0xFFFF,
    // whereas rounding the wrapped 65535.5 up would give 0.
    EXPECT_EQ(interpolate_wrapped_scroll(c.previous, c.current, c.t, c.mask), c.wrapped);
  }
}

}  // namespace
}  // namespace zorvane::timing
