// Four single floats per register for the fast rows of the special effects (GCC's vector types:
// +, -, * and / work lane by lane with the scalar operations' IEEE results). The operations
// replicate the plain form's scalar float arithmetic bit for bit (same operations, same order,
// std::min and std::max with their NaN behaviour, floor and fract); atan2, sin and exp, where a
// row or a column cannot hoist them, are polynomials close to the library's values.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>

#include <cstdint>

namespace zorvane::render::fx_lanes {

using F = __m128;
using I = __m128i;

inline F splat(float v) {
  return _mm_set1_ps(v);
}
inline F magnitude(F v) {
  return _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
}
// std::max(a, b) is (a < b) ? b : a, std::min(a, b) is (b < a) ? b : a: with a NaN they return
// their first argument, which the intrinsics' operand order reproduces.
inline F std_max(F a, F b) {
  return _mm_max_ps(b, a);
}
inline F std_min(F a, F b) {
  return _mm_min_ps(b, a);
}
inline F select(F mask, F yes, F no) {
  return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}
// floor as the library's: values from 2^23 on (and infinities and NaNs) are already whole.
inline F floor4(F v) {
  const F t = _mm_cvtepi32_ps(_mm_cvttps_epi32(v));
  const F below = _mm_sub_ps(t, _mm_and_ps(_mm_cmpgt_ps(t, v), _mm_set1_ps(1.0f)));
  const F whole = _mm_cmpnlt_ps(magnitude(v), _mm_set1_ps(8388608.0f));
  return select(whole, v, below);
}
inline F fract4(F v) {
  return v - floor4(v);
}
// |fract(v) - 0.5| as the distance from w = v - 0.5 to its nearest whole number (the default
// rounding mode's): the same value bit for bit where |v| < 2^23, since w and that distance are
// then exact, and the whole number is floor(v) wherever the distance is below 0.5.
inline F half_distance4(F v) {
  const F w = v - _mm_set1_ps(0.5f);
  return magnitude(w - _mm_cvtepi32_ps(_mm_cvtps_epi32(w)));
}

// The four positions p, p + 1, p + 2, p + 3.
inline F count4(float p) {
  return _mm_add_ps(_mm_set1_ps(p), _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f));
}

// Physical positions p .. p + 3 in logical pixels, p / scale as the plain form divides: a power
// of two divides exactly as a multiplication by its inverse.
inline F logical4(float p, float scale) {
  const auto whole = static_cast<uint32_t>(scale);
  const bool power_of_two = (whole & (whole - 1)) == 0;
  return power_of_two ? count4(p) * splat(1.0f / scale) : count4(p) / splat(scale);
}

// The single-precision minimax polynomial of atan for |z| <= tan(pi / 8).
inline F atan_near_zero(F z) {
  const F z2 = z * z;
  return (((splat(8.05374449538e-2f) * z2 - splat(1.38776856032e-1f)) * z2 +
           splat(1.99777106478e-1f)) *
              z2 -
          splat(3.33329491539e-1f)) *
             z2 * z +
         z;
}

// The angle of (|x|, |y|) = (ax, ay), 0 to pi / 2, within a few float steps of the library's: the
// octant's argument reduced to |z| <= tan(pi / 8) and the single-precision minimax polynomial of
// atan there. It is 0 at (0, 0).
inline F first_quadrant_angle(F ax, F ay) {
  const F big = _mm_max_ps(ax, ay), small = _mm_min_ps(ax, ay);
  const F nonzero = _mm_cmpgt_ps(big, _mm_setzero_ps());
  // Above tan(pi / 8): atan(z) = pi / 4 + atan((z - 1) / (z + 1)), with z = small / big; one
  // division gives either argument.
  const F upper = _mm_cmpgt_ps(small, splat(0.414213562373f) * big);
  const F z = select(nonzero, select(upper, small - big, small) / select(upper, small + big, big),
                     _mm_setzero_ps());
  const F poly = atan_near_zero(z);
  const F angle = select(upper, poly + splat(0.785398163397f), poly);
  // Measured from the y axis where y is the larger.
  return select(_mm_cmpgt_ps(ay, ax), splat(1.57079632679f) - angle, angle);
}

// first_quadrant_angle, bit for bit, taking a branch instead of both sides of each select when
// the four lanes lie in one octant away from (0, 0), as neighbouring pixels mostly do.
inline F first_quadrant_angle_of_neighbours(F ax, F ay) {
  const F big = _mm_max_ps(ax, ay), small = _mm_min_ps(ax, ay);
  const int nonzero = _mm_movemask_ps(_mm_cmpgt_ps(big, _mm_setzero_ps()));
  const int upper = _mm_movemask_ps(_mm_cmpgt_ps(small, splat(0.414213562373f) * big));
  const int steep = _mm_movemask_ps(_mm_cmpgt_ps(ay, ax));
  const auto shared = [](int lanes) { return lanes == 0 || lanes == 0xF; };
  if (nonzero != 0xF || !shared(upper) || !shared(steep)) return first_quadrant_angle(ax, ay);
  const F angle = upper != 0
                      ? atan_near_zero((small - big) / (small + big)) + splat(0.785398163397f)
                      : atan_near_zero(small / big);
  return steep != 0 ? splat(1.57079632679f) - angle : angle;
}

// atan2(y, x) from the angle of (|x|, |y|): the left half, then the sign of y.
inline F atan2_from_quadrant(F angle, F y, F x) {
  angle = select(_mm_cmplt_ps(x, _mm_setzero_ps()), splat(3.14159265359f) - angle, angle);
  const F sign = _mm_and_ps(y, _mm_set1_ps(-0.0f));
  return _mm_or_ps(angle, sign);
}

// Whether columns c and width - c of a row span lie at exactly opposite logical offsets from the
// frame's centre for every c, and the span is the whole row in groups of four from either end:
// a scale that is a power of two keeps every logical position exact.
inline bool mirrors_exactly(int64_t first, int64_t end, int64_t width, float scale) {
  const auto whole = static_cast<uint32_t>(scale);
  return first == 0 && end == width && width % 8 == 0 && (whole & (whole - 1)) == 0;
}

// The lanes in reverse order.
inline F reversed4(F v) {
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
}

// Four pixels' red, green and blue as floats, and back as rounded bytes (halves up, which is
// away from zero here) of values clamped to 0..255 (NaN to 0), as the plain form bounds them.
struct Rgb4 {
  F r, g, b;
};

inline Rgb4 channels4(const uint8_t* rgba) {
  const I p = _mm_loadu_si128(reinterpret_cast<const I*>(rgba));
  const I byte = _mm_set1_epi32(0xFF);
  return {_mm_cvtepi32_ps(_mm_and_si128(p, byte)),
          _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(p, 8), byte)),
          _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(p, 16), byte))};
}

inline I rounded_byte(F v) {
  const F bounded = _mm_and_ps(_mm_cmpgt_ps(v, _mm_setzero_ps()), std_min(v, splat(255.0f)));
  return _mm_cvttps_epi32(bounded + splat(0.5f));
}

// A glow that adds to four pixels, as the bytes to add to them: round(glow x amount) per
// channel, saturated to 255, red, green and blue in the lanes' low three bytes. Amounts are
// finite and from 0 to 8. Adding the rounded glow to a whole colour byte may round a half the
// other way from rounding the float sum, so the result is within 1 of it.
inline I glow_bytes4(F amount, F red, F green, F blue) {
  const F half = _mm_set1_ps(0.5f);
  const I r = _mm_cvttps_epi32(red * amount + half);
  const I g = _mm_cvttps_epi32(green * amount + half);
  const I b = _mm_cvttps_epi32(blue * amount + half);
  // r0..r3 g0..g3 b0..b3 as bytes, then interleaved twice into r g b 0 per lane.
  const I bytes = _mm_packus_epi16(_mm_packs_epi32(r, g), _mm_packs_epi32(b, _mm_setzero_si128()));
  const I red_blue = _mm_unpacklo_epi8(bytes, _mm_srli_si128(bytes, 8));
  return _mm_unpacklo_epi8(red_blue, _mm_srli_si128(red_blue, 8));
}

// Four pixels' colours with `bytes` added, saturated, alpha cleared.
inline void store_added4(uint32_t* out, const uint8_t* rgba, I bytes) {
  const I own = _mm_loadu_si128(reinterpret_cast<const I*>(rgba));
  const I sum = _mm_and_si128(_mm_adds_epu8(own, bytes), _mm_set1_epi32(0xFFFFFF));
  _mm_storeu_si128(reinterpret_cast<I*>(out), sum);
}

inline void store_rgb4(uint32_t* out, F r, F g, F b) {
  const I word = _mm_or_si128(_mm_or_si128(rounded_byte(r), _mm_slli_epi32(rounded_byte(g), 8)),
                              _mm_slli_epi32(rounded_byte(b), 16));
  _mm_storeu_si128(reinterpret_cast<I*>(out), word);
}

}  // namespace zorvane::render::fx_lanes

#endif
