#include "render/post/rgba_expansion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "render/post/palette.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zorvane::render {
namespace {

// Every byte value's colour as its four bytes in memory order (R, G, B, A), with the palette's
// clamping already applied, so the per-pixel work is one lookup whatever the palette's size.
using Lookup = std::array<uint32_t, 256>;

Lookup lookup_table(std::span<const Rgba8> palette) {
  Lookup table;
  for (size_t k = 0; k < table.size(); ++k) {
    std::memcpy(&table[k], &palette[std::min(k, palette.size() - 1)], sizeof(uint32_t));
  }
  return table;
}

void require_palette(std::span<const Rgba8> palette) {
  if (palette.empty()) throw std::invalid_argument("framebuffer palette is empty");
}

// The alpha byte of a colour word (memory order R, G, B, A on this little-endian host).
constexpr uint32_t kAlpha = 0xFF000000U;
static_assert(std::endian::native == std::endian::little);

// R, G and B of `first` and `second` averaged byte by byte, rounding up; alpha stays the first's.
constexpr uint32_t blend_half(uint32_t first, uint32_t second) {
  const uint32_t average = (first | second) - (((first ^ second) & 0xFEFEFEFEU) >> 1);
  return (average & ~kAlpha) | (first & kAlpha);
}

// One pixel's colour word: the lookup, and with `Blend` the dither-pair blend; `Tagged` blends
// only model pixels (tag 0), so HUD and world pixels stay crisp.
template <bool Blend, bool Tagged>
uint32_t pixel_colour(const uint8_t* pixels, const uint16_t* pairs, const uint8_t* tags,
                      const Lookup& table, size_t i) {
  uint32_t colour = table[pixels[i]];
  if constexpr (Blend) {
    // A mask instead of a branch: about one pixel in eight blends, in no pattern.
    const uint16_t entry = pairs[i];
    uint32_t blended = (entry & kDitherPair) != 0 ? 1 : 0;
    if constexpr (Tagged) blended &= tags[i] == 0 ? 1 : 0;
    const uint32_t mask = 0U - blended;
    colour = (blend_half(colour, table[entry & 0xFF]) & mask) | (colour & ~mask);
  }
  return colour;
}

#if defined(__SSE2__)
// Four table entries in one register, lowest address first.
[[gnu::always_inline]] inline __m128i gather4(const Lookup& table, uint32_t a, uint32_t b,
                                              uint32_t c, uint32_t d) {
  const __m128i low = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(table[a])),
                                         _mm_cvtsi32_si128(static_cast<int>(table[b])));
  const __m128i high = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(table[c])),
                                          _mm_cvtsi32_si128(static_cast<int>(table[d])));
  return _mm_unpacklo_epi64(low, high);
}

// Pixels i..i+3 as four colour words. The blend is pixel_colour's: the rounded-up byte average
// is exactly _mm_avg_epu8, and only the colour bytes of blended pixels take it.
template <bool Blend, bool Tagged>
[[gnu::always_inline]] inline __m128i colour4(const uint8_t* pixels, const uint16_t* pairs,
                                              const uint8_t* tags, const Lookup& table, size_t i) {
  __m128i colour = gather4(table, pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]);
  if constexpr (Blend) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i entries =
        _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(pairs + i)), zero);
    const __m128i pair_bit = _mm_set1_epi32(kDitherPair);
    __m128i mask = _mm_cmpeq_epi32(_mm_and_si128(entries, pair_bit), pair_bit);
    if constexpr (Tagged) {
      uint32_t tag_bytes;
      std::memcpy(&tag_bytes, tags + i, sizeof tag_bytes);
      const __m128i tag_words = _mm_unpacklo_epi16(
          _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(tag_bytes)), zero), zero);
      mask = _mm_and_si128(mask, _mm_cmpeq_epi32(tag_words, zero));
    }
    if (_mm_movemask_epi8(mask) == 0) return colour;
    const __m128i second = gather4(table, pairs[i] & 0xFFU, pairs[i + 1] & 0xFFU,
                                   pairs[i + 2] & 0xFFU, pairs[i + 3] & 0xFFU);
    const __m128i blended = _mm_avg_epu8(colour, second);
    mask = _mm_and_si128(mask, _mm_set1_epi32(static_cast<int>(~kAlpha)));
    colour = _mm_xor_si128(colour, _mm_and_si128(_mm_xor_si128(colour, blended), mask));
  }
  return colour;
}
#endif

// Pixels [first, end) into `out`. With `stream`, whole 16-byte groups go out with non-temporal
// stores: a large frame is written once and read later by another pass, so reading its old
// bytes into the cache first (what an ordinary store does) is wasted memory traffic.
template <bool Blend, bool Tagged>
void expand_run(const Framebuffer& frame, const Lookup& table, uint8_t* out, size_t first,
                size_t end, [[maybe_unused]] bool stream) {
  const uint8_t* pixels = frame.pixels.data();
  const uint16_t* pairs = frame.dither_pairs.data();
  const uint8_t* tags = frame.layer_tags.data();
  const auto colour = [&](size_t i) {
    return pixel_colour<Blend, Tagged>(pixels, pairs, tags, table, i);
  };
  size_t i = first;
#if defined(__SSE2__)
  if (stream) {
    for (; i < end && reinterpret_cast<uintptr_t>(out + 4 * i) % 16 != 0; ++i) {
      const uint32_t word = colour(i);
      std::memcpy(out + 4 * i, &word, sizeof word);
    }
    for (; i + 4 <= end; i += 4) {
      _mm_stream_si128(reinterpret_cast<__m128i*>(out + 4 * i),
                       colour4<Blend, Tagged>(pixels, pairs, tags, table, i));
    }
    // The streamed stores are ordered before whatever hands the frame on.
    _mm_sfence();
  } else {
    for (; i + 4 <= end; i += 4) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i),
                       colour4<Blend, Tagged>(pixels, pairs, tags, table, i));
    }
  }
#endif
  for (; i < end; ++i) {
    const uint32_t word = colour(i);
    std::memcpy(out + 4 * i, &word, sizeof word);
  }
}

// Pixels [first, end) of the frame.
void expand_pixels(const Framebuffer& frame, const Lookup& table, uint8_t* out, size_t first,
                   size_t end) {
  end = std::min(end, frame.pixels.size());
  const bool stream = frame.pixels.size() > kParallelExpansionPixels;
  // At scale 1 a dither pair is a single pixel wide; blending it would only blur the picture.
  if (frame.scale < 2 || frame.dither_pairs.empty() || first >= end) {
    return expand_run<false, false>(frame, table, out, first, end, stream);
  }
  // Pixels past the dither plane (or, with tags on, past the tag plane) are never blended.
  size_t blend_end = std::min(end, frame.dither_pairs.size());
  if (frame.tags_enabled) blend_end = std::min(blend_end, frame.layer_tags.size());
  blend_end = std::max(blend_end, first);
  if (frame.tags_enabled) {
    expand_run<true, true>(frame, table, out, first, blend_end, stream);
  } else {
    expand_run<true, false>(frame, table, out, first, blend_end, stream);
  }
  expand_run<false, false>(frame, table, out, blend_end, end, stream);
}

}  // namespace

void expand_rgba(const Framebuffer& frame, std::vector<uint8_t>& output,
                 std::span<const Rgba8> palette) {
  require_palette(palette);
  output.resize(frame.pixels.size() * 4);
  const Lookup table = lookup_table(palette);
  expand_pixels(frame, table, output.data(), 0, frame.pixels.size());
}

void expand_rgba(const Framebuffer& frame, std::vector<uint8_t>& output,
                 std::span<const Rgba8> palette, RowWorkers& workers) {
  require_palette(palette);
  if (frame.pixels.size() <= kParallelExpansionPixels) {
    expand_rgba(frame, output, palette);
    return;
  }
  output.resize(frame.pixels.size() * 4);
  if (frame.width == 0 || frame.height == 0) return;
  const Lookup table = lookup_table(palette);
  const size_t width = frame.width;
  uint8_t* out = output.data();
  workers.parallel_rows(frame.height, [&](uint32_t first, uint32_t end) {
    expand_pixels(frame, table, out, first * width, end * width);
  });
}

void expand_rgba(const Framebuffer& frame, std::vector<uint8_t>& output) {
  expand_rgba(frame, output, preview_palette());
}

void luma_rows(std::span<const uint8_t> rgba, uint32_t width, uint32_t first, uint32_t end,
               std::span<uint16_t> luma) {
  const size_t pixels = std::min(rgba.size() / 4, luma.size());
  const size_t stop = std::min(size_t{end} * width, pixels);
  for (size_t i = size_t{first} * width; i < stop; ++i) {
    const uint8_t* p = rgba.data() + 4 * i;
    luma[i] = static_cast<uint16_t>((77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8);
  }
}

}  // namespace zorvane::render
