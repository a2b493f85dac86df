// The sampling taps of the backdrop forms that work them out ahead (per column, per row) and the
// finish every such form gives a sampled colour, shared by the split and the plain forms.
#pragma once

#include <emmintrin.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "render/backdrops/backdrop_styles.h"
#include "render/backdrops/texel_lanes.h"
#include "render/environment/backdrop_branch.h"
#include "render/environment/environment_pixels.h"

namespace zorvane::render::backdrop_taps {

// drawn[x] = 1 where layer_two[x] is not 0 and classes[x] is not the foreground's, else 0, for
// x < count: sixteen at a time.
inline void open_sky_drawn(const uint8_t* layer_two, const int32_t* classes, size_t count,
                           uint8_t* drawn) {
  const __m128i foreground = _mm_set1_epi32(backdrop_branch::kForegroundClass);
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi8(1);
  size_t x = 0;
  for (; x + 16 <= count; x += 16) {
    const auto is_foreground = [&](size_t at) {
      return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(classes + at)),
                             foreground);
    };
    // Sixteen 32-bit all-ones or zeros packed to sixteen bytes of 0xFF or 0.
    const __m128i foreground_bytes =
        _mm_packs_epi16(_mm_packs_epi32(is_foreground(x), is_foreground(x + 4)),
                        _mm_packs_epi32(is_foreground(x + 8), is_foreground(x + 12)));
    const __m128i on_layer = _mm_xor_si128(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(layer_two + x)), zero),
        _mm_set1_epi8(-1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(drawn + x),
                     _mm_and_si128(_mm_andnot_si128(foreground_bytes, on_layer), one));
  }
  for (; x < count; ++x)
    drawn[x] = layer_two[x] != 0 && classes[x] != backdrop_branch::kForegroundClass ? 1 : 0;
}

// Bit k set where flags[k] is not 0, for the four flags from `flags`.
inline int flag_bits4(const uint8_t* flags) {
  int32_t word = 0;
  std::memcpy(&word, flags, 4);
  const __m128i zero = _mm_cmpeq_epi8(_mm_cvtsi32_si128(word), _mm_setzero_si128());
  return ~_mm_movemask_epi8(zero) & 0xF;
}

// Codes 1 and 2 without shapes cover every pixel but the foreground's, by the general test.
bool open_sky(const EnvironmentEffects& e, int code);

// A frame column's backdrop x (the logical x plus the backdrop offset) and horizon line.
std::pair<float, float> column_place(const EnvironmentEffects& e, uint32_t x, uint32_t width,
                                     uint32_t scale);

// The column taps of a plain projection at the picture's u.
SplitBackdrop::Taps column_taps(const BackdropImage& image, int code, float u);

// The row taps of a plain projection at the picture's v.
SplitBackdrop::Row row_taps(const BackdropImage& image, int code, float y, float v);

// The picture's colour from a column's and a row's taps: sample_region's bilinear blend, across
// the seams.
__m128 taps_sample(const BackdropImage& image, const SplitBackdrop::Taps& column,
                   const SplitBackdrop::Row& r);

// taps_sample of four pixels side by side from their column taps and their picture v at logical
// y `y`, the same values: the row taps and the bilinear blends in lanes where every position is
// finite and no tap crosses a seam, pixel by pixel elsewhere. Only the pixels of `wanted` (bit k
// for pixel k) are sampled; the others' lanes hold 0.
texel_lanes::ColourQuad taps_sample_quad(const BackdropImage& image, int code,
                                         const SplitBackdrop::Taps* columns, float y, __m128 v,
                                         int wanted);

// taps_sample_quad of four pixels whose column taps come in lanes.
texel_lanes::ColourQuad taps_sample_quad(const BackdropImage& image, int code,
                                         const QuadColumnTaps& columns, float y, __m128 v,
                                         int wanted);

// The style (at the moved position `at`, at `time`), ramp, tint, gain and rounding of a sampled
// colour at backdrop x `u` and logical y `y`, with the frame's constants in lanes once. A row
// form that works the aurora's wave factors ahead passes the pixel's as `wave`.
class BackdropFinish {
 public:
  explicit BackdropFinish(const EnvironmentEffects& e)
      : e_(e),
        weights_{_mm_set1_ps(e.tints[0][3]), _mm_set1_ps(e.tints[1][3])},
        // 255 x tint, as each pixel would work it out.
        offsets_{_mm_mul_ps(_mm_set1_ps(255), tint_lanes(e.tints[0])),
                 _mm_mul_ps(_mm_set1_ps(255), tint_lanes(e.tints[1]))},
        gain_(_mm_set1_ps(e.gain)) {
    for (size_t t = 0; t < 2; ++t) {
      for (size_t c = 0; c < 3; ++c) channel_offsets_[t][c] = _mm_set1_ps(255 * e.tints[t][c]);
    }
  }

  // Four pixels side by side for four(): bit k of `drawn` and of `general` for pixel k.
  struct Quad {
    texel_lanes::ColourQuad colour;
    __m128 at_u;  // the moved positions
    __m128 at_v;
    __m128 u;  // the backdrop xs
    int drawn = 0;
    int general = 0;
    const float* wave = nullptr;  // the four wave factors, where a row form worked them out
  };

  // operator() for four pixels side by side, the same bytes: RGB of the drawn ones among the
  // 16 bytes at `rgba`, the other bytes left as they are.
  void four(const Quad& q, float time, float y, uint8_t* rgba) const;

  [[gnu::always_inline]] void operator()(BackdropPosition at, float time, float u, float y,
                                         bool general, __m128 colour, uint8_t* rgb,
                                         const float* wave = nullptr) const {
    const __m128 full = _mm_set1_ps(255);
    if (e_.style <= 1) {
      // Styles 0 and 1 only hold the colour to the byte range: (c < 0) ? 0 : (255 < c) ? 255 : c.
      colour = _mm_andnot_ps(_mm_cmplt_ps(colour, _mm_setzero_ps()), colour);
      const __m128 high = _mm_cmplt_ps(full, colour);
      colour = _mm_or_ps(_mm_and_ps(high, full), _mm_andnot_ps(high, colour));
    } else if (wave != nullptr && e_.style == 3) {
      colour = backdrop_aurora_lanes(colour, at.v, *wave);
    } else {
      colour = texel_lanes::from_rgb(
          backdrop_style_fast(texel_lanes::to_rgb(colour), at, e_.style, time));
    }
    colour = backdrop_ramp_lanes(colour, e_.ramp);
    const size_t tint = y >= horizon_line(e_, u) && general ? 1 : 0;
    // Each channel: colour x weight + 255 x tint (blended from black at 1, which is that value),
    // times the gain, then round_channel's clamp and rounding.
    const __m128 tinted = _mm_add_ps(_mm_mul_ps(colour, weights_[tint]), offsets_[tint]);
    __m128 out = _mm_mul_ps(tinted, gain_);
    out = _mm_min_ps(_mm_max_ps(out, _mm_setzero_ps()), full);
    const __m128i words = _mm_cvttps_epi32(_mm_add_ps(out, _mm_set1_ps(0.5F)));
    // Each lane lies in 0..255: the two packs keep its value.
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(words, words), words);
    const auto packed = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
    rgb[0] = static_cast<uint8_t>(packed);
    rgb[1] = static_cast<uint8_t>(packed >> 8);
    rgb[2] = static_cast<uint8_t>(packed >> 16);
  }

 private:
  static __m128 tint_lanes(const std::array<float, 4>& tint) {
    return _mm_setr_ps(tint[0], tint[1], tint[2], 0);
  }

  const EnvironmentEffects& e_;
  __m128 weights_[2];
  __m128 offsets_[2];
  __m128 channel_offsets_[2][3];  // offsets_ a channel to a register, for four()
  __m128 gain_;
};

}  // namespace zorvane::render::backdrop_taps
