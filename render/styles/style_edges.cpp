// The edge flags of the colour styles, sixteen pixels at a time from the luma and class planes.
// Pixels whose neighbours would be clamped into the frame take the same rule one at a time.
#include <algorithm>
#include <cstdlib>

#include "render/styles/style_kernels.h"
#include "render/styles/style_lanes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zorvane::render {
namespace {

// Lumas more than `limit` apart, byte by byte: 0xFF where they are.
#if defined(__SSE2__)
__m128i apart(__m128i a, __m128i b, int limit) {
  // Each saturating subtraction stops at 0, so at least one of the two is 0 and the OR is the
  // absolute difference: 10 and 50 give 0 | 40 = 40.
  const __m128i distance = _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a));
  // Only a distance above the limit leaves a remainder: with limit 28, a distance of 28 leaves 0
  // and 29 leaves 1. The comparison with 0 marks the bytes that are not over, so the XOR inverts
  // it.
  const __m128i over = _mm_subs_epu8(distance, _mm_set1_epi8(static_cast<char>(limit)));
  return _mm_xor_si128(_mm_cmpeq_epi8(over, _mm_setzero_si128()), _mm_set1_epi8(-1));
}

// Reduces 0xFF to 1, the value the scalar loops write and luma_keys multiplies by 256.
void store_flags(uint8_t* flags, __m128i mask) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(flags), _mm_and_si128(mask, _mm_set1_epi8(1)));
}
#endif

}  // namespace

const uint8_t* span_lumas(const StyleRowInput& in, int64_t y, int64_t first, int64_t end,
                          uint8_t* buffer) {
  // Here `buffer` stays unwritten, so callers must read through the returned pointer. Its element
  // 0 is pixel `first` in both cases.
  if (in.planes.luma != nullptr) return in.planes.luma + in.frame.index(first, y);
  const uint8_t* source = in.frame.at(first, y);
  const int64_t count = end - first;
  int64_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= count; i += 16) lanes::store_lumas16(source + 4 * i, buffer + i);
#endif
  for (; i < count; ++i) buffer[i] = static_cast<uint8_t>(luma(source + 4 * i));
  return buffer;
}

void luma_keys(const uint8_t* luma, const uint8_t* flags, int64_t count, uint16_t* keys) {
  int64_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= count; i += 16) {
    const __m128i l = lanes::load16(luma + i), f = lanes::load16(flags + i);
    // Interleaving puts the luma in the low byte and the flag in the high byte of each
    // little-endian key: luma 200 with flag 1 gives 456.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(keys + i), _mm_unpacklo_epi8(l, f));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(keys + i + 8), _mm_unpackhi_epi8(l, f));
  }
#endif
  for (; i < count; ++i) keys[i] = static_cast<uint16_t>(luma[i] + 256 * flags[i]);
}

void luma_step_edges(const StyleRowInput& in, int64_t y, int64_t first, int64_t end,
                     uint8_t* flags) {
  const StyleFrame& f = in.frame;
  const uint8_t* row = in.planes.luma + f.index(0, y);
  // Near the bottom this clamps to the last row, which is then compared with itself and shows no
  // step downwards.
  const uint8_t* below = in.planes.luma + f.index(0, std::min(y + f.scale, f.height - 1));
  const int64_t s = f.scale;
  int64_t x = first;
#if defined(__SSE2__)
  // The second condition keeps the load at x + s inside this row. With width 100 and scale 2 the
  // last block may start at 82; pixels after it need the clamp in the scalar loop.
  for (; x + 16 <= end && x + s + 16 <= f.width; x += 16) {
    const __m128i own = lanes::load16(row + x);
    const __m128i edge = _mm_or_si128(apart(own, lanes::load16(row + x + s), 28),
                                      apart(own, lanes::load16(below + x), 28));
    store_flags(flags + (x - first), edge);
  }
#endif
  for (; x < end; ++x) {
    const int own = row[x];
    const int right = row[std::min(x + s, f.width - 1)];
    flags[x - first] = std::abs(right - own) > 28 || std::abs(below[x] - own) > 28 ? 1 : 0;
  }
}

void dark_outline_edges(const StyleRowInput& in, int64_t y, int64_t first, int64_t end,
                        uint8_t* flags) {
  const StyleFrame& f = in.frame;
  const int64_t s = f.scale;
  const uint8_t* luma = in.planes.luma;
  const uint8_t* classes = in.planes.classes;
  const size_t here = f.index(0, y), above = f.index(0, std::max<int64_t>(y - s, 0)),
               below = f.index(0, std::min(y + s, f.height - 1));
  // A neighbour that is not HUD and more than 40 darker than `own`.
  const auto dark = [&](size_t i, int own) {
    // The sum is an int, so it cannot wrap, and the comparison is strict: for own 100 a neighbour
    // of 59 is dark and one of 60 is not.
    return classes[i] != static_cast<uint8_t>(PixelClass::kHud) && luma[i] + 40 < own;
  };
  int64_t x = first;
#if defined(__SSE2__)
  // Columns below s have their left neighbour clamped to column 0, so they are done singly first.
  // After this loop x - s cannot fall before the row's start in the blocks below.
  x = std::max(first, std::min(s, end));
  for (int64_t i = first; i < x; ++i) {
    const int own = luma[here + i];
    flags[i - first] = dark(here + std::max<int64_t>(i - s, 0), own) ||
                       dark(here + std::min(i + s, f.width - 1), own) || dark(above + i, own) ||
                       dark(below + i, own);
  }
  const __m128i hud = _mm_setzero_si128();
  const auto darker = [&](size_t i, __m128i threshold) {
    const __m128i lit = _mm_cmpeq_epi8(lanes::load16(classes + i), hud);
    // The saturating difference is nonzero only where the neighbour lies below the threshold, so
    // inverting the comparison with 0 marks the darker bytes.
    const __m128i below_threshold = _mm_xor_si128(
        _mm_cmpeq_epi8(_mm_subs_epu8(threshold, lanes::load16(luma + i)), hud), _mm_set1_epi8(-1));
    return _mm_andnot_si128(lit, below_threshold);
  };
  for (; x + 16 <= end && x + s + 16 <= f.width; x += 16) {
    // Moves the 40 to the pixel's own side, which keeps the test within bytes: own 100 gives 60,
    // which 59 is below. An own luma of 40 or less gives 0, and nothing is below that.
    const __m128i threshold = _mm_subs_epu8(lanes::load16(luma + here + x), _mm_set1_epi8(40));
    const __m128i edge =
        _mm_or_si128(_mm_or_si128(darker(here + x - s, threshold), darker(here + x + s, threshold)),
                     _mm_or_si128(darker(above + x, threshold), darker(below + x, threshold)));
    store_flags(flags + (x - first), edge);
  }
#endif
  // Finishes the right border and any remainder shorter than a block. Without SSE2 it does the
  // whole span, which is why it clamps on the left too.
  for (; x < end; ++x) {
    const int own = luma[here + x];
    flags[x - first] = dark(here + std::max<int64_t>(x - s, 0), own) ||
                       dark(here + std::min(x + s, f.width - 1), own) || dark(above + x, own) ||
                       dark(below + x, own);
  }
}

void plain_style_row(const StyleRowInput& in, int64_t y, int64_t first, int64_t end,
                     uint32_t* styled) {
  for (int64_t x = first; x < end; ++x) styled[x - first] = in.plain_at(x, y);
}

}  // namespace zorvane::render
