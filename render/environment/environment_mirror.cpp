// The mirror reflection: each mirroring pixel below the horizon line blends the bilinear taps
// around its reflected position, four pixels at a time where their sums are all defined.
#include "render/environment/environment_mirror.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "render/environment/environment_colour.h"
#include "render/environment/environment_pass.h"
#include "render/environment/environment_pixels.h"
#include "render/workers/row_split.h"

namespace zorvane::render {

namespace {

constexpr uint8_t kMirrorHud = static_cast<uint8_t>(PixelLayer::Overlay);

// Clamped bilinear taps around a position; `weights` in the order (x0, y0) (x1, y0) (x0, y1)
// (x1, y1).
struct MirrorTaps {
  std::array<size_t, 4> index;
  std::array<float, 4> weight;
};

MirrorTaps mirror_taps(const FrameView& view, float sx, float sy) {
  sx = std::clamp(sx, 0.0F, static_cast<float>(view.width - 1));
  sy = std::clamp(sy, 0.0F, static_cast<float>(view.height - 1));
  const auto x0 = static_cast<uint32_t>(sx);
  const auto y0 = static_cast<uint32_t>(sy);
  const uint32_t x1 = std::min(x0 + 1, view.width - 1);
  const uint32_t y1 = std::min(y0 + 1, view.height - 1);
  const float fx = sx - static_cast<float>(x0);
  const float fy = sy - static_cast<float>(y0);
  return {{view.at(x0, y0), view.at(x1, y0), view.at(x0, y1), view.at(x1, y1)},
          {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy}};
}

bool mirrors(const EnvironmentEffects& e, int32_t cls) {
  if (cls < 1 || cls > 5) return false;
  if (e.kind < 6) return cls == kWaterPixelClass;
  return cls == kWaterPixelClass || e.kind < 9;
}

// The first row with a pixel that mirror_pixels may write (its depth below the horizon line not
// at most 0). The depth is monotonic in the column, so the end columns decide.
uint32_t first_row_below(const EnvironmentEffects& e, const FrameView& view) {
  for (uint32_t y = 0; y < view.height; ++y) {
    for (const uint32_t x : {0U, view.width - 1}) {
      const LogicalPixel p = view.logical(x, y);
      if (!(p.y - e.horizon_offset - p.x * e.horizon_slope <= 0)) return y;
    }
  }
  return view.height;
}

// The mirror's work on one frame: the pixels it reads (a copy from the first row it writes) and
// the frame's constants.
struct MirrorRows {
  const EnvironmentEffects& e;
  const FrameView& view;
  std::vector<uint8_t>& rgba;
  const uint8_t* kept;
  size_t kept_from;
  std::vector<float> column_x;  // each column's logical x
  float s;
  float slope;
  bool calm;
  bool strong;
  float spread;
  std::array<bool, 256> mirroring{};  // mirrors() of each palette index's class

  const uint8_t* source_pixel(size_t i) const {
    return i * 4 >= kept_from ? kept + (i * 4 - kept_from) : rgba.data() + i * 4;
  }

  bool wanted(size_t i) const { return view.layer_two(i) && mirroring[view.frame.pixels[i]]; }

  void row(uint32_t y) const {
    // The ripple depends on the row alone.
    const float py = view.logical(0, y).y;
    const float ripple = calm ? 2 * s * std::sin(0.12F * py + e.phase) : 0.0F;
    uint32_t x = 0;
    for (; x + 4 <= view.width; x += 4) {
      if (!four(x, y, py, ripple)) {
        for (uint32_t k = x; k < x + 4; ++k) one(k, y, ripple);
      }
    }
    for (; x < view.width; ++x) one(x, y, ripple);
  }

  void one(uint32_t x, uint32_t y, float ripple) const {
    const size_t i = view.at(x, y);
    if (!wanted(i)) return;
    const LogicalPixel p = view.logical(x, y);
    const float depth = p.y - e.horizon_offset - p.x * slope;
    if (depth <= 0) return;
    const float offset = (strong ? 2.0F : 1.55F) * depth / spread;
    const MirrorTaps taps = mirror_taps(view, slope * offset * s + static_cast<float>(x) + ripple,
                                        (p.y - offset) * s - 0.5F);
    std::array<float, 3> sum{};
    float used = 0;
    for (size_t t = 0; t < 4; ++t) {
      if (view.frame.layer_tags[taps.index[t]] == kMirrorHud) continue;
      const uint8_t* tap = source_pixel(taps.index[t]);
      for (size_t c = 0; c < 3; ++c) sum[c] += taps.weight[t] * tap[c];
      used += taps.weight[t];
    }
    if (used <= 0) return;
    if (e.kind == 8) {
      sum[1] *= 0.875F;
      sum[2] *= 0.58F;
    }
    const float g = strong ? 0.8F : 0.15F + 0.2F * clamp_unit(1 - depth / 200);
    const uint8_t* pixel = source_pixel(i);
    for (size_t c = 0; c < 3; ++c) {
      const float own = pixel[c];
      rgba[i * 4 + c] = round_channel(own * (1 - g * used) + g * sum[c]);
    }
  }

  // Whether the near taps of four pixels lie side by side in one row, with the far ones right of
  // and below them inside the frame: their words and tags then come four at a time (the copy
  // starts at a whole row, so the four are all in it or all out of it).
  bool taps_side_by_side(const int32_t* near_x, const int32_t* near_y) const {
    const auto tx = static_cast<uint32_t>(near_x[0]);
    const auto ty = static_cast<uint32_t>(near_y[0]);
    if (tx + 5 > view.width || ty + 2 > view.height) return false;
    for (int k = 1; k < 4; ++k) {
      if (near_y[k] != near_y[0] || near_x[k] != near_x[0] + k) return false;
    }
    return true;
  }

  // Pixels x .. x + 3, a lane each, in one()'s operations; the taps' words are fetched lane by
  // lane. Returns false, writing nothing, where a depth or a position is NaN (one() decides).
  bool four(uint32_t x, uint32_t y, float py, float ripple) const {
    const size_t first = view.at(x, y);
    int want = 0;
    for (int k = 0; k < 4; ++k) want |= wanted(first + static_cast<size_t>(k)) ? 1 << k : 0;
    if (want == 0) return true;
    const __m128 zero = _mm_setzero_ps();
    const __m128 one_lane = _mm_set1_ps(1);
    const __m128 depth =
        _mm_sub_ps(_mm_set1_ps(py - e.horizon_offset),
                   _mm_mul_ps(_mm_loadu_ps(column_x.data() + x), _mm_set1_ps(slope)));
    if (_mm_movemask_ps(_mm_cmpunord_ps(depth, depth)) != 0) return false;
    want &= _mm_movemask_ps(_mm_cmpgt_ps(depth, zero));
    if (want == 0) return true;
    const __m128 offset =
        _mm_div_ps(_mm_mul_ps(_mm_set1_ps(strong ? 2.0F : 1.55F), depth), _mm_set1_ps(spread));
    const __m128 columns = _mm_cvtepi32_ps(
        _mm_add_epi32(_mm_set1_epi32(static_cast<int>(x)), _mm_setr_epi32(0, 1, 2, 3)));
    __m128 sx = _mm_add_ps(
        _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(slope), offset), _mm_set1_ps(s)), columns),
        _mm_set1_ps(ripple));
    __m128 sy = _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(_mm_set1_ps(py), offset), _mm_set1_ps(s)),
                           _mm_set1_ps(0.5F));
    if (_mm_movemask_ps(_mm_cmpunord_ps(sx, sy)) != 0) return false;
    // mirror_taps' clamps (a -0 becomes +0, which adds the same +0 to every sum below).
    sx = _mm_min_ps(_mm_max_ps(sx, zero), _mm_set1_ps(static_cast<float>(view.width - 1)));
    sy = _mm_min_ps(_mm_max_ps(sy, zero), _mm_set1_ps(static_cast<float>(view.height - 1)));
    const __m128i x0 = _mm_cvttps_epi32(sx);
    const __m128i y0 = _mm_cvttps_epi32(sy);
    const __m128 fx = _mm_sub_ps(sx, _mm_cvtepi32_ps(x0));
    const __m128 fy = _mm_sub_ps(sy, _mm_cvtepi32_ps(y0));
    const __m128 gx = _mm_sub_ps(one_lane, fx);
    const __m128 gy = _mm_sub_ps(one_lane, fy);
    const __m128 weights[4] = {_mm_mul_ps(gx, gy), _mm_mul_ps(fx, gy), _mm_mul_ps(gx, fy),
                               _mm_mul_ps(fx, fy)};
    alignas(16) int32_t near_x[4];
    alignas(16) int32_t near_y[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(near_x), x0);
    _mm_store_si128(reinterpret_cast<__m128i*>(near_y), y0);
    __m128 sum[3] = {zero, zero, zero};
    __m128 used = zero;
    const __m128i byte = _mm_set1_epi32(0xFF);
    const bool side_by_side = taps_side_by_side(near_x, near_y);
    for (int t = 0; t < 4; ++t) {
      __m128 keep;
      __m128i word;
      if (side_by_side) {
        // The four pixels' taps are four pixels side by side in one row, none of them clamped.
        const auto tx = static_cast<uint32_t>(near_x[0]) + ((t & 1) != 0 ? 1 : 0);
        const auto ty = static_cast<uint32_t>(near_y[0]) + ((t & 2) != 0 ? 1 : 0);
        const size_t index = view.at(tx, ty);
        uint32_t tags;
        std::memcpy(&tags, view.frame.layer_tags.data() + index, sizeof tags);
        const __m128i tag_lanes = _mm_unpacklo_epi16(
            _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(tags)), _mm_setzero_si128()),
            _mm_setzero_si128());
        keep = _mm_castsi128_ps(_mm_xor_si128(
            _mm_cmpeq_epi32(tag_lanes, _mm_set1_epi32(kMirrorHud)), _mm_set1_epi32(-1)));
        word = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source_pixel(index)));
      } else {
        alignas(16) uint32_t words[4];
        alignas(16) int32_t counted[4];
        for (int k = 0; k < 4; ++k) {
          const auto tx = static_cast<uint32_t>(near_x[k]);
          const auto ty = static_cast<uint32_t>(near_y[k]);
          const uint32_t column = (t & 1) != 0 ? std::min(tx + 1, view.width - 1) : tx;
          const uint32_t line = (t & 2) != 0 ? std::min(ty + 1, view.height - 1) : ty;
          const size_t index = view.at(column, line);
          counted[k] = view.frame.layer_tags[index] == kMirrorHud ? 0 : -1;
          std::memcpy(&words[k], source_pixel(index), sizeof words[k]);
        }
        keep = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<__m128i*>(counted)));
        word = _mm_load_si128(reinterpret_cast<const __m128i*>(words));
      }
      for (int c = 0; c < 3; ++c) {
        const __m128 channel = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(word, 8 * c), byte));
        sum[c] = _mm_add_ps(sum[c], _mm_and_ps(keep, _mm_mul_ps(weights[t], channel)));
      }
      used = _mm_add_ps(used, _mm_and_ps(keep, weights[t]));
    }
    want &= _mm_movemask_ps(_mm_cmpgt_ps(used, zero));
    if (want == 0) return true;
    if (e.kind == 8) {
      sum[1] = _mm_mul_ps(sum[1], _mm_set1_ps(0.875F));
      sum[2] = _mm_mul_ps(sum[2], _mm_set1_ps(0.58F));
    }
    const __m128 g =
        strong
            ? _mm_set1_ps(0.8F)
            : _mm_add_ps(
                  _mm_set1_ps(0.15F),
                  _mm_mul_ps(_mm_set1_ps(0.2F),
                             _mm_min_ps(_mm_max_ps(_mm_sub_ps(one_lane,
                                                              _mm_div_ps(depth, _mm_set1_ps(200))),
                                                   zero),
                                        one_lane)));
    const __m128i own = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source_pixel(first)));
    const __m128 kept_share = _mm_sub_ps(one_lane, _mm_mul_ps(g, used));
    uint8_t* out = rgba.data() + first * 4;
    __m128i result = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
    const __m128i lanes =
        _mm_setr_epi32(want & 1 ? -1 : 0, want & 2 ? -1 : 0, want & 4 ? -1 : 0, want & 8 ? -1 : 0);
    for (int c = 0; c < 3; ++c) {
      const __m128 mine = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(own, 8 * c), byte));
      const __m128 v = _mm_add_ps(_mm_mul_ps(mine, kept_share), _mm_mul_ps(g, sum[c]));
      // round_channel: NaN and below zero give 0.
      const __m128i rounded = _mm_and_si128(
          _mm_castps_si128(_mm_cmpgt_ps(v, zero)),
          _mm_cvttps_epi32(_mm_add_ps(_mm_min_ps(v, _mm_set1_ps(255)), _mm_set1_ps(0.5F))));
      const __m128i place = _mm_and_si128(lanes, _mm_set1_epi32(0xFF << (8 * c)));
      result = _mm_or_si128(_mm_andnot_si128(place, result),
                            _mm_and_si128(place, _mm_slli_epi32(rounded, 8 * c)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), result);
    return true;
  }
};

}  // namespace

bool mirror_wanted(const EnvironmentEffects& e) {
  if (!e.water_reflections || e.water_disabled) return false;
  if (e.kind >= 6 && e.kind <= 8) return true;
  return e.kind == 1 &&
         std::find(e.regions.begin(), e.regions.end(), kWaterPixelClass) != e.regions.end();
}

void mirror_below_horizon(const EnvironmentEffects& e, const Framebuffer& frame, uint32_t scale,
                          std::vector<uint8_t>& rgba, RowWorkers* workers) {
  const FrameView view{frame, frame.width, frame.height, scale};
  // Rows above the first one with a pixel below the horizon line are never written: only the
  // rows from there down are read from a copy, made on the workers.
  const uint32_t kept_first = first_row_below(e, view);
  const size_t kept_from = size_t{kept_first} * view.width * 4;
  std::vector<uint8_t> kept(rgba.size() - kept_from);
  run_rows(workers, view.height - kept_first, [&](uint32_t first, uint32_t end) {
    const size_t stride = size_t{view.width} * 4;
    if (end > first)
      std::memcpy(kept.data() + first * stride, rgba.data() + kept_from + first * stride,
                  (end - first) * stride);
  });
  const float slope = e.horizon_slope;
  MirrorRows rows{e,
                  view,
                  rgba,
                  kept.data(),
                  kept_from,
                  {},
                  static_cast<float>(view.scale),
                  slope,
                  e.kind <= 6,
                  e.kind > 6,
                  slope * slope + 1};
  rows.column_x.resize(view.width);
  for (uint32_t x = 0; x < view.width; ++x) rows.column_x[x] = view.logical(x, 0).x;
  for (size_t i = 0; i < rows.mirroring.size(); ++i) rows.mirroring[i] = mirrors(e, e.regions[i]);
  // The rows above kept_first write nothing.
  const uint32_t written = view.height - kept_first;
  const bool parallel = size_t{view.width} * written >= kEnvironmentParallelPixels;
  run_rows_scattered(parallel ? workers : nullptr, written, [&](uint32_t first, uint32_t end) {
    for (uint32_t y = first; y < end; ++y) rows.row(kept_first + y);
  });
}

}  // namespace zorvane::render
