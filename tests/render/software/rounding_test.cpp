/*
 * Compares round_to_integer with std::round over ties, signed zeros, tiny values and large
 * magnitudes, then pins the results for input that an integer cannot hold.
 */
#include "render/software/rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace zorvane::render {
namespace {

// Halves away from zero, as std::round, at the edges where a hand-written rounding goes wrong.
TEST(Rounding, RoundToIntegerMatchesTheLibraryRounding) {
  // This is 2^52, from where doubles are whole numbers. The largest ties lie just below it. Above
  // it, adding 0.5 to an odd value is itself a tie and goes to the even neighbour: 2^52 + 1 would
  // become 2^52 + 2.
  constexpr double kTwo52 = 4503599627370496.0;
  const double values[] = {0.0,
                           -0.0,
                           0.5,
                           -0.5,
                           1.5,
                           -1.5,
                           2.5,
                           -2.5,
                           0.49999999999999994,  // adding 0.5 would round it up
                           -0.49999999999999994,
                           std::nextafter(0.5, 0.0),
                           std::nextafter(0.5, 1.0),
                           1023.4999999,
                           -1023.5000001,
                           kTwo52 - 0.5,
                           -(kTwo52 - 0.5),
                           kTwo52 - 1.5,
                           kTwo52,
                           kTwo52 + 1,
                           -kTwo52 - 3,
                           1e18,
                           -1e18,
                           std::numeric_limits<double>::denorm_min(),
                           -std::numeric_limits<double>::denorm_min()};
  for (const double value : values) {
    // The cast is defined because the largest magnitude, 1e18, fits in int64_t; it is also below
    // the saturation limit of 2^62.
    EXPECT_EQ(round_to_integer(value), static_cast<int64_t>(std::round(value))) << value;
  }
}

TEST(Rounding, RoundToIntegerSaturatesAndTakesNanAsZero) {
  // Converting these inputs to an integer directly is undefined in C++, so the expected results
  // are written out instead of taken from std::round.
  constexpr int64_t kLimit = int64_t{1} << 62;
  EXPECT_EQ(round_to_integer(1e300), kLimit);
  EXPECT_EQ(round_to_integer(-1e300), -kLimit);
  EXPECT_EQ(round_to_integer(std::numeric_limits<double>::infinity()), kLimit);
  EXPECT_EQ(round_to_integer(-std::numeric_limits<double>::infinity()), -kLimit);
  EXPECT_EQ(round_to_integer(std::numeric_limits<double>::quiet_NaN()), 0);
}

}  // namespace
}  // namespace zorvane::render
