// The fast rows of the distortions: each style works out the source of every pixel of a span
// with what depends on the row or the column alone hoisted out of the pixel loop (and, for the
// styles whose formula divides by something else than a constant, tables built per call), then
// one gather takes each source's colour where it may lend it. Same integer formulas as the plain
// form, divisions truncating toward zero.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "catalogue/effect_catalogue.h"
#include "render/styles/colour_kernel_kit.h"
#include "render/styles/distortions.h"

namespace zorvane::render {
namespace {

using colour_kernels::kSpan;

struct Sources {
  const StyleFrame& f;
  const uint8_t* classes;
  const uint32_t* pixels;  // the copy, as colour words

  explicit Sources(const StyleRowInput& in)
      : f(in.frame),
        classes(in.planes.classes),
        pixels(reinterpret_cast<const uint32_t*>(in.frame.source)) {}

  int64_t x(int64_t v) const { return std::clamp<int64_t>(v, 0, f.width - 1); }
  int64_t y(int64_t v) const { return std::clamp<int64_t>(v, 0, f.height - 1); }
  uint32_t at(int64_t sx, int64_t sy) const { return static_cast<uint32_t>(sy * f.width + sx); }

  // The colour at `source`, or the pixel's own where that one does not lend it (its class
  // differs). A select, not a branch: which samples lend follows the picture.
  uint32_t lent(size_t source, size_t self) const {
    const uint32_t lends = 0U - static_cast<uint32_t>(classes[source] == classes[self]);
    return (pixels[source] & lends) | (pixels[self] & ~lends);
  }

  // styled[i] = the colour at from[i], or the pixel's own where that one does not lend it. With
  // `Runs`, four sources that lie side by side in one row, left to right or right to left, are
  // read with one load each for colours and classes: most of a row of the styles that shift or
  // mirror whole runs of pixels.
  template <bool Runs = false>
  void gather(int64_t y, int64_t first, int64_t end, const uint32_t* from, uint32_t* styled) const {
    const size_t row = f.index(0, y);
    int64_t x = first;
#if defined(__SSE2__)
    // Four at a time: the pixels' own classes and colours in one load each, the sources' fetched
    // one by one.
    for (; x + 4 <= end; x += 4) {
      const size_t self = row + static_cast<size_t>(x);
      const uint32_t* at = from + (x - first);
      const __m128i own_pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + self));
      const uint32_t own = four_bytes(classes + self);
      __m128i lends, sample;
      const int run = Runs ? run_of(at) : 0;
      if (run > 0) {
        lends = same_bytes(four_bytes(classes + at[0]), own);
        sample = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + at[0]));
      } else if (run < 0) {
        lends = same_bytes(__builtin_bswap32(four_bytes(classes + at[3])), own);
        sample =
            _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + at[3])),
                              _MM_SHUFFLE(0, 1, 2, 3));
      } else {
        const __m128i zero = _mm_setzero_si128();
        const __m128i own_classes = _mm_unpacklo_epi16(
            _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(own)), zero), zero);
        const __m128i lender =
            _mm_setr_epi32(classes[at[0]], classes[at[1]], classes[at[2]], classes[at[3]]);
        sample = _mm_setr_epi32(static_cast<int>(pixels[at[0]]), static_cast<int>(pixels[at[1]]),
                                static_cast<int>(pixels[at[2]]), static_cast<int>(pixels[at[3]]));
        lends = _mm_cmpeq_epi32(lender, own_classes);
      }
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(styled + (x - first)),
          _mm_or_si128(_mm_and_si128(lends, sample), _mm_andnot_si128(lends, own_pixels)));
    }
#endif
    for (; x < end; ++x) {
      const size_t self = row + static_cast<size_t>(x);
      const uint32_t source = from[x - first];
      styled[x - first] = lent(source, self);
    }
  }

#if defined(__SSE2__)
  static uint32_t four_bytes(const uint8_t* p) {
    uint32_t four;
    std::memcpy(&four, p, sizeof four);
    return four;
  }

  // A whole 32-bit lane set where the bytes of a and b agree.
  static __m128i same_bytes(uint32_t a, uint32_t b) {
    const __m128i same = _mm_cmpeq_epi8(_mm_cvtsi32_si128(static_cast<int>(a)),
                                        _mm_cvtsi32_si128(static_cast<int>(b)));
    const __m128i pairs = _mm_unpacklo_epi8(same, same);
    return _mm_unpacklo_epi16(pairs, pairs);
  }

  // 1 where the four sources run left to right, -1 right to left, else 0.
  static int run_of(const uint32_t* at) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i steps = _mm_sub_epi32(four, _mm_shuffle_epi32(four, 0));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(steps, _mm_setr_epi32(0, 1, 2, 3))) == 0xFFFF) return 1;
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(steps, _mm_setr_epi32(0, -1, -2, -3))) == 0xFFFF) {
      return -1;
    }
    return 0;
  }
#endif
};

// A signed value divided by 2^k, truncating toward zero as C++'s `/` does.
template <int K>
constexpr int64_t over_power(int64_t v) {
  return (v + (v < 0 ? (int64_t{1} << K) - 1 : 0)) >> K;
}

#if defined(__SSE2__)
// Four pixels' sources in single floats: every value here is a whole number below 2^24, where
// products, sums, divisions by powers of two and truncations are exact, and a correctly rounded
// quotient of two whole numbers truncates to the whole-number quotient.
using F = __m128;

F splat(int64_t v) {
  return _mm_set1_ps(static_cast<float>(v));
}
F truncated(F v) {
  return _mm_cvtepi32_ps(_mm_cvttps_epi32(v));
}
F abs4(F v) {
  return _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
}
// The four positions x, x + 1, x + 2, x + 3.
F columns4(int64_t x) {
  return _mm_add_ps(splat(x), _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f));
}

// Clamps the sources into the frame and stores their indices.
void store_sources4(const Sources& s, F sx, F sy, uint32_t* out) {
  sx = _mm_min_ps(_mm_max_ps(sx, _mm_setzero_ps()), splat(s.f.width - 1));
  sy = _mm_min_ps(_mm_max_ps(sy, _mm_setzero_ps()), splat(s.f.height - 1));
  const F index = _mm_add_ps(_mm_mul_ps(sy, splat(s.f.width)), sx);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_cvttps_epi32(index));
}
#endif

void kaleidoscope(const Sources& s, int64_t y, int64_t first, int64_t end, uint32_t* from) {
  const int64_t row = s.y(std::abs(2 * y + 1 - s.f.height)) * s.f.width;
  for (int64_t x = first; x < end; ++x) {
    from[x - first] = static_cast<uint32_t>(row + s.x(std::abs(2 * x + 1 - s.f.width)));
  }
}

void shatter(const Sources& s, int64_t y, int64_t first, int64_t end, uint32_t* from) {
  const int64_t t = 16 * s.f.scale;
  const int64_t by = y / t, ym = y % t;
  for (int64_t bx = first / t; bx * t < end; ++bx) {
    const int64_t left = bx * t, from_x = std::max(first, left), to_x = std::min(end, left + t);
    const int64_t turn = (3 * bx + 5 * by) % 4;
    const int64_t bottom = (by + 1) * t - 1, right = left + t - 1;
    if (right < s.f.width && bottom < s.f.height) {
      // Inside the frame a tile's sources step evenly along the row: down or up its column, or
      // back or forth along its row.
      const auto w = static_cast<uint32_t>(s.f.width);
      const uint32_t starts[4] = {s.at(left + ym, bottom), s.at(right, bottom - ym),
                                  s.at(right - ym, by * t), s.at(left, y)};
      const uint32_t steps[4] = {0U - w, 0U - 1U, w, 1U};
      uint32_t source = starts[turn] + static_cast<uint32_t>(from_x - left) * steps[turn];
      for (int64_t x = from_x; x < to_x; ++x, source += steps[turn]) from[x - first] = source;
      continue;
    }
    // The turn is the tile's: each takes its own loop, with the fixed coordinate clamped once.
    if (turn == 0) {
      const int64_t sx = s.x(left + ym);
      for (int64_t x = from_x; x < to_x; ++x) from[x - first] = s.at(sx, s.y(bottom - (x - left)));
    } else if (turn == 1) {
      const int64_t sy = s.y(bottom - ym);
      for (int64_t x = from_x; x < to_x; ++x) from[x - first] = s.at(s.x(right - (x - left)), sy);
    } else if (turn == 2) {
      const int64_t sx = s.x(right - ym);
      for (int64_t x = from_x; x < to_x; ++x) from[x - first] = s.at(sx, s.y(by * t + (x - left)));
    } else {
      const int64_t sy = s.y(y);
      for (int64_t x = from_x; x < to_x; ++x) from[x - first] = s.at(s.x(x), sy);
    }
  }
}

void melt(const Sources& s, int64_t y, int64_t first, int64_t end, uint32_t* from) {
  const int64_t d = s.f.height < 3 ? 1 : s.f.height - 1;
  const int64_t group = 3 * s.f.scale;
  int64_t rows[32];
  for (int64_t n = 0; n < 32; ++n) rows[n] = s.y(y - (y * s.f.scale * n) / d) * s.f.width;
  for (int64_t q = first / group; q * group < end; ++q) {
    const int64_t row = rows[((13 * q) ^ (q >> 1)) & 31];
    for (int64_t x = std::max(first, q * group); x < std::min(end, (q + 1) * group); ++x) {
      from[x - first] = static_cast<uint32_t>(row + x);
    }
  }
}

int64_t ripple_bump(int64_t v) {
  const int64_t m = v % 64;
  const int64_t t = m <= 32 ? m - 32 : 32 - m;
  return t < -15 ? (t + 48) * (t + 16) : 256 - t * t;
}

void ripple_warp(const Sources& s, int64_t y, int64_t first, int64_t end, uint32_t* from) {
  const int64_t scale = s.f.scale, width = s.f.width;
  const int64_t dx = scale * (ripple_bump(y / scale) / 16);
  // The wave repeats every 64 cells: the source row of each phase, once per row.
  int64_t rows[64];
  for (int64_t m = 0; m < 64; ++m) rows[m] = s.y(y + (scale * (ripple_bump(m) / 16)) / 4) * width;
  const auto row_of = [&](int64_t x) { return rows[(x / scale) & 63]; };
  // Columns before `inside_from` read column 0, from `inside_to` on the last one.
  const int64_t inside_from = std::clamp(-dx, first, end);
  const int64_t inside_to = std::clamp(width - dx, inside_from, end);
  for (int64_t x = first; x < inside_from; ++x) from[x - first] = static_cast<uint32_t>(row_of(x));
  for (int64_t cx = inside_from / scale; cx * scale < inside_to; ++cx) {
    const int64_t shifted = rows[cx & 63] + dx;
    const int64_t to_x = std::min(inside_to, (cx + 1) * scale);
    for (int64_t x = std::max(inside_from, cx * scale); x < to_x; ++x) {
      from[x - first] = static_cast<uint32_t>(shifted + x);
    }
  }
  for (int64_t x = inside_to; x < end; ++x) {
    from[x - first] = static_cast<uint32_t>(row_of(x) + width - 1);
  }
}

// BARREL WARP: tx of every column, worked out once per call.
bool prepare_barrel(uint8_t, const StyleFrame& f, float, StyleTables& tables) {
  if (f.width > static_cast<int64_t>(StyleTables::kColumns) || !frame_fits_floats(f)) return false;
  const int64_t w = f.width < 2 ? 1 : f.width;
  for (int64_t x = 0; x < f.width; ++x) {
    tables.columns[x] = static_cast<int32_t>(((x - f.width / 2) * 128) / w);
  }
  return true;
}

void barrel_warp(const Sources& s, const StyleTables& tables, int64_t y, int64_t first, int64_t end,
                 uint32_t* from) {
  const int64_t hw = s.f.width / 2, hh = s.f.height / 2;
  const int64_t h = s.f.height < 2 ? 1 : s.f.height;
  const int64_t ty = ((y - hh) * 128) / h;
  int64_t x = first;
#if defined(__SSE2__)
  const F centre_x = splat(hw), centre_y = splat(hh), from_centre_y = splat(y - hh);
  const F ty2 = splat(ty * ty), sixty_fourth = _mm_set1_ps(1.0f / 64.0f);
  const F quarter_turn = _mm_set1_ps(1.0f / 256.0f), base = splat(192);
  for (; x + 4 <= end; x += 4) {
    const F tx = _mm_cvtepi32_ps(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(tables.columns.data() + x)));
    const F r =
        _mm_add_ps(truncated(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(tx, tx), ty2), sixty_fourth)), base);
    const F dx = _mm_sub_ps(columns4(x), centre_x);
    const F sx = _mm_add_ps(centre_x, truncated(_mm_mul_ps(_mm_mul_ps(dx, r), quarter_turn)));
    const F sy =
        _mm_add_ps(centre_y, truncated(_mm_mul_ps(_mm_mul_ps(from_centre_y, r), quarter_turn)));
    store_sources4(s, sx, sy, from + (x - first));
  }
#endif
  for (; x < end; ++x) {
    const int64_t tx = tables.columns[x];
    const int64_t r = ((tx * tx + ty * ty) >> 6) + 192;
    const int64_t sx = hw + ((x - hw) * r) / 256, sy = hh + ((y - hh) * r) / 256;
    from[x - first] = s.at(s.x(sx), s.y(sy));
  }
}

void venetian(const Sources& s, int64_t y, int64_t first, int64_t end, uint32_t* from) {
  const int64_t scale = s.f.scale, h = 12 * scale, slat = y / h;
  const int64_t dx = slat % 2 != 0 ? 6 * scale : -6 * scale;
  const int64_t row = s.y((y % h) / 2 + 3 * scale + h * slat) * s.f.width;
  for (int64_t x = first; x < end; ++x) from[x - first] = static_cast<uint32_t>(row + s.x(x + dx));
}

void checker_fold(const Sources& s, int64_t y, int64_t first, int64_t end, uint32_t* from) {
  const int64_t c = 24 * s.f.scale, cy = y / c;
  const int64_t own_row = y * s.f.width;
  const int64_t folded_row = s.y((cy + 1) * c - y % c - 1) * s.f.width;
  for (int64_t cx = first / c; cx * c < end; ++cx) {
    const int64_t left = cx * c;
    const bool folds_x = (cx + cy) % 2 != 0;
    for (int64_t x = std::max(first, left); x < std::min(end, left + c); ++x) {
      from[x - first] = static_cast<uint32_t>(folds_x ? own_row + s.x(left + c - (x - left) - 1)
                                                      : folded_row + x);
    }
  }
}

// TWIST: the turn a of every Manhattan distance |dx| + |dy| from the centre.
bool prepare_twist(uint8_t, const StyleFrame& f, float, StyleTables& tables) {
  const int64_t most = f.width / 2 + f.height / 2 + 2;
  if (most > static_cast<int64_t>(StyleTables::kColumns) || !frame_fits_floats(f)) return false;
  for (int64_t m = 0; m < most; ++m) {
    const int64_t d = m / f.scale;
    tables.columns[m] = static_cast<int32_t>(d <= 96 ? 96 - d : 0);
  }
  return true;
}

void twist(const Sources& s, const StyleTables& tables, int64_t y, int64_t first, int64_t end,
           uint32_t* from) {
  const int64_t dy = y - s.f.height / 2, ay = std::abs(dy);
  int64_t x = first;
#if defined(__SSE2__)
  const F rows = splat(y), from_centre_y = splat(dy), along = splat(ay),
          centre_x = splat(s.f.width / 2);
  const F scale = splat(s.f.scale), eighth_turn = _mm_set1_ps(1.0f / 128.0f);
  for (; x + 4 <= end; x += 4) {
    const F columns = columns4(x);
    const F dx = _mm_sub_ps(columns, centre_x);
    const F d = truncated(_mm_div_ps(_mm_add_ps(abs4(dx), along), scale));
    const F a = _mm_max_ps(_mm_sub_ps(splat(96), d), _mm_setzero_ps());
    const F sx =
        _mm_sub_ps(columns, truncated(_mm_mul_ps(_mm_mul_ps(from_centre_y, a), eighth_turn)));
    const F sy = _mm_add_ps(rows, truncated(_mm_mul_ps(_mm_mul_ps(dx, a), eighth_turn)));
    store_sources4(s, sx, sy, from + (x - first));
  }
#endif
  for (; x < end; ++x) {
    const int64_t dx = x - s.f.width / 2;
    const int64_t a = tables.columns[std::abs(dx) + ay];
    from[x - first] = s.at(s.x(x - over_power<7>(dy * a)), s.y(y + over_power<7>(dx * a)));
  }
}

// RING RIPPLE: per distance u its wave w, and for each divisor max(u, s) a reciprocal that makes
// the division exact: |n| < 2^32 / divisor holds for every numerator dx w the frame can give. The
// four-float rows read four waves past the farthest distance.
bool prepare_ring_ripple(uint8_t, const StyleFrame& f, float, StyleTables& tables) {
  const int64_t s = f.scale;
  const int64_t half = std::max(f.width, f.height) / 2 + 1;
  const int64_t most = half + 3 * half / 8 + 1 + 4;
  if (most >= static_cast<int64_t>(StyleTables::kColumns) || !frame_fits_floats(f)) return false;
  const int64_t widest = half * 16 * s;  // |dx w| is at most this
  if (widest >= (int64_t{1} << 24) || widest * std::max(most, s) >= (int64_t{1} << 32)) {
    return false;
  }
  for (int64_t u = 0; u < most; ++u) {
    const int64_t m = (u / s) % 64;
    tables.columns[u] = static_cast<int32_t>(s * ((m <= 32 ? m - 32 : 32 - m) + 16));
    // A divisor of 1 (whose reciprocal 2^32 does not fit) is written as 0.
    const uint64_t divisor = static_cast<uint64_t>(std::max(u, s));
    tables.more_columns[u] =
        divisor == 1 ? 0 : static_cast<uint32_t>(((uint64_t{1} << 32) + divisor - 1) / divisor);
  }
  return true;
}

// n / divisor truncating toward zero, with ceil(2^32 / divisor) as `reciprocal` (0 for 1).
int64_t divided(int64_t n, uint32_t reciprocal) {
  if (reciprocal == 0) return n;
  const auto q = static_cast<int64_t>((static_cast<uint64_t>(std::abs(n)) * reciprocal) >> 32);
  return n < 0 ? -q : q;
}

#if defined(__SSE2__)
// RING RIPPLE's offsets in row dy of the columns a0, a0 + 1, ... (count rounded up to four) away
// from the centre column: trunc(a w / d) into along_x and trunc(dy w / d) into along_y, with
// d = max(u, s). The columns on either side at one distance share them, but for the sign of the
// first.
void ring_offsets(const StyleFrame& f, const StyleTables& tables, int64_t dy, int64_t a0,
                  int64_t count, float* along_x, float* along_y) {
  const int64_t ay = std::abs(dy);
  const F from_centre_y = splat(dy), along = splat(ay), scale = splat(f.scale);
  for (int64_t i = 0; i < count; i += 4) {
    const int64_t a = a0 + i;
    const F ax = columns4(a);
    F u, w;
    if (a >= ay) {
      // Past the diagonal u = a + 3 |dy| / 8 runs with a, and its waves with it in the table.
      const int64_t u0 = a + 3 * ay / 8;
      u = columns4(u0);
      w = _mm_cvtepi32_ps(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(tables.columns.data() + u0)));
    } else if (a % 4 == 0 && a + 3 <= ay) {
      // Inside it u = |dy| + 3 a / 8 steps by the pattern 0 0 0 1 | 1 1 2 2 every eight a.
      const int64_t u0 = ay + 3 * (a / 8);
      const __m128i waves =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(tables.columns.data() + u0));
      const bool second = a % 8 != 0;
      u = _mm_add_ps(splat(u0), second ? _mm_setr_ps(1, 1, 2, 2) : _mm_setr_ps(0, 0, 0, 1));
      w = _mm_cvtepi32_ps(second ? _mm_shuffle_epi32(waves, _MM_SHUFFLE(2, 2, 1, 1))
                                 : _mm_shuffle_epi32(waves, _MM_SHUFFLE(1, 0, 0, 0)));
    } else {
      u = _mm_add_ps(
          _mm_max_ps(ax, along),
          truncated(_mm_mul_ps(_mm_mul_ps(_mm_min_ps(ax, along), splat(3)), _mm_set1_ps(0.125f))));
      const F cells = truncated(_mm_div_ps(u, scale));
      const F m = _mm_sub_ps(
          cells, _mm_mul_ps(truncated(_mm_mul_ps(cells, _mm_set1_ps(1.0f / 64.0f))), splat(64)));
      const F rising = _mm_cmple_ps(m, splat(32));
      const F wave = _mm_or_ps(_mm_and_ps(rising, _mm_sub_ps(m, splat(32))),
                               _mm_andnot_ps(rising, _mm_sub_ps(splat(32), m)));
      w = _mm_mul_ps(scale, _mm_add_ps(wave, splat(16)));
    }
    const F divisor = _mm_max_ps(u, scale);
    _mm_storeu_ps(along_x + i, truncated(_mm_div_ps(_mm_mul_ps(ax, w), divisor)));
    _mm_storeu_ps(along_y + i, truncated(_mm_div_ps(_mm_mul_ps(from_centre_y, w), divisor)));
  }
}

F reversed(F v) {
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
}
#endif

void ring_ripple(const Sources& s, const StyleTables& tables, int64_t y, int64_t first, int64_t end,
                 uint32_t* from) {
  const int64_t cx = s.f.width / 2, dy = y - s.f.height / 2, ay = std::abs(dy);
  int64_t x = first;
#if defined(__SSE2__)
  // The offsets of every distance from the centre column the span reaches, once.
  const int64_t a_lo =
      first <= cx && cx < end ? 0 : std::min(std::abs(first - cx), std::abs(end - 1 - cx));
  const int64_t a_hi = std::max(std::abs(first - cx), std::abs(end - 1 - cx));
  float along_x[kSpan + 4], along_y[kSpan + 4];
  ring_offsets(s.f, tables, dy, a_lo, a_hi - a_lo + 1, along_x, along_y);
  const F rows = splat(y);
  const auto one = [&](int64_t at) {
    const int64_t dx = at - cx, i = std::abs(dx) - a_lo;
    const auto qx = static_cast<int64_t>(along_x[i]), qy = static_cast<int64_t>(along_y[i]);
    from[at - first] = s.at(s.x(at + (dx < 0 ? -qx : qx)), s.y(y + qy));
  };
  // Left of the centre the distances fall as x rises.
  const int64_t left_end = std::clamp(cx, first, end);
  for (; x + 4 <= left_end; x += 4) {
    const int64_t i = cx - (x + 3) - a_lo;
    const F qx = reversed(_mm_loadu_ps(along_x + i)), qy = reversed(_mm_loadu_ps(along_y + i));
    store_sources4(s, _mm_sub_ps(columns4(x), qx), _mm_add_ps(rows, qy), from + (x - first));
  }
  for (; x < left_end; ++x) one(x);
  for (; x + 4 <= end; x += 4) {
    const int64_t i = x - cx - a_lo;
    store_sources4(s, _mm_add_ps(columns4(x), _mm_loadu_ps(along_x + i)),
                   _mm_add_ps(rows, _mm_loadu_ps(along_y + i)), from + (x - first));
  }
  for (; x < end; ++x) one(x);
#endif
  for (; x < end; ++x) {
    const int64_t dx = x - cx, ax = std::abs(dx);
    const int64_t u = std::max(ax, ay) + 3 * std::min(ax, ay) / 8;
    const int64_t w = tables.columns[u];
    const uint32_t reciprocal = tables.more_columns[u];
    from[x - first] =
        s.at(s.x(x + divided(dx * w, reciprocal)), s.y(y + divided(dy * w, reciprocal)));
  }
}

void shard_split(const Sources& s, int64_t y, int64_t first, int64_t end, uint32_t* from) {
  const int64_t scale = s.f.scale, t = 32 * scale, ym = y % t;
  // g = +s where (x mod T) + (y mod T) < T, else -s: sources (x + 12 g, y - 8 g).
  const int64_t inner_row = s.y(y - 8 * scale) * s.f.width;
  const int64_t outer_row = s.y(y + 8 * scale) * s.f.width;
  // Tile by tile: the first t - ym columns of each are inner, the rest outer.
  for (int64_t left = first / t * t; left < end; left += t) {
    const int64_t split = std::clamp(left + t - ym, first, end);
    for (int64_t x = std::max(first, left); x < split; ++x) {
      from[x - first] = static_cast<uint32_t>(inner_row + s.x(x + 12 * scale));
    }
    for (int64_t x = split; x < std::min(end, left + t); ++x) {
      from[x - first] = static_cast<uint32_t>(outer_row + s.x(x - 12 * scale));
    }
  }
}

// PIXEL SORT: each run of eight cells ordered by the lumas of its samples, stably; samples that
// do not lend to the pixel's class count with the pixel's own luma. Per run and class, the lending
// samples are sorted once; a pixel merges them with the others (all of its own luma, in index
// order) up to its cell's place in the order.
struct RunOrder {
  int lending = 0, others = 0;
  uint8_t lend[8], other[8];
};

RunOrder run_order(const uint8_t* classes, const uint8_t* keys, uint8_t own) {
  RunOrder order;
  for (uint8_t i = 0; i < 8; ++i) {
    if (classes[i] != own) {
      order.other[order.others++] = i;
      continue;
    }
    int j = order.lending++;
    while (j > 0 && keys[order.lend[j - 1]] > keys[i]) {
      order.lend[j] = order.lend[j - 1];
      --j;
    }
    order.lend[j] = i;
  }
  return order;
}

// The index of the sample at `place` in the order of a pixel whose luma is `own_key`.
int64_t sorted_at(const RunOrder& order, const uint8_t* keys, int own_key, int64_t place) {
  if (order.others == 0) return order.lend[place];
  int a = 0, b = 0;
  for (int64_t step = 0;; ++step) {
    const bool lend_next =
        a < order.lending && (b == order.others || keys[order.lend[a]] < own_key ||
                              (keys[order.lend[a]] == own_key && order.lend[a] < order.other[b]));
    const int64_t index = lend_next ? order.lend[a++] : order.other[b++];
    if (step == place) return index;
  }
}

// PIXEL SORT's cached row: the span, then the classes and lumas of the whole row the columns were
// worked out from, then each pixel's source column. A row whose classes and lumas are those of
// the cached one (the rows of one logical row, mostly) takes the same columns.
struct alignas(16) SortedRowKey {
  int64_t first, end;
};

constexpr uint32_t kSortedRowOwner = 45;
static_assert(sizeof(SortedRowKey) + 2 * kSpan + sizeof(uint32_t) * kSpan <= StyleRowCache::kBytes);

// The source column of each pixel of the span (its own column for HUD pixels, never blended).
void sorted_columns(const Sources& s, const uint8_t* lumas, size_t row, int64_t first, int64_t end,
                    uint32_t* columns) {
  const int64_t scale = s.f.scale, width = 8 * scale;
  for (int64_t start = first / width * width; start < end; start += width) {
    uint8_t classes[8], keys[8];
    for (int64_t i = 0; i < 8; ++i) {
      const auto at = static_cast<size_t>(s.x(start + i * scale));
      classes[i] = s.classes[row + at];
      keys[i] = lumas[at];
    }
    const auto world = static_cast<uint8_t>(PixelClass::kWorld);
    const auto model = static_cast<uint8_t>(PixelClass::kModel);
    const RunOrder orders[2] = {run_order(classes, keys, world), run_order(classes, keys, model)};
    // Cell by cell (no division per pixel); a pixel of the class and luma of the one before it in
    // the cell has the same order.
    for (int64_t place = 0; place < 8; ++place) {
      const int64_t cell = start + place * scale;
      uint8_t last_class = 0xFF, last_luma = 0;
      int64_t index = 0;
      for (int64_t x = std::max(first, cell); x < std::min(end, cell + scale); ++x) {
        const uint8_t own = s.classes[row + static_cast<size_t>(x)];
        if (own != world && own != model) {
          columns[x - first] = static_cast<uint32_t>(x);
          continue;
        }
        if (own != last_class || lumas[x] != last_luma) {
          index = sorted_at(orders[own == model ? 1 : 0], keys, lumas[x], place);
          last_class = own, last_luma = lumas[x];
        }
        columns[x - first] = static_cast<uint32_t>(s.x(scale * index + start + (x - cell)));
      }
    }
  }
}

void pixel_sort_row(const StyleRowInput& in, int64_t y, int64_t first, int64_t end,
                    uint32_t* styled) {
  const Sources s(in);
  const size_t row = in.frame.index(0, y);
  const uint8_t* lumas = in.planes.luma + row;
  const uint8_t* classes = s.classes + row;
  const auto width = static_cast<size_t>(in.frame.width);
  uint32_t own_columns[kSpan];
  uint32_t* columns = own_columns;
  if (in.cache != nullptr && width <= static_cast<size_t>(kSpan)) {
    uint8_t* bytes = in.cache->bytes;
    auto* key = reinterpret_cast<SortedRowKey*>(bytes);
    uint8_t* cached_classes = bytes + sizeof(SortedRowKey);
    uint8_t* cached_lumas = cached_classes + kSpan;
    columns = reinterpret_cast<uint32_t*>(cached_lumas + kSpan);
    if (in.cache->owner != kSortedRowOwner || key->first != first || key->end != end ||
        std::memcmp(cached_classes, classes, width) != 0 ||
        std::memcmp(cached_lumas, lumas, width) != 0) {
      sorted_columns(s, lumas, row, first, end, columns);
      std::memcpy(cached_classes, classes, width);
      std::memcpy(cached_lumas, lumas, width);
      *key = {first, end};
      in.cache->owner = kSortedRowOwner;
    }
  } else {
    sorted_columns(s, lumas, row, first, end, columns);
  }
  uint32_t from[kSpan];
  for (int64_t x = first; x < end; ++x) {
    from[x - first] = static_cast<uint32_t>(row) + columns[x - first];
  }
  s.gather(y, first, end, from, styled);
}

void prism_split_row(const StyleRowInput& in, int64_t y, int64_t first, int64_t end,
                     uint32_t* styled) {
  const Sources s(in);
  const int64_t shift = 6 * in.frame.scale;
  const size_t row = in.frame.index(0, y);
  const auto one = [&](int64_t x) {
    const size_t self = row + static_cast<size_t>(x);
    const size_t red = row + static_cast<size_t>(s.x(x - shift));
    const size_t blue = row + static_cast<size_t>(s.x(x + shift));
    const uint32_t r = s.lent(red, self) & 0x0000FFU;
    const uint32_t b = s.lent(blue, self) & 0xFF0000U;
    styled[x - first] = r | (s.pixels[self] & 0x00FF00U) | b;
  };
  int64_t x = first;
#if defined(__SSE2__)
  // Where both samples lie inside the row (no clamp), four pixels at a time.
  const int64_t inside_from = std::clamp(shift, first, end);
  const int64_t inside_to = std::max(inside_from, std::min(end, in.frame.width - shift));
  for (; x < inside_from; ++x) one(x);
  const auto class_mask = [&](size_t at, __m128i own) {
    uint32_t four;
    std::memcpy(&four, s.classes + at, sizeof four);
    const __m128i same = _mm_cmpeq_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), own);
    const __m128i pairs = _mm_unpacklo_epi8(same, same);
    return _mm_unpacklo_epi16(pairs, pairs);
  };
  const auto words = [&](size_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.pixels + at));
  };
  for (; x + 4 <= inside_to; x += 4) {
    const size_t self = row + static_cast<size_t>(x);
    const size_t red = self - static_cast<size_t>(shift), blue = self + static_cast<size_t>(shift);
    uint32_t four;
    std::memcpy(&four, s.classes + self, sizeof four);
    const __m128i own = _mm_cvtsi32_si128(static_cast<int>(four));
    const __m128i own_words = words(self);
    const auto lent4 = [&](size_t at) {
      const __m128i lends = class_mask(at, own);
      return _mm_or_si128(_mm_and_si128(lends, words(at)), _mm_andnot_si128(lends, own_words));
    };
    const __m128i r = _mm_and_si128(lent4(red), _mm_set1_epi32(0x0000FF));
    const __m128i b = _mm_and_si128(lent4(blue), _mm_set1_epi32(0xFF0000));
    const __m128i g = _mm_and_si128(own_words, _mm_set1_epi32(0x00FF00));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(styled + (x - first)),
                     _mm_or_si128(_mm_or_si128(r, g), b));
  }
#endif
  for (; x < end; ++x) one(x);
}

using SourceRow = void (*)(const Sources&, int64_t, int64_t, int64_t, uint32_t*);
using TabledSourceRow = void (*)(const Sources&, const StyleTables&, int64_t, int64_t, int64_t,
                                 uint32_t*);

template <SourceRow Row, bool Runs = false>
void remap_row(const StyleRowInput& in, int64_t y, int64_t first, int64_t end, uint32_t* styled) {
  const Sources s(in);
  uint32_t from[kSpan];
  Row(s, y, first, end, from);
  s.gather<Runs>(y, first, end, from, styled);
}

// The styles whose sources mostly run side by side.
template <SourceRow Row>
constexpr auto run_remap_row = &remap_row<Row, true>;

template <TabledSourceRow Row>
void tabled_remap_row(const StyleRowInput& in, int64_t y, int64_t first, int64_t end,
                      uint32_t* styled) {
  const Sources s(in);
  uint32_t from[kSpan];
  Row(s, *in.tables, y, first, end, from);
  s.gather(y, first, end, from, styled);
}

// Distortions read anywhere in the frame: a whole copy, with the classes.
constexpr StyleProgram copy_program(StyleKernel kernel, StylePrepare prepare = nullptr,
                                    uint32_t planes = 0) {
  return {kernel, prepare, planes, 0, true};
}

}  // namespace

StyleProgram distortion_program(uint8_t id) {
  switch (static_cast<Effect>(id)) {
    case Effect::kKaleidoscope:
      return copy_program(&remap_row<kaleidoscope>);
    case Effect::kPrismSplit:
      return copy_program(&prism_split_row);
    case Effect::kPixelSort:
      return copy_program(&pixel_sort_row, nullptr, kLumaPlane);
    case Effect::kShatter:
      return copy_program(run_remap_row<shatter>);
    case Effect::kMelt:
      return copy_program(run_remap_row<melt>);
    case Effect::kRippleWarp:
      return copy_program(run_remap_row<ripple_warp>);
    case Effect::kBarrelWarp:
      return copy_program(&tabled_remap_row<barrel_warp>, &prepare_barrel);
    case Effect::kVenetian:
      return copy_program(run_remap_row<venetian>);
    case Effect::kCheckerFold:
      return copy_program(run_remap_row<checker_fold>);
    case Effect::kTwist:
      return copy_program(&tabled_remap_row<twist>, &prepare_twist);
    case Effect::kRingRipple:
      return copy_program(&tabled_remap_row<ring_ripple>, &prepare_ring_ripple);
    case Effect::kShardSplit:
      return copy_program(run_remap_row<shard_split>);
    default:
      return plain_program();
  }
}

}  // namespace zorvane::render
