// The lane divisions the integer styles rely on, over their whole operand range.
#include "render/styles/style_lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace zorvane::render {
namespace {

#if defined(__SSE2__)
// Every numerator 0..65535 by every divisor 1..255 (quotients past 32767 saturate).
TEST(StyleLanes, DivisionByReciprocalsIsExactOverTheWholeRange) {
  int failures = 0;
  for (int d = 1; d <= 255 && failures < 5; ++d) {
    const lanes::Reciprocals over = lanes::reciprocals(lanes::splat(d));
    for (int n = 0; n < 65536 && failures < 5; n += 8) {
      const __m128i numerators =
          _mm_add_epi16(lanes::splat(n), _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7));
      uint16_t q[8];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(q), lanes::divide(numerators, over));
      for (int i = 0; i < 8; ++i) {
        const int expected = std::min((n + i) / d, 32767);
        if (q[i] != expected) {
          ++failures;
          ADD_FAILURE() << n + i << " / " << d << ": " << q[i] << ", not " << expected;
        }
      }
    }
  }
}
#endif

}  // namespace
}  // namespace zorvane::render
