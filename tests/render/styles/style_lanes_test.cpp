// The lane arithmetic the colour-style kernels rely on to give the plain form's integers.
#include <gtest/gtest.h>

#include <cstdint>

#include "render/styles/style_lanes.h"

namespace zorvane::render {
namespace {

#if defined(__SSE2__)
// Every numerator a 16-bit lane holds over every divisor the styles use, wherever the quotient
// fits a signed lane: the shared reciprocal gives the whole-number quotient, also where it is
// whole (the product falls just short there).
TEST(StyleLanes, DivisorsGiveTheWholeQuotientOfEveryNumerator) {
  int wrong = 0;
  for (uint32_t d = 1; d <= 255; ++d) {
    const lanes::Divisors divisors(_mm_set1_epi16(static_cast<int16_t>(d)));
    for (uint32_t n = 0; n < 65536; n += 8) {
      const lanes::V numerators = _mm_setr_epi16(
          static_cast<int16_t>(n), static_cast<int16_t>(n + 1), static_cast<int16_t>(n + 2),
          static_cast<int16_t>(n + 3), static_cast<int16_t>(n + 4), static_cast<int16_t>(n + 5),
          static_cast<int16_t>(n + 6), static_cast<int16_t>(n + 7));
      alignas(16) uint16_t q[8];
      _mm_store_si128(reinterpret_cast<lanes::V*>(q), divisors.divide(numerators));
      for (uint32_t i = 0; i < 8; ++i) {
        const uint32_t expected = (n + i) / d;
        if (expected < 32768 && q[i] != expected && ++wrong <= 5) {
          ADD_FAILURE() << (n + i) << " / " << d << ": " << q[i];
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}
#endif

}  // namespace
}  // namespace zorvane::render
