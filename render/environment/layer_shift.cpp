// The background layer's sub-pixel scroll, worked in place: bands of rows in the direction the
// taps read from, so only each row as it was and the rows past a band's end are kept aside.
#include "render/environment/layer_shift.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "render/backdrops/texel_lanes.h"
#include "render/environment/environment_pass.h"
#include "render/workers/row_split.h"

namespace zorvane::render {

namespace {

constexpr uint8_t kShiftedLayer = static_cast<uint8_t>(PixelLayer::Background);

// Four tag bytes as four 32-bit lanes.
__m128i shift_tag_lanes(uint32_t four_tags) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(four_tags));
  return _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);
}

struct LayerView {
  uint32_t width;
  uint32_t height;
};

// One axis of the layer shift's bilinear taps: for each position along the axis, the clamped
// neighbour pair and the weights of each, as bilinear_taps computes them. A far neighbour of
// weight 0 adds +0 whatever its colour, so it is taken as the near one: a tap then never reaches
// past the position in the direction the shift does not read.
struct ShiftAxis {
  std::vector<uint32_t> near;
  std::vector<uint32_t> far;
  std::vector<float> near_weight;  // 1 - f
  std::vector<float> far_weight;   // f

  ShiftAxis(uint32_t count, float shift)
      : near(count), far(count), near_weight(count), far_weight(count) {
    for (uint32_t i = 0; i < count; ++i) {
      const float at =
          std::clamp(static_cast<float>(i) + shift, 0.0F, static_cast<float>(count - 1));
      near[i] = static_cast<uint32_t>(at);
      far_weight[i] = at - static_cast<float>(near[i]);
      far[i] = far_weight[i] == 0 ? near[i] : std::min(near[i] + 1, count - 1);
      near_weight[i] = 1 - far_weight[i];
    }
  }
};

// One row of the layer shift: where its taps read (the row as it was stands in for itself) and
// where it writes.
struct ShiftRow {
  const uint8_t* own;
  const uint8_t* upper_words;
  const uint8_t* lower_words;
  const uint8_t* upper_tags;
  const uint8_t* lower_tags;
  const uint8_t* tags;
  const uint8_t* indices;  // the row's palette indices
  const ShiftCovered* covered;
  uint8_t* out;
  float wy0;
  float wy1;

  bool shifted(uint32_t x) const {
    return tags[x] == kShiftedLayer && (covered == nullptr || !(*covered)[indices[x]]);
  }

  // Pixel x: each channel a lane, the sum from 0 in the taps' order, then round_channel (the sum
  // is never negative, so its test for NaN and below zero is the clamp at 0).
  void one(const ShiftAxis& columns, uint32_t x) const {
    if (!shifted(x)) return;
    const uint32_t x0 = columns.near[x];
    const uint32_t x1 = columns.far[x];
    const float wx0 = columns.near_weight[x];
    const float wx1 = columns.far_weight[x];
    const std::array<const uint8_t*, 4> word_rows{upper_words, upper_words, lower_words,
                                                  lower_words};
    const std::array<const uint8_t*, 4> tag_rows{upper_tags, upper_tags, lower_tags, lower_tags};
    const std::array<uint32_t, 4> column{x0, x1, x0, x1};
    const std::array<float, 4> weight{wx0 * wy0, wx1 * wy0, wx0 * wy1, wx1 * wy1};
    __m128 sum = _mm_setzero_ps();
    for (size_t t = 0; t < 4; ++t) {
      const uint8_t* at = tag_rows[t][column[t]] == kShiftedLayer ? word_rows[t] + column[t] * 4
                                                                  : own + size_t{x} * 4;
      uint32_t word;
      std::memcpy(&word, at, sizeof word);
      sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(weight[t]), texel_lanes::word(word)));
    }
    sum = _mm_min_ps(_mm_max_ps(sum, _mm_setzero_ps()), _mm_set1_ps(255));
    const __m128i lanes = _mm_cvttps_epi32(_mm_add_ps(sum, _mm_set1_ps(0.5F)));
    const auto bytes = static_cast<uint32_t>(
        _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(lanes, lanes), lanes)));
    uint8_t* pixel = out + size_t{x} * 4;
    pixel[0] = static_cast<uint8_t>(bytes);
    pixel[1] = static_cast<uint8_t>(bytes >> 8);
    pixel[2] = static_cast<uint8_t>(bytes >> 16);
  }

  // Pixels x .. x + 3 with a lane each, channel by channel, in one()'s operations. Returns false,
  // writing nothing, where their taps' columns do not follow one another (at the clamped ends).
  bool four(const ShiftAxis& columns, uint32_t x) const {
    uint32_t own_tags;
    std::memcpy(&own_tags, tags + x, sizeof own_tags);
    const __m128i layer = _mm_set1_epi32(kShiftedLayer);
    __m128i written = _mm_cmpeq_epi32(shift_tag_lanes(own_tags), layer);
    if (_mm_movemask_epi8(written) == 0) return true;
    if (covered != nullptr) {
      const ShiftCovered& drawn_over = *covered;
      const __m128i over =
          _mm_setr_epi32(drawn_over[indices[x]] ? -1 : 0, drawn_over[indices[x + 1]] ? -1 : 0,
                         drawn_over[indices[x + 2]] ? -1 : 0, drawn_over[indices[x + 3]] ? -1 : 0);
      written = _mm_andnot_si128(over, written);
      if (_mm_movemask_epi8(written) == 0) return true;
    }
    const uint32_t x0 = columns.near[x];
    const uint32_t x1 = columns.far[x];
    for (uint32_t k = 1; k < 4; ++k) {
      if (columns.near[x + k] != x0 + k || columns.far[x + k] != x1 + k) return false;
    }
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(own + size_t{x} * 4));
    // The tap's word where its pixel is of the layer, the pixel's own elsewhere.
    const auto tap = [&](const uint8_t* words, const uint8_t* tap_tags, uint32_t column) {
      uint32_t four_tags;
      std::memcpy(&four_tags, tap_tags + column, sizeof four_tags);
      const __m128i of_layer = _mm_cmpeq_epi32(shift_tag_lanes(four_tags), layer);
      const __m128i word =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + size_t{column} * 4));
      return _mm_or_si128(_mm_and_si128(of_layer, word), _mm_andnot_si128(of_layer, before));
    };
    const __m128i words[4]{tap(upper_words, upper_tags, x0), tap(upper_words, upper_tags, x1),
                           tap(lower_words, lower_tags, x0), tap(lower_words, lower_tags, x1)};
    const __m128 wx0 = _mm_loadu_ps(columns.near_weight.data() + x);
    const __m128 wx1 = _mm_loadu_ps(columns.far_weight.data() + x);
    const __m128 weight[4]{_mm_mul_ps(wx0, _mm_set1_ps(wy0)), _mm_mul_ps(wx1, _mm_set1_ps(wy0)),
                           _mm_mul_ps(wx0, _mm_set1_ps(wy1)), _mm_mul_ps(wx1, _mm_set1_ps(wy1))};
    const __m128i byte = _mm_set1_epi32(0xFF);
    __m128i result = _mm_and_si128(before, _mm_set1_epi32(static_cast<int>(0xFF000000U)));
    for (int c = 0; c < 3; ++c) {
      __m128 sum = _mm_setzero_ps();
      for (size_t t = 0; t < 4; ++t) {
        const __m128 channel =
            _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(words[t], 8 * c), byte));
        sum = _mm_add_ps(sum, _mm_mul_ps(weight[t], channel));
      }
      sum = _mm_min_ps(_mm_max_ps(sum, _mm_setzero_ps()), _mm_set1_ps(255));
      const __m128i rounded = _mm_cvttps_epi32(_mm_add_ps(sum, _mm_set1_ps(0.5F)));
      result = _mm_or_si128(result, _mm_slli_epi32(rounded, 8 * c));
    }
    const __m128i kept =
        _mm_or_si128(_mm_and_si128(written, result), _mm_andnot_si128(written, before));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t{x} * 4), kept);
    return true;
  }
};

// A band of rows of the layer shift, worked in the direction its taps read from: a shift down
// reads the row itself and rows below it, so rows worked top to bottom read rows not yet written
// but their own and, past the band's end, rows of the next band. Those are kept aside before
// any band starts; the row itself is copied before it is written.
struct ShiftBand {
  uint32_t first = 0;
  uint32_t end = 0;
  uint32_t kept_first = 0;  // rows of the neighbouring band this band reads
  uint32_t kept_end = 0;
  std::vector<uint8_t> kept;
  std::vector<uint8_t> own;  // the row being written, as it was
};

}  // namespace

namespace {

void shift_layer_in_bands(const std::array<float, 2>& shift, const Framebuffer& frame,
                          uint32_t scale, const ShiftCovered* covered, std::vector<uint8_t>& rgba,
                          RowWorkers* workers, bool four_at_a_time) {
  const LayerView view{frame.width, frame.height};
  const auto s = static_cast<float>(scale);
  const ShiftAxis columns(view.width, s * shift[0]);
  const ShiftAxis rows(view.height, s * shift[1]);
  const bool down = !(shift[1] < 0);
  const size_t stride = size_t{view.width} * 4;
  const bool parallel =
      workers != nullptr && size_t{view.width} * view.height >= kEnvironmentParallelPixels;
  const uint32_t band_count = parallel ? std::min<uint32_t>(view.height, 8) : 1;
  std::vector<ShiftBand> bands(band_count);
  for (uint32_t b = 0; b < band_count; ++b) {
    ShiftBand& band = bands[b];
    band.first = static_cast<uint32_t>(uint64_t{view.height} * b / band_count);
    band.end = static_cast<uint32_t>(uint64_t{view.height} * (b + 1) / band_count);
    if (band.first == band.end) continue;
    // The rows past the band's end (below it going down, above it going up) its taps read.
    band.kept_first = down ? band.end : std::min(rows.near[band.first], band.first);
    band.kept_end = down ? std::max(rows.far[band.end - 1] + 1, band.end) : band.first;
    band.kept.assign(rgba.begin() + static_cast<ptrdiff_t>(band.kept_first * stride),
                     rgba.begin() + static_cast<ptrdiff_t>(band.kept_end * stride));
  }
  const uint8_t* tags = frame.layer_tags.data();
  const auto work_band = [&](ShiftBand& band) {
    band.own.resize(stride);
    const auto source = [&](uint32_t row, uint32_t y) -> const uint8_t* {
      if (row == y) return band.own.data();
      if (row >= band.kept_first && row < band.kept_end)
        return band.kept.data() + (row - band.kept_first) * stride;
      return rgba.data() + row * stride;
    };
    for (uint32_t step = band.first; step < band.end; ++step) {
      const uint32_t y = down ? step : band.end - 1 - (step - band.first);
      const size_t row = size_t{y} * view.width;
      std::memcpy(band.own.data(), rgba.data() + row * 4, stride);
      const uint8_t* own = band.own.data();
      const uint8_t* upper_words = source(rows.near[y], y);
      const uint8_t* lower_words = source(rows.far[y], y);
      const uint8_t* upper_tags = tags + size_t{rows.near[y]} * view.width;
      const uint8_t* lower_tags = tags + size_t{rows.far[y]} * view.width;
      const float wy0 = rows.near_weight[y];
      const float wy1 = rows.far_weight[y];
      const ShiftRow line{own,
                          upper_words,
                          lower_words,
                          upper_tags,
                          lower_tags,
                          tags + row,
                          frame.pixels.data() + row,
                          covered,
                          rgba.data() + row * 4,
                          wy0,
                          wy1};
      uint32_t x = 0;
      if (four_at_a_time) {
        for (; x + 4 <= view.width; x += 4) {
          if (!line.four(columns, x)) {
            for (uint32_t k = x; k < x + 4; ++k) line.one(columns, k);
          }
        }
      }
      for (; x < view.width; ++x) line.one(columns, x);
    }
  };
  if (band_count == 1) {
    work_band(bands[0]);
  } else {
    run_tasks(workers, band_count, [&](uint32_t b) { work_band(bands[b]); });
  }
}

}  // namespace

void shift_background_layer(const std::array<float, 2>& shift, const Framebuffer& frame,
                            uint32_t scale, std::vector<uint8_t>& rgba, RowWorkers* workers) {
  shift_layer_in_bands(shift, frame, scale, nullptr, rgba, workers, true);
}

void shift_background_layer_except(const std::array<float, 2>& shift, const Framebuffer& frame,
                                   uint32_t scale, const ShiftCovered& covered,
                                   std::vector<uint8_t>& rgba, RowWorkers* workers) {
  shift_layer_in_bands(shift, frame, scale, &covered, rgba, workers, true);
}

void shift_background_layer_reference(const std::array<float, 2>& shift, const Framebuffer& frame,
                                      uint32_t scale, std::vector<uint8_t>& rgba,
                                      RowWorkers* workers) {
  shift_layer_in_bands(shift, frame, scale, nullptr, rgba, workers, false);
}

}  // namespace zorvane::render
