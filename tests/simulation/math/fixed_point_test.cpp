/*
 * Pins the exact integer results of the 16-bit fixed-point helpers, from scalar wrapping and
 * shifting up to matrix products and rotation blending. Scalar cases come first because the later
 * vector and matrix expectations are built with multiply_q15 and wrap16 themselves. Integer
 * routines are compared bit for bit, while most blended rotations are held to a tolerance of one
 * or two units. The tests share only constant matrices and small helpers, so they can run in any
 * order.
 */
#include "simulation/math/fixed_point.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zorvane::simulation {
namespace {

// Only bits 0 to 15 survive and are then read as signed: 0x18000 keeps 0x8000, which is -32768,
// and -32769 keeps 0x7FFF, which is 32767.
TEST(FixedPoint, Wrap16KeepsTheLowWord) {
  const struct {
    int64_t value;
    int16_t expected;
  } cases[] = {
      {0, 0},          {0x7FFF, 32767}, {0x8000, -32768},      {0x18000, -32768},
      {-32769, 32767}, {-1, -1},        {0x123456789, 0x6789}, {INT64_MIN, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(wrap16(c.value), c.expected) << c.value;
}

TEST(FixedPoint, AddAndSubtractWrap) {
  EXPECT_EQ(add16(32767, 1), -32768);
  EXPECT_EQ(add16(-32768, -1), 32767);
  EXPECT_EQ(add16(1200, -200), 1000);
  EXPECT_EQ(subtract16(-32768, 1), 32767);
  EXPECT_EQ(subtract16(32767, -1), -32768);
  EXPECT_EQ(subtract16(5, 9), -4);
}

// Counts past the width of the type are part of the contract: -5 shifted by 40 gives -1 and 5
// gives 0, although a built-in 32-bit shift by 40 is undefined in C++. Negative values round down,
// so -5 by 1 is -3, not -2.
TEST(FixedPoint, ArithmeticShiftRightFillsWithTheSign) {
  const struct {
    int32_t value;
    uint32_t shift;
    int32_t expected;
  } cases[] = {
      {-1, 1, -1},        {-5, 1, -3},   {-5, 40, -1},        {5, 0, 5},
      {5, 40, 0},         {-5, 0, -5},   {0x40000000, 30, 1}, {INT32_MIN, 31, -1},
      {INT32_MAX, 31, 0}, {-256, 8, -1}, {-257, 8, -2},       {255, 8, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(arithmetic_shift_right(c.value, c.shift), c.expected) << c.value << " >> " << c.shift;
  }
}

// The product is shifted right by 15 with rounding down: 0x4000 x -3 = -49152, or -1.5 after the
// shift, gives -2. The one product that leaves the range is -32768 squared, which shifts to 32768
// and wraps to -32768.
TEST(FixedPoint, MultiplyQ15RoundsDownAndWraps) {
  const struct {
    int16_t a, b, expected;
  } cases[] = {
      {0x4000, 0x4000, 0x2000}, {-1, 1, -1},    {-32768, -32768, -32768},
      {-32768, 32767, -32767},  {-1, -1, 0},    {32767, 32767, 32766},
      {0x4000, -3, -2},         {0, -32768, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(multiply_q15(c.a, c.b), c.expected) << c.a << " x " << c.b;
}

TEST(FixedPoint, MultiplyQ14UsesAShiftOf14) {
  EXPECT_EQ(multiply_q14(0x4000, 0x4000), 0x4000);
  EXPECT_EQ(multiply_q14(-1, 1), -1);
  EXPECT_EQ(multiply_q14(-32768, -32768), 0);  // 0x10000 wraps to 0
  EXPECT_EQ(multiply_q14(0x2000, 0x6000), 0x3000);
}

// 32767 is the largest Q15 value and falls just short of one, so multiplying by this matrix can
// lower an element by one unit.
constexpr MatrixQ15 kIdentity = {32767, 0, 0, 0, 32767, 0, 0, 0, 32767};
constexpr MatrixQ15 kCounting = {1, 2, 3, 4, 5, 6, 7, 8, 9};

TEST(FixedPoint, TransposeSwapsRowsAndColumns) {
  EXPECT_EQ(transpose_q15(kCounting), (MatrixQ15{1, 4, 7, 2, 5, 8, 3, 6, 9}));
  EXPECT_EQ(transpose_q15(transpose_q15(kCounting)), kCounting);
}

TEST(FixedPoint, TransformMultipliesTheRowVectorFromTheLeft) {
  const MatrixQ15 m = {16384, -16384, 8192, 100, 200, 300, -32768, 0, 32767};
  // (32767, 0, 0) picks row 0, each element through the Q15 product rule.
  EXPECT_EQ(transform_q15(m, {32767, 0, 0}),
            (VectorQ15{multiply_q15(32767, 16384), multiply_q15(32767, -16384),
                       multiply_q15(32767, 8192)}));
  // Row 2 at half strength: -32768 halves exactly to -16384, while 32767 gives 16383.5 and rounds
  // down to 16383.
  EXPECT_EQ(transform_q15(m, {0, 0, 16384}), (VectorQ15{-16384, 0, 16383}));
  // Each product is shifted on its own: 0x4000 x 1 gives 0 three times, not 1 once.
  EXPECT_EQ(transform_q15({1, 0, 0, 1, 0, 0, 1, 0, 0}, {0x4000, 0x4000, 0x4000}),
            (VectorQ15{0, 0, 0}));
  // The sum wraps: three products of 16383 add up past 32767.
  EXPECT_EQ(transform_q15({32767, 0, 0, 32767, 0, 0, 32767, 0, 0}, {16384, 16384, 16384}),
            (VectorQ15{wrap16(3 * 16383), 0, 0}));
}

TEST(FixedPoint, MatrixProductWrapsWherePresentationSaturates) {
  const MatrixQ15 a = {32767, 32767, 0, 0, 0, 0, 0, 0, 0};
  const MatrixQ15 b = {32767, 0, 0, 32767, 0, 0, 0, 0, 0};
  // Row 0 x column 0 = 32766 + 32766, past 32767.
  EXPECT_EQ(multiply_matrix_q15(a, b)[0], wrap16(2 * 32766));
  // 65532 wraps to -4, so the sign flips; the presentation product clamps the same sum to 32767.
  EXPECT_LT(multiply_matrix_q15(a, b)[0], 0);
  EXPECT_EQ(multiply_presentation_matrix_q15(a, b)[0], 32767);
  const MatrixQ15 negative = {-32768, -32768, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(multiply_presentation_matrix_q15(negative, b)[0], -32768);
  // Each product is -32767, and their sum -65534 wraps to +2, where the clamped version above
  // stops at -32768.
  EXPECT_EQ(multiply_matrix_q15(negative, b)[0], wrap16(2 * -32767));
}

TEST(FixedPoint, MatrixProductAgreesWhereNothingOverflows) {
  const MatrixQ15 m = {16384, 0, 0, 0, 8192, 0, 0, 0, -16384};
  // The near-one diagonal shows here: 16384 becomes 16383 and 8192 becomes 8191, but -16384 stays
  // because -16383.5 rounds down.
  EXPECT_EQ(multiply_matrix_q15(kIdentity, m), (MatrixQ15{16383, 0, 0, 0, 8191, 0, 0, 0, -16384}));
  EXPECT_EQ(multiply_matrix_q15(kIdentity, m), multiply_presentation_matrix_q15(kIdentity, m));
}

// Rotations about z: R = [[c, -s, 0], [s, c, 0], [0, 0, 1]].
MatrixQ15 rotation_z(int16_t c, int16_t s) {
  // Negating happens in int, so s = -32768 gives 32768, which wrap16 brings back into 16 bits as
  // -32768.
  return {c, wrap16(-s), 0, s, c, 0, 0, 0, 32767};
}

// Factors outside 0 to 1 act as the nearer end. The comparison is exact, so the ends must hand
// back the input itself and not a matrix rebuilt from a blend.
TEST(FixedPoint, InterpolationEndsReturnTheInputs) {
  const MatrixQ15 half_turn = rotation_z(-32768, 0);
  EXPECT_EQ(interpolate_rotation_matrix_q15(kIdentity, half_turn, -0.1), kIdentity);
  EXPECT_EQ(interpolate_rotation_matrix_q15(kIdentity, half_turn, 0.0), kIdentity);
  EXPECT_EQ(interpolate_rotation_matrix_q15(kIdentity, half_turn, 1.0), half_turn);
  EXPECT_EQ(interpolate_rotation_matrix_q15(kIdentity, half_turn, 7.0), half_turn);
  // Equal matrices come back unchanged, even ones that are not rotations.
  EXPECT_EQ(interpolate_rotation_matrix_q15(kCounting, kCounting, 0.5), kCounting);
}

void expect_near(const MatrixQ15& actual, const MatrixQ15& expected, int tolerance) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
}

// A half turn has trace 1 - 1 - 1 = -1. The three axes each leave a different diagonal element as
// the largest, so each one exercises its own pivot.
TEST(FixedPoint, InterpolationHalfwayToAHalfTurnIsAQuarterTurn) {
  // About z (trace branch negative: the z pivot), about x and about y.
  expect_near(interpolate_rotation_matrix_q15(kIdentity, rotation_z(-32768, 0), 0.5),
              rotation_z(0, 32767), 1);
  const MatrixQ15 half_x = {32767, 0, 0, 0, -32768, 0, 0, 0, -32768};
  expect_near(interpolate_rotation_matrix_q15(kIdentity, half_x, 0.5),
              {32767, 0, 0, 0, 0, -32767, 0, 32767, 0}, 1);
  const MatrixQ15 half_y = {-32768, 0, 0, 0, 32767, 0, 0, 0, -32768};
  expect_near(interpolate_rotation_matrix_q15(kIdentity, half_y, 0.5),
              {0, 0, 32767, 0, 32767, 0, -32767, 0, 0}, 1);
}

TEST(FixedPoint, InterpolationOfSmallAnglesIsLinearInTheAngle) {
  // 10 and 20 degrees about z: halfway is 15 degrees (the near-parallel branch blends linearly).
  const auto about_z = [](double degrees) {
    const double radians = degrees * 3.14159265358979323846 / 180;
    const auto q15 = [](double v) {
      // A cosine of 1 scales to 32768, which does not fit int16_t, so the top is capped at 32767.
      // The L suffix gives std::min two arguments of the same type.
      return static_cast<int16_t>(std::min(32767L, std::lround(32768 * v)));
    };
    return rotation_z(q15(std::cos(radians)), q15(std::sin(radians)));
  };
  expect_near(interpolate_rotation_matrix_q15(about_z(10), about_z(20), 0.5), about_z(15), 2);
  // An uneven factor over a wide angle tells turning from plain element blending: mixing the
  // cosines would give 0.75, while cos 22.5 degrees is about 0.924.
  expect_near(interpolate_rotation_matrix_q15(about_z(0), about_z(90), 0.25), about_z(22.5), 2);
}

}  // namespace
}  // namespace zorvane::simulation
