#include "render/glow/chromatic_aberration.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/glow/round_lanes.h"
#include "render/software/pixel_class.h"

namespace zorvane::render {
namespace {

// One channel's sampling position along an axis: the two neighbouring pixels and the weight of
// the second.
struct Tap {
  uint32_t first;
  uint32_t second;
  float fraction;
};

// For each position along an axis of `size` pixels, where red (outward) and blue (inward) sample.
void build_taps(uint32_t size, float amplitude, Tap* red, Tap* blue) {
  const float last = static_cast<float>(size - 1);
  const auto tap = [&](float position) {
    const float p = std::clamp(position, 0.0f, last);
    const auto first = static_cast<uint32_t>(p);
    return Tap{first, std::min(first + 1, size - 1), p - static_cast<float>(first)};
  };
  for (uint32_t i = 0; i < size; ++i) {
    const float offset =
        ((static_cast<float>(i) + 0.5f) * 2.0f / static_cast<float>(size) - 1.0f) * amplitude;
    red[i] = tap(static_cast<float>(i) + offset);
    blue[i] = tap(static_cast<float>(i) - offset);
  }
}

// A group of four columns' taps for the fast rows, gathered once per frame: the fractions and
// their complements as lanes, and whether the four sample columns follow one another (from
// `first`).
struct TapGroup {
  float fraction[4];
  float rest[4];  // 1 - fraction
  uint32_t first;
  uint32_t consecutive;
};

void build_tap_groups(const Tap* taps, uint32_t size, TapGroup* groups) {
  for (uint32_t x = 0; x + 4 <= size; x += 4) {
    const Tap* t = taps + x;
    TapGroup& g = groups[x / 4];
    for (int l = 0; l < 4; ++l) {
      g.fraction[l] = t[l].fraction;
      g.rest[l] = 1.0f - t[l].fraction;
    }
    g.first = t[0].first;
    g.consecutive = t[3].first == t[0].first + 3 && t[0].second == t[0].first + 1 &&
                            t[3].second == t[0].first + 4
                        ? 1
                        : 0;
  }
}

// The fast rows: four pixels at a time. A pixel's channel mixes four samples of the copy (the
// pixel's own value where a sample is not a polygon pixel) with the plain form's operations in
// its order.
struct AberrationRows {
  const Framebuffer& frame;
  uint8_t* rgba;
  const uint8_t* copy;
  const Tap* red_x;
  const Tap* blue_x;
  const Tap* red_y;
  const Tap* blue_y;
  const TapGroup* red_groups;
  const TapGroup* blue_groups;

  // Channel k of one pixel, as the plain form's mix() gives it.
  uint8_t one(const Tap& tx, const Tap& ty, int k, size_t self) const {
    const uint32_t width = frame.width;
    const uint8_t own = copy[4 * self + k];
    const auto at = [&](uint32_t x, uint32_t y) {
      const size_t i = size_t{y} * width + x;
      return is_polygon_tag(frame.layer_tags[i]) ? static_cast<float>(copy[4 * i + k]) : own;
    };
    const float top =
        at(tx.first, ty.first) * (1.0f - tx.fraction) + at(tx.second, ty.first) * tx.fraction;
    const float bottom =
        at(tx.first, ty.second) * (1.0f - tx.fraction) + at(tx.second, ty.second) * tx.fraction;
    const float v = top * (1.0f - ty.fraction) + bottom * ty.fraction;
    return static_cast<uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f));
  }

#if defined(__SSE2__)
  // One channel's two sample rows of the copy and its row weights, for a whole row.
  struct RowTaps {
    const uint8_t* top;
    const uint8_t* bottom;
    __m128 fraction;
    __m128 rest;  // 1 - fraction
  };

  RowTaps row_taps(const Tap& ty) const {
    const size_t row_bytes = 4 * size_t{frame.width};
    return {copy + ty.first * row_bytes, copy + ty.second * row_bytes, _mm_set1_ps(ty.fraction),
            _mm_set1_ps(1.0f - ty.fraction)};
  }

  // The channel k of four pixels x .. x + 3 (whose copied words are `own_words`). Where their
  // first sample columns follow one another (nearly everywhere: the offset changes slowly across
  // the frame) the samples are two loads of four neighbours; elsewhere each lane's are loaded on
  // their own.
  static __m128i four(const Tap* taps_x, const TapGroup& group, const RowTaps& row, int k,
                      __m128i own_words) {
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128i own = _mm_and_si128(_mm_srli_epi32(own_words, 8 * k), byte);
    const auto samples = [&](const uint8_t* words, bool second) {
      __m128i word;
      if (group.consecutive != 0) {
        word =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + 4 * (group.first + second)));
      } else {
        uint32_t lanes[4];
        for (int l = 0; l < 4; ++l)
          std::memcpy(&lanes[l], words + 4 * (second ? taps_x[l].second : taps_x[l].first), 4);
        word = _mm_setr_epi32(static_cast<int>(lanes[0]), static_cast<int>(lanes[1]),
                              static_cast<int>(lanes[2]), static_cast<int>(lanes[3]));
      }
      const __m128i value = _mm_and_si128(_mm_srli_epi32(word, 8 * k), byte);
      const __m128i polygon = _mm_srai_epi32(word, 31);  // the copy's alpha: the polygon mask
      return _mm_cvtepi32_ps(
          _mm_or_si128(_mm_and_si128(polygon, value), _mm_andnot_si128(polygon, own)));
    };
    const __m128 fx = _mm_loadu_ps(group.fraction);
    const __m128 wx = _mm_loadu_ps(group.rest);
    const __m128 top =
        _mm_add_ps(_mm_mul_ps(samples(row.top, false), wx), _mm_mul_ps(samples(row.top, true), fx));
    const __m128 bottom = _mm_add_ps(_mm_mul_ps(samples(row.bottom, false), wx),
                                     _mm_mul_ps(samples(row.bottom, true), fx));
    const __m128 v = _mm_add_ps(_mm_mul_ps(top, row.rest), _mm_mul_ps(bottom, row.fraction));
    return round_unsigned_lanes(v);  // v lies in 0..255
  }
#endif

  void rows(uint32_t first_row, uint32_t end_row) const {
    const uint32_t width = frame.width;
    for (uint32_t y = first_row; y < end_row; ++y) {
      uint32_t x = 0;
#if defined(__SSE2__)
      // Everything the row's groups read, in locals: the stores into the frame's bytes could
      // otherwise alias it and have it loaded again for every group.
      const RowTaps red = row_taps(red_y[y]);
      const RowTaps blue = row_taps(blue_y[y]);
      const uint8_t* own_row = copy + 4 * size_t{y} * width;
      uint8_t* out_row = rgba + 4 * size_t{y} * width;
      const Tap* red_taps = red_x;
      const Tap* blue_taps = blue_x;
      const TapGroup* red_group = red_groups;
      const TapGroup* blue_group = blue_groups;
      const __m128i kept = _mm_set1_epi32(static_cast<int>(0xFF00FF00U));
      for (; x + 4 <= width; x += 4, red_taps += 4, blue_taps += 4, ++red_group, ++blue_group) {
        const __m128i own = _mm_loadu_si128(reinterpret_cast<const __m128i*>(own_row + 4 * x));
        const __m128i polygon = _mm_srai_epi32(own, 31);
        if (_mm_movemask_epi8(polygon) == 0) continue;
        const __m128i r = four(red_taps, *red_group, red, 0, own);
        const __m128i b = four(blue_taps, *blue_group, blue, 2, own);
        uint8_t* p = out_row + 4 * x;
        const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i changed =
            _mm_or_si128(_mm_and_si128(old, kept), _mm_or_si128(r, _mm_slli_epi32(b, 16)));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(p),
            _mm_or_si128(_mm_and_si128(polygon, changed), _mm_andnot_si128(polygon, old)));
      }
#endif
      for (; x < width; ++x) pixel(x, y);
    }
  }

  void pixel(uint32_t x, uint32_t y) const {
    const size_t i = size_t{y} * frame.width + x;
    if (!is_polygon_tag(frame.layer_tags[i])) return;
    uint8_t* p = rgba + 4 * i;
    p[0] = one(red_x[x], red_y[y], 0, i);
    p[2] = one(blue_x[x], blue_y[y], 2, i);
  }
};

// Copies pixels [first, end) of `rgba` to `copy` with the alpha byte (which the pass never
// reads) replaced by 0xFF on polygon pixels and 0 elsewhere: the fast rows then take a sample's
// polygon mask from the word they load anyway.
void copy_with_polygon_alpha(const uint8_t* rgba, const uint8_t* tags, uint8_t* copy, size_t first,
                             size_t end) {
  size_t i = first;
#if defined(__SSE2__)
  for (; i + 4 <= end; i += 4) {
    uint32_t four_tags;
    std::memcpy(&four_tags, tags + i, sizeof four_tags);
    __m128i t = _mm_cvtsi32_si128(static_cast<int>(four_tags));
    t = _mm_unpacklo_epi16(_mm_unpacklo_epi8(t, _mm_setzero_si128()), _mm_setzero_si128());
    const __m128i polygon =
        _mm_or_si128(_mm_cmpeq_epi32(t, _mm_set1_epi32(static_cast<int>(PixelLayer::Model))),
                     _mm_cmpeq_epi32(t, _mm_set1_epi32(static_cast<int>(PixelLayer::Textured))));
    const __m128i colour = _mm_and_si128(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(rgba + 4 * i)), _mm_set1_epi32(0xFFFFFF));
    const __m128i alpha = _mm_and_si128(polygon, _mm_set1_epi32(static_cast<int>(0xFF000000U)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + 4 * i), _mm_or_si128(colour, alpha));
  }
#endif
  for (; i < end; ++i) {
    std::memcpy(copy + 4 * i, rgba + 4 * i, 3);
    copy[4 * i + 3] = is_polygon_tag(tags[i]) ? 0xFF : 0;
  }
}

}  // namespace

void apply_chromatic_aberration_reference(const Framebuffer& frame, std::vector<uint8_t>& rgba,
                                          std::vector<uint8_t>& scratch, uint8_t level,
                                          RowWorkers* workers) {
  if (level < 1 || level > 3 || !frame_matches(frame, rgba.size()) || frame.width == 0 ||
      frame.height == 0) {
    return;
  }
  std::vector<uint8_t> own_copy;
  std::vector<uint8_t>& copy = &scratch == &rgba ? own_copy : scratch;
  copy.assign(rgba.begin(), rgba.end());

  const float amplitude = static_cast<float>(frame.scale) * kAberrationAmplitude[level - 1];
  std::vector<Tap> red_x(frame.width), blue_x(frame.width), red_y(frame.height),
      blue_y(frame.height);
  build_taps(frame.width, amplitude, red_x.data(), blue_x.data());
  build_taps(frame.height, amplitude, red_y.data(), blue_y.data());

  const uint32_t width = frame.width;
  const uint8_t* tags = frame.layer_tags.data();
  // Channel k bilinearly at (tx, ty); pixels that are not polygon pixels lend `own` instead.
  const auto mix = [&](const Tap& tx, const Tap& ty, int k, uint8_t own) {
    const auto at = [&](uint32_t x, uint32_t y) {
      const size_t i = size_t{y} * width + x;
      return is_polygon_tag(tags[i]) ? static_cast<float>(copy[4 * i + k]) : own;
    };
    const float top =
        at(tx.first, ty.first) * (1.0f - tx.fraction) + at(tx.second, ty.first) * tx.fraction;
    const float bottom =
        at(tx.first, ty.second) * (1.0f - tx.fraction) + at(tx.second, ty.second) * tx.fraction;
    const float v = top * (1.0f - ty.fraction) + bottom * ty.fraction;
    return static_cast<uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f));
  };
  const auto rows = [&](uint32_t first, uint32_t end) {
    for (uint32_t y = first; y < end; ++y) {
      for (uint32_t x = 0; x < width; ++x) {
        const size_t i = size_t{y} * width + x;
        if (!is_polygon_tag(tags[i])) continue;
        uint8_t* p = rgba.data() + 4 * i;
        p[0] = mix(red_x[x], red_y[y], 0, copy[4 * i]);
        p[2] = mix(blue_x[x], blue_y[y], 2, copy[4 * i + 2]);
      }
    }
  };
  if (workers != nullptr) {
    workers->parallel_rows(frame.height, rows);
  } else {
    rows(0, frame.height);
  }
}

void apply_chromatic_aberration(const Framebuffer& frame, std::vector<uint8_t>& rgba,
                                std::vector<uint8_t>& scratch, uint8_t level, RowWorkers* workers) {
  if (level < 1 || level > 3 || !frame_matches(frame, rgba.size()) || frame.width == 0 ||
      frame.height == 0) {
    return;
  }
  // The scratch holds the copy, then the four tap tables, the two tables of column groups and a
  // word per row for the rows left to the end (it only ever grows).
  std::vector<uint8_t> own_work;
  std::vector<uint8_t>& work = &scratch == &rgba ? own_work : scratch;
  const size_t taps = 2 * (size_t{frame.width} + frame.height);
  const size_t groups = 2 * (size_t{frame.width} / 4);
  static_assert(alignof(TapGroup) == alignof(Tap) && alignof(uint32_t) == alignof(Tap));
  const size_t tables =
      taps * sizeof(Tap) + groups * sizeof(TapGroup) + size_t{frame.height} * sizeof(uint32_t);
  const size_t needed = rgba.size() + tables + alignof(Tap);
  if (work.size() < needed) work.resize(needed);
  uint8_t* copy = work.data();
  void* tap_space = copy + rgba.size();
  size_t room = work.size() - rgba.size();
  auto* tap_base = static_cast<Tap*>(std::align(alignof(Tap), tables, tap_space, room));
  Tap* red_x = tap_base;
  Tap* blue_x = red_x + frame.width;
  Tap* red_y = blue_x + frame.width;
  Tap* blue_y = red_y + frame.height;
  auto* red_groups = reinterpret_cast<TapGroup*>(blue_y + frame.height);
  TapGroup* blue_groups = red_groups + frame.width / 4;
  auto* later = reinterpret_cast<uint32_t*>(blue_groups + frame.width / 4);
  const float amplitude = static_cast<float>(frame.scale) * kAberrationAmplitude[level - 1];
  build_taps(frame.width, amplitude, red_x, blue_x);
  build_taps(frame.height, amplitude, red_y, blue_y);
  build_tap_groups(red_x, frame.width, red_groups);
  build_tap_groups(blue_x, frame.width, blue_groups);
  const AberrationRows pass{frame, rgba.data(), copy,       red_x,      blue_x,
                            red_y, blue_y,      red_groups, blue_groups};
  // The copy is finished before any row is changed: rows read their neighbours.
  const auto copy_rows = [&](uint32_t first, uint32_t end) {
    copy_with_polygon_alpha(rgba.data(), frame.layer_tags.data(), copy, size_t{first} * frame.width,
                            size_t{end} * frame.width);
  };
  if (workers == nullptr) {
    copy_rows(0, frame.height);
    pass.rows(0, frame.height);
    return;
  }
  // One call of the pool: each chunk copies its rows and then changes those that read only rows
  // it copied itself; the few near the chunk's ends that read a neighbour's copy are marked and
  // changed once every chunk is done.
  workers->parallel_rows(frame.height, [&](uint32_t first, uint32_t end) {
    copy_rows(first, end);
    for (uint32_t y = first; y < end; ++y) {
      const uint32_t top = std::min(red_y[y].first, blue_y[y].first);
      const uint32_t bottom = std::max(red_y[y].second, blue_y[y].second);
      const bool own = top >= first && bottom < end;
      if (own) pass.rows(y, y + 1);
      later[y] = own ? 0 : 1;
    }
  });
  uint32_t count = 0;
  for (uint32_t y = 0; y < frame.height; ++y) {
    if (later[y] != 0) later[count++] = y;
  }
  workers->parallel_rows(count, [&](uint32_t first, uint32_t end) {
    for (uint32_t i = first; i < end; ++i) pass.rows(later[i], later[i] + 1);
  });
}

}  // namespace zorvane::render
