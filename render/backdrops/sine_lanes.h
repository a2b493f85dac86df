// Sines and cosines of four floats at once for the per-pixel waves of the backdrop forms that
// work a row four columns at a time: the argument reduced by a quarter turn split in three (whose
// products with the turn count are exact), then the single-precision minimax polynomials of sine
// and cosine on [-pi/4, pi/4]. A lane is within a float step or two of std::sin and mostly equal
// to it. Lanes too large for the reduction, infinities and NaNs go through std::sin.
#pragma once

#include <emmintrin.h>

#include <cmath>

namespace zorvane::render::sine_lanes {

namespace detail {

// Above this the turn count times the split's first part is no longer exact.
inline constexpr float kReducedLimit = 8192.0F;

// sin(x + offset x pi/2) of four floats with |x| <= kReducedLimit.
[[gnu::always_inline]] inline __m128 quarter_sine(__m128 x, int offset) {
  const __m128i j = _mm_cvtps_epi32(_mm_mul_ps(x, _mm_set1_ps(0.636619772367581382433F)));
  const __m128 turns = _mm_cvtepi32_ps(j);
  // pi/2 = 1.5703125 + 4.837512969970703125e-4 + 7.54978995489188216e-8.
  __m128 r = _mm_sub_ps(x, _mm_mul_ps(turns, _mm_set1_ps(1.5703125F)));
  r = _mm_sub_ps(r, _mm_mul_ps(turns, _mm_set1_ps(4.837512969970703125e-4F)));
  r = _mm_sub_ps(r, _mm_mul_ps(turns, _mm_set1_ps(7.54978995489188216e-8F)));
  const __m128 z = _mm_mul_ps(r, r);
  __m128 s = _mm_set1_ps(-1.9515295891e-4F);
  s = _mm_add_ps(_mm_mul_ps(s, z), _mm_set1_ps(8.3321608736e-3F));
  s = _mm_add_ps(_mm_mul_ps(s, z), _mm_set1_ps(-1.6666654611e-1F));
  s = _mm_add_ps(r, _mm_mul_ps(_mm_mul_ps(s, z), r));
  __m128 c = _mm_set1_ps(2.443315711809948e-5F);
  c = _mm_add_ps(_mm_mul_ps(c, z), _mm_set1_ps(-1.388731625493765e-3F));
  c = _mm_add_ps(_mm_mul_ps(c, z), _mm_set1_ps(4.166664568298827e-2F));
  c = _mm_add_ps(_mm_sub_ps(_mm_set1_ps(1), _mm_mul_ps(_mm_set1_ps(0.5F), z)),
                 _mm_mul_ps(_mm_mul_ps(z, z), c));
  // Quadrant q = j + offset: odd quadrants take the cosine, quadrants 2 and 3 the negative.
  const __m128i q = _mm_add_epi32(j, _mm_set1_epi32(offset));
  const __m128 odd =
      _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(q, _mm_set1_epi32(1)), _mm_set1_epi32(1)));
  const __m128 value = _mm_or_ps(_mm_and_ps(odd, c), _mm_andnot_ps(odd, s));
  return _mm_xor_ps(value,
                    _mm_castsi128_ps(_mm_slli_epi32(_mm_and_si128(q, _mm_set1_epi32(2)), 30)));
}

[[gnu::always_inline]] inline __m128 quarter_sine4(__m128 x, int offset) {
  const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0F), x);
  // Not below the limit (or NaN): those lanes take the library's value.
  const __m128 outside = _mm_cmpnle_ps(magnitude, _mm_set1_ps(kReducedLimit));
  __m128 result = quarter_sine(_mm_andnot_ps(outside, x), offset);
  const int lanes_outside = _mm_movemask_ps(outside);
  if (lanes_outside != 0) [[unlikely]] {
    alignas(16) float lanes[4];
    alignas(16) float in[4];
    _mm_store_ps(lanes, result);
    _mm_store_ps(in, x);
    for (int i = 0; i < 4; ++i) {
      if ((lanes_outside >> i & 1) != 0) lanes[i] = offset == 0 ? std::sin(in[i]) : std::cos(in[i]);
    }
    result = _mm_load_ps(lanes);
  }
  return result;
}

}  // namespace detail

// std::sin of each lane, within a float step or two.
[[gnu::always_inline]] inline __m128 sin4(__m128 x) {
  return detail::quarter_sine4(x, 0);
}

// std::cos of each lane, within a float step or two.
[[gnu::always_inline]] inline __m128 cos4(__m128 x) {
  return detail::quarter_sine4(x, 1);
}

}  // namespace zorvane::render::sine_lanes
