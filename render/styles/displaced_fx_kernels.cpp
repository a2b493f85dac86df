// The fast rows of HEAT WAKE and GRAVITY LENS, which sample the frame at a displaced position
// and mix the four pixels around it. Four pixels at a time: the displacement in single floats
// with the plain form's operations in its order; the four samples of each pixel fetched one by
// one (clamped into the frame, the pixel itself where a sample is HUD or of the other class) and
// mixed in fixed point, within 1 of the plain form's float mix. HEAT WAKE's waves depend on the
// row or the column alone and are hoisted (the same displacements as the plain form); GRAVITY
// LENS's exp is a polynomial (within 1 of it), and its pull, which depends on the radius alone,
// serves the column mirrored about the centre too.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <utility>

#include "catalogue/effect_catalogue.h"
#include "render/styles/colour_kernel_kit.h"
#include "render/styles/fx_lanes.h"
#include "render/styles/special_fx.h"
#include "render/styles/style_kernels.h"

namespace zorvane::render {

#if defined(__SSE2__)
namespace {

using namespace fx_lanes;  // NOLINT: the float-lane vocabulary reads as plain arithmetic

// The plain form's displaced(): a moved position that is not finite stays where it was; others
// are clamped into [0, size - 1]. `Finite`: the offsets are known to be finite.
template <bool Finite>
F displaced4(F position, F offset, float last) {
  const F moved = position + offset;
  const F clamped = _mm_min_ps(_mm_max_ps(moved, _mm_setzero_ps()), splat(last));
  if constexpr (Finite) return clamped;
  const F finite = _mm_cmple_ps(magnitude(moved), splat(FLT_MAX));
  return select(finite, clamped, position);
}

// The four samples of each of four pixels, [sample][lane]: (ix, iy), (ix + 1, iy), (ix, iy + 1),
// (ix + 1, iy + 1), and the fractions of the positions.
struct Corners4 {
  I corners[4];
  F fx, fy;
};

// What the sampling reads of the frame, set up once a row (the stores of the styled pixels
// would otherwise make the compiler read the frame's fields again for every group).
struct SampledFrame {
  const uint32_t* pixels;
  const uint8_t* classes;
  size_t width;
  F width_f, last_x, last_y;

  explicit SampledFrame(const StyleRowInput& in)
      : pixels(reinterpret_cast<const uint32_t*>(in.frame.source)),
        classes(in.planes.classes),
        width(static_cast<size_t>(in.frame.width)),
        width_f(splat(static_cast<float>(in.frame.width))),
        last_x(splat(static_cast<float>(in.frame.width - 1))),
        last_y(splat(static_cast<float>(in.frame.height - 1))) {}
};

// The samples of four pixels from `row` (the first pixel's index) on that read one row run of
// five pixels from `start` and the run below it: four wide loads. A sample of the other class
// (or HUD) gives the pixel's own colour.
[[gnu::always_inline]] inline void run_corners(const SampledFrame& f, size_t row, size_t start,
                                               I corners[4]) {
  const uint32_t* pixels = f.pixels;
  const uint8_t* classes = f.classes;
  const auto load = [&](size_t index) {
    return _mm_loadu_si128(reinterpret_cast<const I*>(pixels + index));
  };
  const auto four_classes = [&](size_t index) {
    uint32_t four;
    std::memcpy(&four, classes + index, sizeof four);
    return _mm_cvtsi32_si128(static_cast<int>(four));
  };
  const I own = four_classes(row);
  const I self = load(row);
  const auto lent = [&](size_t index) {
    I lends = _mm_cmpeq_epi8(four_classes(index), own);
    lends = _mm_unpacklo_epi8(lends, lends);
    lends = _mm_unpacklo_epi16(lends, lends);
    return _mm_or_si128(_mm_and_si128(lends, load(index)), _mm_andnot_si128(lends, self));
  };
  const size_t width = f.width;
  corners[0] = lent(start), corners[1] = lent(start + 1);
  corners[2] = lent(start + width), corners[3] = lent(start + width + 1);
}

// The samples of four pixels from `row` on whose four samples are each two pairs of neighbours,
// from at[lane] and the row below: straight into registers (through memory, the narrow stores
// would stall the wide loads).
[[gnu::always_inline]] inline void pair_corners(const SampledFrame& f, size_t row,
                                                const int32_t at[4], I corners[4]) {
  const uint32_t* pixels = f.pixels;
  const uint8_t* classes = f.classes;
  const size_t width = f.width;
  const size_t i[4] = {static_cast<size_t>(at[0]), static_cast<size_t>(at[1]),
                       static_cast<size_t>(at[2]), static_cast<size_t>(at[3])};
  const auto two = [&](size_t index) {
    return _mm_loadl_epi64(reinterpret_cast<const I*>(pixels + index));
  };
  const auto class_pair = [&](size_t index) {
    uint16_t pair;
    std::memcpy(&pair, classes + index, sizeof pair);
    return static_cast<int>(pair);
  };
  // The upper pairs of the four lanes' classes, then the lower.
  I pairs = _mm_cvtsi32_si128(class_pair(i[0]));
  pairs = _mm_insert_epi16(pairs, class_pair(i[1]), 1);
  pairs = _mm_insert_epi16(pairs, class_pair(i[2]), 2);
  pairs = _mm_insert_epi16(pairs, class_pair(i[3]), 3);
  pairs = _mm_insert_epi16(pairs, class_pair(i[0] + width), 4);
  pairs = _mm_insert_epi16(pairs, class_pair(i[1] + width), 5);
  pairs = _mm_insert_epi16(pairs, class_pair(i[2] + width), 6);
  pairs = _mm_insert_epi16(pairs, class_pair(i[3] + width), 7);
  const I top[2] = {_mm_unpacklo_epi64(two(i[0]), two(i[1])),
                    _mm_unpacklo_epi64(two(i[2]), two(i[3]))};
  const I bottom[2] = {_mm_unpacklo_epi64(two(i[0] + width), two(i[1] + width)),
                       _mm_unpacklo_epi64(two(i[2] + width), two(i[3] + width))};
  // Each lane's own class twice (for its pair), for the upper and the lower pairs.
  uint32_t four;
  std::memcpy(&four, classes + row, sizeof four);
  I own = _mm_cvtsi32_si128(static_cast<int>(four));
  own = _mm_unpacklo_epi8(own, own);
  own = _mm_unpacklo_epi64(own, own);
  const I lends = _mm_cmpeq_epi8(pairs, own);
  const I lends_top = _mm_unpacklo_epi8(lends, lends),
          lends_bottom = _mm_unpackhi_epi8(lends, lends);
  const I self = _mm_loadu_si128(reinterpret_cast<const I*>(pixels + row));
  const I self_low = _mm_unpacklo_epi32(self, self), self_high = _mm_unpackhi_epi32(self, self);
  const auto pick = [](I mask, I sample, I own_pixel) {
    return _mm_or_si128(_mm_and_si128(mask, sample), _mm_andnot_si128(mask, own_pixel));
  };
  const I t0 = pick(_mm_unpacklo_epi16(lends_top, lends_top), top[0], self_low);
  const I t1 = pick(_mm_unpackhi_epi16(lends_top, lends_top), top[1], self_high);
  const I b0 = pick(_mm_unpacklo_epi16(lends_bottom, lends_bottom), bottom[0], self_low);
  const I b1 = pick(_mm_unpackhi_epi16(lends_bottom, lends_bottom), bottom[1], self_high);
  const auto lefts = [](I a, I b) {
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
  };
  const auto rights = [](I a, I b) {
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
  };
  corners[0] = lefts(t0, t1), corners[1] = rights(t0, t1);
  corners[2] = lefts(b0, b1), corners[3] = rights(b0, b1);
}

// The samples around four displaced positions (px, py) for the pixels x .. x + 3 of row y.
[[gnu::always_inline]] inline Corners4 corners4(const SampledFrame& f, int64_t x, int64_t y, F px,
                                                F py) {
  const I ix = _mm_cvttps_epi32(px), iy = _mm_cvttps_epi32(py);
  const F fx = px - _mm_cvtepi32_ps(ix), fy = py - _mm_cvtepi32_ps(iy);
  // The four samples' indices: (ix, iy) and one step right and down unless at the last column
  // or row (the frame has fewer than 2^24 pixels, so the float sums are exact).
  const F base = _mm_cvtepi32_ps(iy) * f.width_f + _mm_cvtepi32_ps(ix);
  const F has_right = _mm_cmplt_ps(px, f.last_x), has_down = _mm_cmplt_ps(py, f.last_y);
  const uint32_t* pixels = f.pixels;
  const uint8_t* classes = f.classes;
  const size_t row = static_cast<size_t>(y) * f.width + static_cast<size_t>(x);
  Corners4 c{{}, fx, fy};
  if (_mm_movemask_ps(_mm_and_ps(has_right, has_down)) == 0xF) {
    alignas(16) int32_t at[4];
    _mm_store_si128(reinterpret_cast<I*>(at), _mm_cvttps_epi32(base));
    const I steps = _mm_sub_epi32(ix, _mm_shuffle_epi32(ix, 0));
    const I rows = _mm_sub_epi32(iy, _mm_shuffle_epi32(iy, 0));
    if (_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi32(steps, _mm_setr_epi32(0, 1, 2, 3)),
                                        _mm_cmpeq_epi32(rows, _mm_setzero_si128()))) == 0xFFFF) {
      // The waves of HEAT WAKE along a row move every pixel alike.
      run_corners(f, row, static_cast<size_t>(at[0]), c.corners);
    } else {
      pair_corners(f, row, at, c.corners);
    }
    return c;
  }
  const F right = _mm_and_ps(has_right, splat(1.0f)), down = _mm_and_ps(has_down, f.width_f);
  alignas(16) int32_t at[4][4];  // [sample][lane]
  _mm_store_si128(reinterpret_cast<I*>(at[0]), _mm_cvttps_epi32(base));
  _mm_store_si128(reinterpret_cast<I*>(at[1]), _mm_cvttps_epi32(base + right));
  _mm_store_si128(reinterpret_cast<I*>(at[2]), _mm_cvttps_epi32(base + down));
  _mm_store_si128(reinterpret_cast<I*>(at[3]), _mm_cvttps_epi32(base + down + right));
  alignas(16) uint32_t corner[4][4];  // [sample][lane]
  for (int lane = 0; lane < 4; ++lane) {
    const size_t self = row + static_cast<size_t>(lane);
    const uint8_t own = classes[self];
    const uint32_t own_pixel = pixels[self];
    for (int k = 0; k < 4; ++k) {
      // Without a branch: which samples lend their colour follows the picture, not a pattern.
      const auto i = static_cast<size_t>(at[k][lane]);
      const uint32_t lends = 0U - static_cast<uint32_t>(classes[i] == own);
      corner[k][lane] = (pixels[i] & lends) | (own_pixel & ~lends);
    }
  }
  for (int k = 0; k < 4; ++k) c.corners[k] = _mm_load_si128(reinterpret_cast<const I*>(corner[k]));
  return c;
}

// Each lane's weight pairs (left, right) for the upper and for the lower samples, in 1/16384,
// each 16-bit half a weight.
struct Weights4 {
  I upper, lower;
};

// The weights of the fractions in floats: each within 1/32768 of the float product.
inline Weights4 float_weights4(F fx, F fy) {
  const F one = splat(1.0f), q = splat(16384.0f);
  const F wx = one - fx, wy = (one - fy) * q, qy = fy * q;
  const auto pair = [&](F left, F right) {
    return _mm_or_si128(_mm_cvtps_epi32(left), _mm_slli_epi32(_mm_cvtps_epi32(right), 16));
  };
  return {pair(wx * wy, fx * wy), pair(wx * qy, fx * qy)};
}

// The weights of fractions in 1/32768: `across` holds (1 - fx, fx) and `down` fy in both halves
// of each lane (0 to 32768, read as unsigned). Each weight is within 1/16384 of the product of
// the fractions.
inline Weights4 fixed_weights4(I across, I down) {
  const I up = _mm_sub_epi16(_mm_set1_epi16(static_cast<int16_t>(0x8000)), down);
  return {_mm_mulhi_epu16(across, up), _mm_mulhi_epu16(across, down)};
}

// The bilinear mix of four pixels' samples plus a glow, as colour words. The samples mix in
// 16-bit multiply-adds of the weights: the four weights within 1/10000 of the float products,
// so the sum stays within 0.11 of the float mix and rounds to it or to a neighbour (at most 1
// apart). `glow` is the glow colour (0-255, alpha 0) times 16384, `amounts` each pixel's glow
// amount; a NaN amount turns the pixel's glow into a large negative term, so it comes out 0 as
// the float form's NaN does.
template <bool Glows>
[[gnu::always_inline]] inline I mixed4(const I corners[4], Weights4 w, F glow, F amounts) {
  const I zero = _mm_setzero_si128();
  // Channel by channel, left and right sample side by side: r0 r1 g0 g1 b0 b1 a0 a1 a lane.
  const I top01 = _mm_unpacklo_epi8(corners[0], corners[1]);
  const I top23 = _mm_unpackhi_epi8(corners[0], corners[1]);
  const I bottom01 = _mm_unpacklo_epi8(corners[2], corners[3]);
  const I bottom23 = _mm_unpackhi_epi8(corners[2], corners[3]);
  const I top[4] = {_mm_unpacklo_epi8(top01, zero), _mm_unpackhi_epi8(top01, zero),
                    _mm_unpacklo_epi8(top23, zero), _mm_unpackhi_epi8(top23, zero)};
  const I bottom[4] = {_mm_unpacklo_epi8(bottom01, zero), _mm_unpackhi_epi8(bottom01, zero),
                       _mm_unpacklo_epi8(bottom23, zero), _mm_unpackhi_epi8(bottom23, zero)};
  const auto lane = [&](auto index) {
    constexpr int k = decltype(index)::value;
    constexpr int spread = k * 0x55;
    const I sum = _mm_add_epi32(_mm_madd_epi16(top[k], _mm_shuffle_epi32(w.upper, spread)),
                                _mm_madd_epi16(bottom[k], _mm_shuffle_epi32(w.lower, spread)));
    const I half = _mm_set1_epi32(8192);
    if constexpr (!Glows) return _mm_srai_epi32(_mm_add_epi32(sum, half), 14);
    const F amount = _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(amounts), spread));
    const I glowed = _mm_add_epi32(sum, _mm_cvtps_epi32(glow * amount));
    return _mm_srai_epi32(_mm_add_epi32(glowed, half), 14);
  };
  const I pixels01 = _mm_packs_epi32(lane(std::integral_constant<int, 0>{}),
                                     lane(std::integral_constant<int, 1>{}));
  const I pixels23 = _mm_packs_epi32(lane(std::integral_constant<int, 2>{}),
                                     lane(std::integral_constant<int, 3>{}));
  return _mm_and_si128(_mm_packus_epi16(pixels01, pixels23), _mm_set1_epi32(0x00FFFFFF));
}

// Draws a displaced effect over a span, four pixels at a time; the last few pixels take the
// plain form (these effects read a copy of the frame). `sample` gives four pixels' offsets (in
// logical pixels) and glow amount.
struct Shift4 {
  F offset_x, offset_y, amount;
};

template <bool Glows, typename ShiftOf>
void displaced_row(const StyleRowInput& in, int64_t y, int64_t first, int64_t end, uint32_t* styled,
                   const SpecialFxSample& glow, ShiftOf shift_of) {
  const StyleFrame& f = in.frame;
  const float scale = static_cast<float>(f.scale);
  const F s = splat(scale), row = splat(static_cast<float>(y));
  const float last_x = static_cast<float>(f.width - 1), last_y = static_cast<float>(f.height - 1);
  const F glow_colour =
      _mm_setr_ps(glow.glow_red * 255.0f, glow.glow_green * 255.0f, glow.glow_blue * 255.0f, 0.0f) *
      splat(16384.0f);
  const SampledFrame sampled(in);
  int64_t x = first;
  const auto groups = [&](auto finite) {
    for (; x + 4 <= end; x += 4) {
      const F columns = count4(static_cast<float>(x));
      const Shift4 shift = shift_of(x);
      const F px = displaced4<finite()>(columns, s * shift.offset_x, last_x);
      const F py = displaced4<finite()>(row, s * shift.offset_y, last_y);
      const Corners4 c = corners4(sampled, x, y, px, py);
      _mm_storeu_si128(
          reinterpret_cast<I*>(styled + (x - first)),
          mixed4<Glows>(c.corners, float_weights4(c.fx, c.fy), glow_colour, shift.amount));
    }
  };
  // Both effects' offsets are bounded sines and pulls of the time (below 13 logical pixels) while
  // five times the time is finite; otherwise they may be NaN.
  if (std::isfinite(5.0f * in.time)) {
    groups(std::true_type{});
  } else {
    groups(std::false_type{});
  }
  for (; x < end; ++x) styled[x - first] = in.plain_at(x, y);
}

// HEAT WAKE: 1.5 sin(0.12 x + 2 t) of every column, worked out once per call; and the same
// displacement in physical pixels as whole rows (times the width) and a fraction in 1/32768 in
// both halves of a word.
bool prepare_heat_wake(uint8_t, const StyleFrame& f, float time, StyleTables& tables) {
  if (f.width > static_cast<int64_t>(StyleTables::kColumns) || !frame_fits_floats(f)) return false;
  const float scale = static_cast<float>(f.scale);
  int32_t least = 0, most = 0;
  for (int64_t x = 0; x < f.width; ++x) {
    const SpecialFxSample sample = special_fx_sample(
        effect_id(Effect::kHeatWake), static_cast<float>(x) / scale, 0.0f, 0.0f, 0.0f, time, 0.0f);
    tables.columns[x] = std::bit_cast<int32_t>(sample.offset_y);
    const float down = scale * sample.offset_y;
    if (!std::isfinite(down)) continue;  // the rows then take the float form
    const float rows = std::floor(down);
    const auto fraction = static_cast<uint32_t>(std::lrint((down - rows) * 32768.0f));
    tables.row_steps[x] = static_cast<int32_t>(rows) * static_cast<int32_t>(f.width);
    tables.more_columns[x] = fraction | fraction << 16;
    least = std::min(least, static_cast<int32_t>(rows));
    most = std::max(most, static_cast<int32_t>(rows));
  }
  tables.least_rows = least;
  tables.most_rows = most;
  return true;
}

// HEAT WAKE's pixels whose samples all lie inside the frame: the row moves every pixel by the
// same whole columns and fraction, each column by its whole rows and fraction, so the samples'
// indices and weights come from the tables with no float work per pixel. The positions are the
// plain form's but for the rounding of x + offset to a float (below 1/8192 of a pixel for
// frames narrower than 8192), which moves the mix by less than 0.04.
struct HeatWakeInside {
  int64_t columns;  // whole columns the row's samples move
  I across;         // (1 - fx, fx) in 1/32768
};

void heat_wake_inside(const StyleRowInput& in, int64_t y, int64_t first, int64_t end,
                      uint32_t* styled, HeatWakeInside moved) {
  const SampledFrame sampled(in);
  const int32_t* steps = in.tables->row_steps.data();
  const uint32_t* fractions = in.tables->more_columns.data();
  const auto row = static_cast<int64_t>(static_cast<size_t>(y) * sampled.width);
  const F none = _mm_setzero_ps();
  for (int64_t x = first; x < end; x += 4) {
    const I step = _mm_loadu_si128(reinterpret_cast<const I*>(steps + x));
    const int64_t self = row + x;
    const I at = _mm_add_epi32(step, _mm_set1_epi32(static_cast<int32_t>(self + moved.columns)));
    I corners[4];
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(step, _mm_shuffle_epi32(step, 0))) == 0xFFFF) {
      run_corners(sampled, static_cast<size_t>(self), static_cast<size_t>(_mm_cvtsi128_si32(at)),
                  corners);
    } else {
      alignas(16) int32_t lanes[4];
      _mm_store_si128(reinterpret_cast<I*>(lanes), _mm_add_epi32(at, _mm_setr_epi32(0, 1, 2, 3)));
      pair_corners(sampled, static_cast<size_t>(self), lanes, corners);
    }
    const I down = _mm_loadu_si128(reinterpret_cast<const I*>(fractions + x));
    _mm_storeu_si128(reinterpret_cast<I*>(styled + (x - first)),
                     mixed4<false>(corners, fixed_weights4(moved.across, down), none, none));
  }
}

void heat_wake_row(const StyleRowInput& in, int64_t y, int64_t first, int64_t end,
                   uint32_t* styled) {
  const StyleFrame& f = in.frame;
  const float scale = static_cast<float>(f.scale);
  const SpecialFxSample row = special_fx_sample(
      effect_id(Effect::kHeatWake), 0.0f, static_cast<float>(y) / scale, 0.0f, 0.0f, in.time, 0.0f);
  const F offset_x = splat(row.offset_x);
  const auto* waves = reinterpret_cast<const float*>(in.tables->columns.data());
  // No glow: the plain form adds 0 x 255 x 0.
  const auto floats = [&](int64_t from, int64_t to) {
    displaced_row<false>(in, y, from, to, styled + (from - first), SpecialFxSample{},
                         [&](int64_t x) {
                           return Shift4{offset_x, _mm_loadu_ps(waves + x), _mm_setzero_ps()};
                         });
  };
  const float across = scale * row.offset_x;
  const StyleTables& t = *in.tables;
  if (!std::isfinite(5.0f * in.time) || !std::isfinite(across) || y + t.least_rows < 0 ||
      y + t.most_rows + 1 > f.height - 1) {
    floats(first, end);
    return;
  }
  // The groups whose samples' columns x + columns and x + columns + 1 lie in the frame.
  const float whole = std::floor(across);
  const auto columns = static_cast<int64_t>(whole);
  const int64_t lowest = std::max(first, -columns), highest = std::min(end, f.width - 1 - columns);
  const int64_t from = first + (std::max<int64_t>(lowest - first, 0) + 3) / 4 * 4;
  const int64_t to = from + std::max<int64_t>(highest - from, 0) / 4 * 4;
  if (from >= to) {
    floats(first, end);
    return;
  }
  const auto fraction = static_cast<uint32_t>(std::lrint((across - whole) * 32768.0f));
  const auto pair = static_cast<int32_t>((32768 - fraction) | fraction << 16);
  floats(first, from);
  heat_wake_inside(in, y, from, to, styled + (from - first), {columns, _mm_set1_epi32(pair)});
  floats(to, end);
}

bool prepare_gravity_lens(uint8_t, const StyleFrame& f, float, StyleTables&) {
  return frame_fits_floats(f);
}

void gravity_lens_row(const StyleRowInput& in, int64_t y, int64_t first, int64_t end,
                      uint32_t* styled) {
  const float scale = static_cast<float>(in.frame.scale);
  const F centre_x = splat(static_cast<float>(in.frame.width) / (2.0f * scale));
  const float centre_y = static_cast<float>(in.frame.height) / (2.0f * scale);
  const F dy = splat(static_cast<float>(y) / scale - centre_y), dy2 = dy * dy;
  const F ring = splat(8.0f * std::sin(0.6f * in.time));
  const SpecialFxSample glow =
      special_fx_sample(effect_id(Effect::kGravityLens), 0.0f, 0.0f, 0.0f, 0.0f, in.time, 0.0f);
  // Per column, the pull (offset over distance, the same along x and y) and the glow amount: both
  // depend on the radius alone.
  alignas(16) float pulls[colour_kernels::kSpan + 4];
  alignas(16) float amounts[colour_kernels::kSpan + 4];
  const auto dx_of = [&](int64_t x) { return logical4(static_cast<float>(x), scale) - centre_x; };
  const auto lens = [&](int64_t x, int64_t at) {
    const F dx = dx_of(x);
    const F r = _mm_sqrt_ps(dx * dx + dy2) + splat(0.001f);
    const F a = exp_negative(splat(-0.07f) * magnitude(r - splat(48.0f) - ring));
    // One division for both offsets (a float step from the plain form's two).
    const F pull = splat(12.0f) * a / r, amount = splat(0.08f) * a;
    _mm_storeu_ps(pulls + at, pull);
    _mm_storeu_ps(amounts + at, amount);
    return std::pair{pull, amount};
  };
  const int64_t width = in.frame.width;
  if (mirrors_exactly(first, end, width, scale)) {
    // Columns c and width - c lie at opposite offsets from the centre, at the same radius.
    lens(0, 0);
    for (int64_t c = 1; c <= width / 2; c += 4) {
      const auto [pull, amount] = lens(c, c);
      _mm_storeu_ps(pulls + (width - c - 3), reversed4(pull));
      _mm_storeu_ps(amounts + (width - c - 3), reversed4(amount));
    }
  } else {
    for (int64_t x = first; x < end; x += 4) lens(x, x - first);
  }
  displaced_row<true>(in, y, first, end, styled, glow, [&](int64_t x) {
    const F pull = _mm_loadu_ps(pulls + (x - first));
    return Shift4{pull * dx_of(x), pull * dy, _mm_loadu_ps(amounts + (x - first))};
  });
}

}  // namespace
#endif

StyleProgram displaced_fx_program(uint8_t id) {
#if defined(__SSE2__)
  // They read anywhere around the pixel: a whole copy, with the classes.
  switch (static_cast<Effect>(id)) {
    case Effect::kHeatWake:
      return {&heat_wake_row, &prepare_heat_wake, 0, 0, true};
    case Effect::kGravityLens:
      return {&gravity_lens_row, &prepare_gravity_lens, 0, 0, true};
    default:
      break;
  }
#endif
  return plain_program();
}

}  // namespace zorvane::render
