// Colours as SSE lanes (red, green, blue, alpha) for the backdrop samplers: each lane is worked
// out with exactly the scalar operations, so the lane forms give the scalar forms' bytes.
#pragma once

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstddef>
#include <cstdint>

#include "render/backdrops/backdrop_image.h"

namespace zorvane::render::texel_lanes {

// std::lerp lane by lane, with the same comparisons and the same operations in the same order.
[[gnu::always_inline]] inline __m128 lerp(__m128 a, __m128 b, __m128 t) {
  const __m128 zero = _mm_setzero_ps();
  const __m128 one = _mm_set1_ps(1);
  const __m128 opposite = _mm_or_ps(_mm_and_ps(_mm_cmple_ps(a, zero), _mm_cmpge_ps(b, zero)),
                                    _mm_and_ps(_mm_cmpge_ps(a, zero), _mm_cmple_ps(b, zero)));
  const __m128 across = _mm_add_ps(_mm_mul_ps(t, b), _mm_mul_ps(_mm_sub_ps(one, t), a));
  const __m128 x = _mm_add_ps(a, _mm_mul_ps(t, _mm_sub_ps(b, a)));
  // (t > 1) == (b > a): b < x ? x : b, otherwise b > x ? x : b.
  const __m128 same = _mm_xor_ps(_mm_cmpgt_ps(t, one), _mm_cmpgt_ps(b, a));
  const __m128 up =
      _mm_or_ps(_mm_and_ps(_mm_cmplt_ps(b, x), x), _mm_andnot_ps(_mm_cmplt_ps(b, x), b));
  const __m128 down =
      _mm_or_ps(_mm_and_ps(_mm_cmpgt_ps(b, x), x), _mm_andnot_ps(_mm_cmpgt_ps(b, x), b));
  __m128 r = _mm_or_ps(_mm_andnot_ps(same, up), _mm_and_ps(same, down));
  const __m128 at_one = _mm_cmpeq_ps(t, one);
  r = _mm_or_ps(_mm_and_ps(at_one, b), _mm_andnot_ps(at_one, r));
  return _mm_or_ps(_mm_and_ps(opposite, across), _mm_andnot_ps(opposite, r));
}

// lerp() for lanes that are never negative (texels and their blends) and a weight in [0, 1], in
// fewer steps. std::lerp's case of ends of opposite signs is then an end at zero: at a zero `a`
// both forms give t b; at a zero `b` lerp gives (1 - t) a, which is kept. Otherwise the weight is
// not above 1, so the monotonic clamp is min(x, b) on the way up and max(x, b) on the way down.
[[gnu::always_inline]] inline __m128 lerp_unsigned(__m128 a, __m128 b, __m128 t) {
  const __m128 one = _mm_set1_ps(1);
  const __m128 x = _mm_add_ps(a, _mm_mul_ps(t, _mm_sub_ps(b, a)));
  const __m128 up = _mm_cmpgt_ps(b, a);
  __m128 r = _mm_or_ps(_mm_and_ps(up, _mm_min_ps(x, b)), _mm_andnot_ps(up, _mm_max_ps(x, b)));
  const __m128 at_one = _mm_cmpeq_ps(t, one);
  r = _mm_or_ps(_mm_and_ps(at_one, b), _mm_andnot_ps(at_one, r));
  const __m128 b_zero = _mm_cmpeq_ps(b, _mm_setzero_ps());
  return _mm_or_ps(_mm_and_ps(b_zero, _mm_mul_ps(_mm_sub_ps(one, t), a)), _mm_andnot_ps(b_zero, r));
}

// lerp_unsigned() for whole ends in [0, 255] and a weight in [0, 1] that is no NaN (the texels
// and ramp entries a sampler blends first), in fewer steps: a + t (b - a) never passes b, since
// t (b - a) rounds to at most b - a, and at t = 1 it is b exactly, so neither the clamp nor the
// case of t = 1 changes a lane. Only the zero `b`'s (1 - t) a stays.
[[gnu::always_inline]] inline __m128 lerp_bytes(__m128 a, __m128 b, __m128 t) {
  const __m128 x = _mm_add_ps(a, _mm_mul_ps(t, _mm_sub_ps(b, a)));
  const __m128 b_zero = _mm_cmpeq_ps(b, _mm_setzero_ps());
  return _mm_or_ps(_mm_and_ps(b_zero, _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(1), t), a)),
                   _mm_andnot_ps(b_zero, x));
}

// The four channels of a packed colour word (red in the low byte) as float lanes.
[[gnu::always_inline]] inline __m128 word(uint32_t colour) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(colour));
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
}

// BackdropImage::bilinear as lanes; the samplers' fractions lie in [0, 1).
[[gnu::always_inline]] inline __m128 bilinear(const BackdropImage& image, uint32_t c0, uint32_t c1,
                                              uint32_t r0, uint32_t r1, float fx, float fy) {
  const uint32_t* upper = image.pixels.data() + size_t{r0} * image.width;
  const uint32_t* lower = image.pixels.data() + size_t{r1} * image.width;
  const __m128 across = _mm_set1_ps(fx);
  const __m128 a = lerp_bytes(word(upper[c0]), word(upper[c1]), across);
  const __m128 b = lerp_bytes(word(lower[c0]), word(lower[c1]), across);
  return lerp_unsigned(a, b, _mm_set1_ps(fy));
}

// std::clamp(v, lo, hi) lane by lane: (v < lo) ? lo : (hi < v) ? hi : v, which keeps a NaN.
[[gnu::always_inline]] inline __m128 clamp(__m128 v, __m128 lo, __m128 hi) {
  const __m128 high = _mm_cmplt_ps(hi, v);
  const __m128 held = _mm_or_ps(_mm_and_ps(high, hi), _mm_andnot_ps(high, v));
  const __m128 low = _mm_cmplt_ps(v, lo);
  return _mm_or_ps(_mm_and_ps(low, lo), _mm_andnot_ps(low, held));
}

// Channel c (0 red, 1 green, 2 blue) of four packed colour words as float lanes.
[[gnu::always_inline]] inline __m128 channel(__m128i words, int c) {
  return _mm_cvtepi32_ps(
      _mm_and_si128(_mm_srl_epi32(words, _mm_cvtsi32_si128(8 * c)), _mm_set1_epi32(0xFF)));
}

// Four colours side by side a channel to a register: red, green and blue, pixel k in lane k.
struct ColourQuad {
  __m128 channel[3];
};

// The quad of four colours in lanes (red, green, blue, and a fourth lane not kept).
inline ColourQuad quad_of(__m128 p0, __m128 p1, __m128 p2, __m128 p3) {
  _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
  return {{p0, p1, p2}};
}

// The four colours of a quad in lanes (the fourth lane 0).
inline void pixels_of(const ColourQuad& q, __m128 (&pixels)[4]) {
  pixels[0] = q.channel[0];
  pixels[1] = q.channel[1];
  pixels[2] = q.channel[2];
  pixels[3] = _mm_setzero_ps();
  _MM_TRANSPOSE4_PS(pixels[0], pixels[1], pixels[2], pixels[3]);
}

inline Rgb to_rgb(__m128 v) {
  alignas(16) float out[4];
  _mm_store_ps(out, v);
  return {out[0], out[1], out[2]};
}

inline __m128 from_rgb(const Rgb& c) {
  return _mm_setr_ps(c[0], c[1], c[2], 0);
}

}  // namespace zorvane::render::texel_lanes
