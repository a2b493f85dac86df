// The four-lane sine and cosine of the backdrop rows against the library's: within two float
// steps on a sweep of the arguments the rows make (and the quarter turns where the reduction
// changes quadrant), and the library's own value where the reduction stops.
#include "render/backdrops/sine_lanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

namespace zorvane::render {
namespace {

std::vector<float> sine_arguments() {
  std::vector<float> at{0.0F, -0.0F, 1e-30F, -1e-7F, 8191.9F, -8192.0F};
  for (int k = -40; k <= 40; ++k) {
    const float quarter = static_cast<float>(k) * 1.57079632679F;
    at.insert(at.end(), {quarter, std::nextafter(quarter, 1e9F), std::nextafter(quarter, -1e9F),
                         quarter + 0.785398F, quarter - 0.785398F});
  }
  for (int i = 0; i < 200000; ++i) {
    const float t = static_cast<float>(i) / 200000.0F;
    at.push_back(-60 + 120 * t);                         // the rows' own range
    at.push_back(std::ldexp(t - 0.5F, 1 + i % 14) * 2);  // magnitudes up to 2^14
  }
  return at;
}

// Lane 0 and its wanted value, four arguments at a time.
template <typename Lanes, typename Library>
void expect_close(Lanes lanes, Library library, const char* what) {
  const std::vector<float> at = sine_arguments();
  int equal = 0;
  for (size_t i = 0; i + 4 <= at.size(); i += 4) {
    alignas(16) float out[4];
    _mm_store_ps(out, lanes(_mm_loadu_ps(at.data() + i)));
    for (size_t k = 0; k < 4; ++k) {
      const float wanted = library(at[i + k]);
      // Two float steps of a value near 1, and never more than two of the value itself.
      const float step = std::max(std::abs(wanted), 1e-3F) * std::numeric_limits<float>::epsilon();
      ASSERT_LE(std::abs(out[k] - wanted), 2 * step) << what << "(" << at[i + k] << ")";
      equal += out[k] == wanted;
    }
  }
  std::printf("%s: %d of %zu lanes equal to the library's\n", what, equal, at.size() / 4 * 4);
}

TEST(SineLanes, WithinTwoFloatStepsOfTheLibrary) {
  expect_close(
      sine_lanes::sin4, [](float x) { return std::sin(x); }, "sin4");
  expect_close(
      sine_lanes::cos4, [](float x) { return std::cos(x); }, "cos4");
}

TEST(SineLanes, LanesOutsideTheReductionTakeTheLibrarysValue) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  alignas(16) float sines[4];
  alignas(16) float cosines[4];
  const __m128 at = _mm_setr_ps(3e7F, -inf, nan, 0.5F);
  _mm_store_ps(sines, sine_lanes::sin4(at));
  _mm_store_ps(cosines, sine_lanes::cos4(at));
  EXPECT_EQ(sines[0], std::sin(3e7F));
  EXPECT_EQ(cosines[0], std::cos(3e7F));
  EXPECT_TRUE(std::isnan(sines[1]) && std::isnan(cosines[1]));
  EXPECT_TRUE(std::isnan(sines[2]) && std::isnan(cosines[2]));
  EXPECT_NEAR(sines[3], std::sin(0.5F), 1e-7F);
  EXPECT_NEAR(cosines[3], std::cos(0.5F), 1e-7F);
}

}  // namespace
}  // namespace zorvane::render
