// The pieces of the backdrop forms' row passes that work four neighbouring pixels at once: the
// picture's row taps and bilinear blends, and the finish. Each lane takes the operations of the
// pixel forms in their order, so the bytes are theirs.
#include <emmintrin.h>

#include <array>
#include <cmath>
#include <cstring>

#include "render/environment/backdrop_taps.h"
#include "render/styles/fx_lanes.h"

namespace zorvane::render {

namespace {

using texel_lanes::ColourQuad;

// Lane k all ones where bit k of the index is set: the pixel masks of a four-bit word.
struct alignas(16) QuadLaneMask {
  int32_t lane[4];
};
constexpr auto kQuadLaneMasks = [] {
  std::array<QuadLaneMask, 16> masks{};
  for (int bits = 0; bits < 16; ++bits) {
    for (int k = 0; k < 4; ++k)
      masks[static_cast<size_t>(bits)].lane[k] = (bits >> k & 1) != 0 ? -1 : 0;
  }
  return masks;
}();

__m128i quad_lane_mask(int bits) {
  return _mm_load_si128(
      reinterpret_cast<const __m128i*>(kQuadLaneMasks[static_cast<size_t>(bits & 15)].lane));
}

struct QuadRowTaps {
  __m128i near;
  __m128i far;
  __m128 fraction;
};

// min(near + 1, last) lane by lane.
__m128i quad_next_row(__m128i near, uint32_t last) {
  const __m128i next = _mm_add_epi32(near, _mm_set1_epi32(1));
  const __m128i end = _mm_set1_epi32(static_cast<int>(last));
  const __m128i beyond = _mm_cmpgt_epi32(next, end);
  return _mm_or_si128(_mm_and_si128(beyond, end), _mm_andnot_si128(beyond, next));
}

// backdrop_taps::row_taps' first taps of four finite picture vs, lane by lane. False where a
// lane's row lies in the vertical wrap's seam (code 2): row_taps then blends a second row.
[[gnu::always_inline]] inline bool quad_row_taps(const BackdropImage& image, int code, __m128 v,
                                                 QuadRowTaps& out) {
  const __m128 zero = _mm_setzero_ps();
  const __m128 one = _mm_set1_ps(1);
  const uint32_t last = image.height - 1;
  if (code == 3) {
    // flat_taps: the fraction from the floor, which is the truncation here; adding +0 turns the
    // -0 of a position of -0 into the +0 that position - floor(position) gives.
    const __m128 position =
        _mm_mul_ps(texel_lanes::clamp(v, zero, one), _mm_set1_ps(static_cast<float>(last)));
    out.near = _mm_cvttps_epi32(position);
    out.far = quad_next_row(out.near, last);
    out.fraction = _mm_add_ps(_mm_sub_ps(position, _mm_cvtepi32_ps(out.near)), zero);
    return true;
  }
  __m128 at = v;
  if (code == 2 && image.height >= 2) {
    const uint32_t seam = image.height < 32 ? 1 : image.height / 32;
    const __m128 row = _mm_mul_ps(_mm_sub_ps(v, fx_lanes::floor4(v)),
                                  _mm_set1_ps(static_cast<float>(image.height - seam)));
    if (_mm_movemask_ps(_mm_cmplt_ps(row, _mm_set1_ps(static_cast<float>(seam)))) != 0)
      return false;
    at = _mm_div_ps(row, _mm_set1_ps(static_cast<float>(last)));
  }
  // region_rows: the row is never past the last, so the truncation needs no hold.
  const __m128 row =
      _mm_mul_ps(_mm_set1_ps(static_cast<float>(last)), texel_lanes::clamp(at, zero, one));
  out.near = _mm_cvttps_epi32(row);
  out.far = quad_next_row(out.near, last);
  out.fraction = _mm_sub_ps(row, _mm_cvtepi32_ps(out.near));
  return true;
}

// taps_sample of four pixels pixel by pixel, from their column taps and picture vs.
ColourQuad quad_each_pixel(const BackdropImage& image, int code, const SplitBackdrop::Taps* columns,
                           float y, __m128 v, int wanted) {
  alignas(16) float vs[4];
  _mm_store_ps(vs, v);
  __m128 pixels[4];
  for (int k = 0; k < 4; ++k) {
    pixels[k] = (wanted >> k & 1) != 0
                    ? backdrop_taps::taps_sample(image, columns[k],
                                                 backdrop_taps::row_taps(image, code, y, vs[k]))
                    : _mm_setzero_ps();
  }
  return texel_lanes::quad_of(pixels[0], pixels[1], pixels[2], pixels[3]);
}

// The bilinear blends of four pixels in lanes from their column and row taps.
[[gnu::always_inline]] inline ColourQuad quad_bilinear(const BackdropImage& image,
                                                       const uint32_t* near_columns,
                                                       const uint32_t* far_columns, __m128 fx,
                                                       const QuadRowTaps& rows, int wanted) {
  alignas(16) uint32_t near_rows[4];
  alignas(16) uint32_t far_rows[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(near_rows), rows.near);
  _mm_store_si128(reinterpret_cast<__m128i*>(far_rows), rows.far);
  // The four texels of each pixel: (near, upper) (far, upper) (near, lower) (far, lower),
  // gathered into registers lane by lane (a vector load of words just stored one by one would
  // wait for the stores).
  int texels[4][4] = {};
  for (int k = 0; k < 4; ++k) {
    if ((wanted >> k & 1) == 0) continue;
    const uint32_t* upper = image.pixels.data() + size_t{near_rows[k]} * image.width;
    const uint32_t* lower = image.pixels.data() + size_t{far_rows[k]} * image.width;
    texels[0][k] = static_cast<int>(upper[near_columns[k]]);
    texels[1][k] = static_cast<int>(upper[far_columns[k]]);
    texels[2][k] = static_cast<int>(lower[near_columns[k]]);
    texels[3][k] = static_cast<int>(lower[far_columns[k]]);
  }
  __m128i words[4];
  for (int t = 0; t < 4; ++t)
    words[t] = _mm_setr_epi32(texels[t][0], texels[t][1], texels[t][2], texels[t][3]);
  ColourQuad out;
  for (int c = 0; c < 3; ++c) {
    // texel_lanes::bilinear's blends lane by lane.
    const __m128 a = texel_lanes::lerp_bytes(texel_lanes::channel(words[0], c),
                                             texel_lanes::channel(words[1], c), fx);
    const __m128 b = texel_lanes::lerp_bytes(texel_lanes::channel(words[2], c),
                                             texel_lanes::channel(words[3], c), fx);
    out.channel[c] = texel_lanes::lerp_unsigned(a, b, rows.fraction);
  }
  return out;
}

bool quad_finite(__m128 v) {
  return _mm_movemask_ps(_mm_cmpeq_ps(_mm_sub_ps(v, v), _mm_setzero_ps())) == 0xF;
}

}  // namespace

ColourQuad backdrop_taps::taps_sample_quad(const BackdropImage& image, int code,
                                           const SplitBackdrop::Taps* columns, float y, __m128 v,
                                           int wanted) {
  bool plain = quad_finite(v);
  for (int k = 0; k < 4; ++k) plain = plain && columns[k].finite && !columns[k].seam;
  QuadRowTaps rows;
  if (!plain || !quad_row_taps(image, code, v, rows))
    return quad_each_pixel(image, code, columns, y, v, wanted);
  uint32_t near_columns[4];
  uint32_t far_columns[4];
  for (int k = 0; k < 4; ++k) {
    near_columns[k] = columns[k].near;
    far_columns[k] = columns[k].far;
  }
  const __m128 fx = _mm_setr_ps(columns[0].fraction, columns[1].fraction, columns[2].fraction,
                                columns[3].fraction);
  return quad_bilinear(image, near_columns, far_columns, fx, rows, wanted);
}

ColourQuad backdrop_taps::taps_sample_quad(const BackdropImage& image, int code,
                                           const QuadColumnTaps& columns, float y, __m128 v,
                                           int wanted) {
  alignas(16) uint32_t near_columns[4];
  alignas(16) uint32_t far_columns[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(near_columns), columns.near);
  _mm_store_si128(reinterpret_cast<__m128i*>(far_columns), columns.far);
  QuadRowTaps rows;
  if (quad_finite(v) && quad_row_taps(image, code, v, rows))
    return quad_bilinear(image, near_columns, far_columns, columns.fraction, rows, wanted);
  alignas(16) float fractions[4];
  _mm_store_ps(fractions, columns.fraction);
  SplitBackdrop::Taps taps[4];
  for (int k = 0; k < 4; ++k) {
    taps[k].finite = true;
    taps[k].near = near_columns[k];
    taps[k].far = far_columns[k];
    taps[k].fraction = fractions[k];
  }
  return quad_each_pixel(image, code, taps, y, v, wanted);
}

void backdrop_taps::BackdropFinish::four(const Quad& q, float time, float y, uint8_t* rgba) const {
  ColourQuad colour = backdrop_style_quad(q.colour, q.at_u, q.at_v, e_.style, time, q.wave);
  colour = backdrop_ramp_quad(colour, e_.ramp);
  // The tint of the pixels below their horizon line that came through the general test.
  const __m128 line =
      _mm_add_ps(_mm_set1_ps(e_.horizon_offset), _mm_mul_ps(_mm_set1_ps(e_.horizon_slope), q.u));
  const __m128 below =
      _mm_and_ps(_mm_cmpge_ps(_mm_set1_ps(y), line), _mm_castsi128_ps(quad_lane_mask(q.general)));
  const auto pick = [&](__m128 tinted, __m128 plain) {
    return _mm_or_ps(_mm_and_ps(below, tinted), _mm_andnot_ps(below, plain));
  };
  const __m128 weight = pick(weights_[1], weights_[0]);
  const auto channel_word = [&](int c) {
    const __m128 offset = pick(channel_offsets_[1][c], channel_offsets_[0][c]);
    __m128 out = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(colour.channel[c], weight), offset), gain_);
    out = _mm_min_ps(_mm_max_ps(out, _mm_setzero_ps()), _mm_set1_ps(255));
    return _mm_cvttps_epi32(_mm_add_ps(out, _mm_set1_ps(0.5F)));
  };
  const __m128i packed =
      _mm_or_si128(_mm_or_si128(channel_word(0), _mm_slli_epi32(channel_word(1), 8)),
                   _mm_slli_epi32(channel_word(2), 16));
  const __m128i drawn = _mm_and_si128(quad_lane_mask(q.drawn), _mm_set1_epi32(0xFFFFFF));
  const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(rgba),
                   _mm_or_si128(_mm_andnot_si128(drawn, old), _mm_and_si128(drawn, packed)));
}

}  // namespace zorvane::render
