// The fast rows of HEAT WAKE and GRAVITY LENS, which sample the frame at a displaced position
// and mix the four pixels around it. Four pixels at a time: the samples fetched as row runs
// where the four pixels read neighbouring columns of one row, else pair by pair (the pixel
// itself where a sample is HUD or of the other class), and mixed across then down in 16-bit
// lanes in 1/256 of a step, within 1 of the plain form's float mix. HEAT WAKE's waves depend on
// the row or the column alone: inside the frame its samples' indices and weights come from whole
// steps and fractions worked out per call and per row, near the edges from the float positions.
// GRAVITY LENS's positions follow the plain form's float operations; its exp is a polynomial
// (within 1 of it), and each column's offsets serve the column mirrored about the centre too.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <type_traits>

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

// Four pixels' class bytes as a register's low word.
[[gnu::always_inline]] inline I four_classes(const uint8_t* classes) {
  uint32_t four;
  std::memcpy(&four, classes, sizeof four);
  return _mm_cvtsi32_si128(static_cast<int>(four));
}

// The four samples from `sample` on where their classes (`classes`) equal the pixels' own
// (`own`), else the pixels' own colours (`self`).
[[gnu::always_inline]] inline I lent4(const uint32_t* sample, const uint8_t* classes, I own,
                                      I self) {
  I lends = _mm_cmpeq_epi8(four_classes(classes), own);
  lends = _mm_unpacklo_epi8(lends, lends);
  lends = _mm_unpacklo_epi16(lends, lends);
  const I colours = _mm_loadu_si128(reinterpret_cast<const I*>(sample));
  return _mm_xor_si128(_mm_and_si128(_mm_xor_si128(colours, self), lends), self);
}

// The samples of four pixels from `row` (the first pixel's index) on that read one row run of
// five pixels from `start` and the run below it: four wide loads. A sample of the other class
// (or HUD) gives the pixel's own colour.
[[gnu::always_inline]] inline void run_corners(const SampledFrame& f, size_t row, size_t start,
                                               I corners[4]) {
  const uint32_t* pixels = f.pixels;
  const uint8_t* classes = f.classes;
  const I own = four_classes(classes + row);
  const I self = _mm_loadu_si128(reinterpret_cast<const I*>(pixels + row));
  const size_t below = start + f.width;
  corners[0] = lent4(pixels + start, classes + start, own, self);
  corners[1] = lent4(pixels + start + 1, classes + start + 1, own, self);
  corners[2] = lent4(pixels + below, classes + below, own, self);
  corners[3] = lent4(pixels + below + 1, classes + below + 1, own, self);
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

// Four pixels' fractions in 1/65536 (0 to 65535), each pixel's over its four channels: pixels
// 0 and 1, then 2 and 3.
struct Fractions4 {
  I across[2], down[2];
};

// Four 16-bit values (the low lanes of `v`), each over four lanes: for pixels 0 and 1, 2 and 3.
inline void spread4(I v, I out[2]) {
  const I twice = _mm_unpacklo_epi16(v, v);
  out[0] = _mm_unpacklo_epi32(twice, twice), out[1] = _mm_unpackhi_epi32(twice, twice);
}

// 0 to 1 in 1/65536 as unsigned 16-bit lanes, from 32-bit lanes holding the value less 32768
// (SSE2 packs signed): 1 itself saturates to 65535.
inline I unsigned_packed(I low, I high) {
  return _mm_xor_si128(_mm_packs_epi32(low, high), _mm_set1_epi16(static_cast<int16_t>(0x8000)));
}

inline Fractions4 fractions4(F fx, F fy) {
  const F q = splat(65536.0f), half = splat(0.5f);
  const I both =
      unsigned_packed(_mm_cvtps_epi32((fx - half) * q), _mm_cvtps_epi32((fy - half) * q));
  Fractions4 w;
  spread4(both, w.across);
  spread4(_mm_unpackhi_epi64(both, both), w.down);
  return w;
}

// Four pixels' glow in 1/256 of a channel step: `colour` the glow colour (0-1, alpha 0) times
// 255 x 64, each pixel's amount (0 to 0.08 here, finite) in 1/262144.
inline void glows4(F amounts, I colour, I out[2]) {
  const I amount = _mm_cvtps_epi32(amounts * splat(262144.0f));
  spread4(_mm_packs_epi32(amount, amount), out);
  out[0] = _mm_mulhi_epu16(out[0], colour), out[1] = _mm_mulhi_epu16(out[1], colour);
}

// a (1 - f) + b f in 1/256 of a step, for a and b in 1/256 and f in 1/65536 (1 - f as 65535 - f).
[[gnu::always_inline]] inline I along(I a, I b, I f) {
  const I keep = _mm_xor_si128(f, _mm_set1_epi32(-1));
  return _mm_add_epi16(_mm_mulhi_epu16(a, keep), _mm_mulhi_epu16(b, f));
}

// Two pixels (the low or high half of each corner) of lerped4, in 1/256 before rounding.
template <bool High>
[[gnu::always_inline]] inline I lerped2(const I corners[4], I across, I down) {
  const I zero = _mm_setzero_si128();
  // Each channel in the high byte of its lane: in 1/256.
  const auto widen = [zero](I c) {
    return High ? _mm_unpackhi_epi8(zero, c) : _mm_unpacklo_epi8(zero, c);
  };
  const I top = along(widen(corners[0]), widen(corners[1]), across);
  const I bottom = along(widen(corners[2]), widen(corners[3]), across);
  return along(top, bottom, down);
}

// The bilinear mix of four pixels' samples (plus a glow in 1/256), as colour words: the upper
// and the lower pair mixed across, then the two down, channel by channel in unsigned 16-bit lanes
// in 1/256 of a step. Each product drops below 1/256 and each fraction is within 1/65536 of the
// float one, so the mix stays within 0.03 of the float mix and rounds to it or to a neighbour
// (at most 1 apart); sums past 255 saturate, as the float form clamps them.
template <bool Glows>
[[gnu::always_inline]] inline I lerped4(const I corners[4], const Fractions4& w, const I glow[2]) {
  I low = lerped2<false>(corners, w.across[0], w.down[0]);
  I high = lerped2<true>(corners, w.across[1], w.down[1]);
  if constexpr (Glows) low = _mm_adds_epu16(low, glow[0]), high = _mm_adds_epu16(high, glow[1]);
  const I half = _mm_set1_epi16(128);
  low = _mm_srli_epi16(_mm_adds_epu16(low, half), 8);
  high = _mm_srli_epi16(_mm_adds_epu16(high, half), 8);
  return _mm_and_si128(_mm_packus_epi16(low, high), _mm_set1_epi32(0x00FFFFFF));
}

// Draws a displaced effect over a span, four pixels at a time; the last few pixels take the
// plain form (these effects read a copy of the frame). `shift_of` gives four pixels' offsets (in
// physical pixels: the scale times the logical offsets) and glow (as glows4 gives it).
struct Shift4 {
  F offset_x, offset_y;
  I glow[2];
};

template <bool Glows, typename ShiftOf>
void displaced_row(const StyleRowInput& in, int64_t y, int64_t first, int64_t end, uint32_t* styled,
                   ShiftOf shift_of) {
  const StyleFrame& f = in.frame;
  const F row = splat(static_cast<float>(y));
  const float last_x = static_cast<float>(f.width - 1), last_y = static_cast<float>(f.height - 1);
  const SampledFrame sampled(in);
  int64_t x = first;
  const auto groups = [&](auto finite) {
    F columns = count4(static_cast<float>(x));
    for (; x + 4 <= end; x += 4, columns = columns + splat(4.0f)) {
      const Shift4 shift = shift_of(x);
      const F px = displaced4<finite()>(columns, shift.offset_x, last_x);
      const F py = displaced4<finite()>(row, shift.offset_y, last_y);
      const Corners4 c = corners4(sampled, x, y, px, py);
      _mm_storeu_si128(reinterpret_cast<I*>(styled + (x - first)),
                       lerped4<Glows>(c.corners, fractions4(c.fx, c.fy), shift.glow));
    }
  };
  // Both effects' offsets are bounded sines and pulls of the time (below 13 logical pixels) while
  // five times the time is finite; otherwise they may be NaN (and only HEAT WAKE, with no glow,
  // comes here then).
  if (std::isfinite(5.0f * in.time)) {
    groups(std::true_type{});
  } else {
    groups(std::false_type{});
  }
  for (; x < end; ++x) styled[x - first] = in.plain_at(x, y);
}

// HEAT WAKE: 1.5 sin(0.12 x + 2 t) of every column, worked out once per call, in physical pixels;
// and the same as whole rows (times the width) and a fraction in 1/65536, four times over (the
// fractions of a group's pixels spread over their channels by two loads).
int fraction_of(float v, float whole) {
  return std::min(static_cast<int>(std::lrint((v - whole) * 65536.0f)), 65535);
}

constexpr int64_t kSpreadColumns = StyleTables::kColumns / 2;

bool prepare_heat_wake(uint8_t, const StyleFrame& f, float time, StyleTables& tables) {
  if (f.width > static_cast<int64_t>(StyleTables::kColumns) || !frame_fits_floats(f)) return false;
  const float scale = static_cast<float>(f.scale);
  int32_t least = 0, most = 0;
  auto* spread = reinterpret_cast<uint8_t*>(tables.more_columns.data());
  for (int64_t x = 0; x < f.width; ++x) {
    const SpecialFxSample sample = special_fx_sample(
        effect_id(Effect::kHeatWake), static_cast<float>(x) / scale, 0.0f, 0.0f, 0.0f, time, 0.0f);
    const float down = scale * sample.offset_y;
    tables.columns[x] = std::bit_cast<int32_t>(down);
    if (!std::isfinite(down)) continue;  // the rows then take the float form
    const float rows = std::floor(down);
    tables.row_steps[x] = static_cast<int32_t>(rows) * static_cast<int32_t>(f.width);
    const auto fraction = static_cast<uint16_t>(fraction_of(down, rows));
    const uint16_t four[4] = {fraction, fraction, fraction, fraction};
    if (x < kSpreadColumns) std::memcpy(spread + 8 * x, four, sizeof four);
    least = std::min(least, static_cast<int32_t>(rows));
    most = std::max(most, static_cast<int32_t>(rows));
  }
  // A frame wider than the spread fractions hold takes the float form: no row lies inside.
  tables.least_rows = f.width <= kSpreadColumns ? least : static_cast<int32_t>(-f.height - 1);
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
  I across;         // the fraction in 1/65536
};

void heat_wake_inside(const StyleRowInput& in, int64_t y, int64_t first, int64_t end,
                      uint32_t* styled, HeatWakeInside moved) {
  const SampledFrame sampled(in);
  const int32_t* steps = in.tables->row_steps.data();
  const auto* spread = reinterpret_cast<const uint8_t*>(in.tables->more_columns.data());
  const auto row = static_cast<int64_t>(static_cast<size_t>(y) * sampled.width);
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
    const auto* down = reinterpret_cast<const I*>(spread + 8 * x);
    const Fractions4 w{{moved.across, moved.across},
                       {_mm_loadu_si128(down), _mm_loadu_si128(down + 1)}};
    _mm_storeu_si128(reinterpret_cast<I*>(styled + (x - first)),
                     lerped4<false>(corners, w, w.down));
  }
}

void heat_wake_row(const StyleRowInput& in, int64_t y, int64_t first, int64_t end,
                   uint32_t* styled) {
  const StyleFrame& f = in.frame;
  const float scale = static_cast<float>(f.scale);
  const SpecialFxSample row = special_fx_sample(
      effect_id(Effect::kHeatWake), 0.0f, static_cast<float>(y) / scale, 0.0f, 0.0f, in.time, 0.0f);
  const float across = scale * row.offset_x;
  const F offset_x = splat(across);
  const auto* waves = reinterpret_cast<const float*>(in.tables->columns.data());
  // No glow: the plain form adds 0 x 255 x 0.
  const auto floats = [&](int64_t from, int64_t to) {
    displaced_row<false>(in, y, from, to, styled + (from - first), [&](int64_t x) {
      return Shift4{offset_x, _mm_loadu_ps(waves + x), {}};
    });
  };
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
  const auto fraction = static_cast<int16_t>(static_cast<uint16_t>(fraction_of(across, whole)));
  floats(first, from);
  heat_wake_inside(in, y, from, to, styled + (from - first), {columns, _mm_set1_epi16(fraction)});
  floats(to, end);
}

// exp(v) for finite v <= 0 within 3e-6 relative: 2^n times a polynomial of the remainder, n the
// nearest whole number (the conversion's own rounding), degree 5 on half the range. Below 2^-126
// it is 2^-126 times that polynomial.
inline F exp_of_negative(F v) {
  const F t = _mm_max_ps(v * splat(1.44269504089f), splat(-126.0f));  // log2(e)
  const I n = _mm_cvtps_epi32(t);
  const F r = (t - _mm_cvtepi32_ps(n)) * splat(0.693147180560f);  // -ln 2 / 2 .. ln 2 / 2
  const F r2 = r * r;
  const F low = (splat(1.0f / 6.0f) * r + splat(0.5f)) * r2 + (r + splat(1.0f));
  const F high = (splat(1.0f / 120.0f) * r + splat(1.0f / 24.0f)) * (r2 * r2);
  const I bits = _mm_slli_epi32(_mm_add_epi32(n, _mm_set1_epi32(127)), 23);
  return (low + high) * _mm_castsi128_ps(bits);
}

bool prepare_gravity_lens(uint8_t, const StyleFrame& f, float, StyleTables&) {
  return frame_fits_floats(f);
}

void gravity_lens_row(const StyleRowInput& in, int64_t y, int64_t first, int64_t end,
                      uint32_t* styled) {
  if (!std::isfinite(5.0f * in.time)) {
    // Every pull and glow is NaN: the plain form keeps the positions and drops the colour.
    for (int64_t x = first; x < end; ++x) styled[x - first] = in.plain_at(x, y);
    return;
  }
  const float scale = static_cast<float>(in.frame.scale);
  const F centre_x = splat(static_cast<float>(in.frame.width) / (2.0f * scale));
  const float centre_y = static_cast<float>(in.frame.height) / (2.0f * scale);
  const F dy = splat(static_cast<float>(y) / scale - centre_y), dy2 = dy * dy;
  const F ring = splat(8.0f * std::sin(0.6f * in.time));
  const SpecialFxSample glow =
      special_fx_sample(effect_id(Effect::kGravityLens), 0.0f, 0.0f, 0.0f, 0.0f, in.time, 0.0f);
  const auto step = [](float c) { return static_cast<int16_t>(std::lrint(c * 255.0f * 64.0f)); };
  const int16_t red = step(glow.glow_red), green = step(glow.glow_green);
  const int16_t blue = step(glow.glow_blue);
  const I glow_colour = _mm_setr_epi16(red, green, blue, 0, red, green, blue, 0);
  // Per column, the offsets in physical pixels and the glow over the pixel's channels.
  alignas(16) float across[colour_kernels::kSpan + 4];
  alignas(16) float down[colour_kernels::kSpan + 4];
  alignas(16) I glows[(colour_kernels::kSpan + 4) / 2];
  const F s = splat(scale);
  const auto dx_of = [&](int64_t x) { return logical4(static_cast<float>(x), scale) - centre_x; };
  const auto lens = [&](int64_t x, int64_t at) {
    const F dx = dx_of(x);
    const F r = _mm_sqrt_ps(dx * dx + dy2) + splat(0.001f);
    const F a = exp_of_negative(splat(-0.07f) * magnitude(r - splat(48.0f) - ring));
    // One division for both offsets (a float step from the plain form's two).
    const F pull = splat(12.0f) * a / r;
    Shift4 shift{s * (pull * dx), s * (pull * dy), {}};
    glows4(splat(0.08f) * a, glow_colour, shift.glow);
    _mm_storeu_ps(across + at, shift.offset_x);
    _mm_storeu_ps(down + at, shift.offset_y);
    auto* glow_at = reinterpret_cast<uint8_t*>(glows) + 8 * at;  // 8 bytes a column
    _mm_storeu_si128(reinterpret_cast<I*>(glow_at), shift.glow[0]);
    _mm_storeu_si128(reinterpret_cast<I*>(glow_at + 16), shift.glow[1]);
    return shift;
  };
  const int64_t width = in.frame.width;
  if (mirrors_exactly(first, end, width, scale)) {
    // Columns c and width - c lie at opposite offsets from the centre, at the same radius: the
    // pull is the same, the offset across negated.
    lens(0, 0);
    for (int64_t c = 1; c <= width / 2; c += 4) {
      const Shift4 shift = lens(c, c);
      const int64_t mirror = width - c - 3;
      _mm_storeu_ps(across + mirror, _mm_xor_ps(reversed4(shift.offset_x), splat(-0.0f)));
      _mm_storeu_ps(down + mirror, reversed4(shift.offset_y));
      // The halves of the two registers of glows swapped, and the registers.
      const auto swapped = [](I v) { return _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)); };
      auto* mirrored = reinterpret_cast<uint8_t*>(glows) + 8 * mirror;
      _mm_storeu_si128(reinterpret_cast<I*>(mirrored), swapped(shift.glow[1]));
      _mm_storeu_si128(reinterpret_cast<I*>(mirrored + 16), swapped(shift.glow[0]));
    }
  } else {
    for (int64_t x = first; x < end; x += 4) lens(x, x - first);
  }
  displaced_row<true>(in, y, first, end, styled, [&](int64_t x) {
    const int64_t at = x - first;
    const auto* glow_at = reinterpret_cast<const uint8_t*>(glows) + 8 * at;
    return Shift4{_mm_loadu_ps(across + at),
                  _mm_loadu_ps(down + at),
                  {_mm_loadu_si128(reinterpret_cast<const I*>(glow_at)),
                   _mm_loadu_si128(reinterpret_cast<const I*>(glow_at + 16))}};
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
