/*
 * Reduces a frame to one ARGB pixel per scale x scale block, then writes the enlarged plane back
 * over the frame's RGBA bytes. The frame's layer tags gate both directions, through pixel_art for
 * single pixels and art_mask for sixteen at once, so the two tests must accept the same tags. The
 * SSE2 loops take whole groups and leave the rest of a row to the scalar loops after them. Nothing
 * is kept between calls, and a call writes only the rows of its own range.
 */
#include "render/filters/filter_compose.h"

#include <algorithm>
#include <cstring>

#include "render/filters/argb.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zorvane::render {
namespace {

// Tags 1 (HUD and 2D overlays), 2 (background layer 2) and 4 (textured polygons) are pixel art.
constexpr bool pixel_art(uint8_t tag) {
  return tag == 1 || tag == 2 || tag == 4;
}

// One pixel of the compose: the plain form's rule.
void compose_pixel(uint32_t s, bool highlight, uint8_t* out) {
  // The frame's own alpha, out[3], is not written here; the SSE2 path keeps it as well.
  const uint32_t a = argb_alpha(s);
  if (a == 0) return;
  if (highlight) {
    out[0] = 255, out[1] = 0, out[2] = 255;
  } else if (a == 255) {
    out[0] = static_cast<uint8_t>(argb_red(s));
    out[1] = static_cast<uint8_t>(argb_green(s));
    out[2] = static_cast<uint8_t>(argb_blue(s));
  } else {
    const auto mix = [a](uint32_t filtered, uint8_t frame) {
      // Adding 127 rounds the division to nearest: 200 over 100 at alpha 128 gives (25600 + 12700
      // + 127) / 255 = 150. The largest sum, 65152, still divides to 255 and fits the byte.
      return static_cast<uint8_t>((filtered * a + frame * (255 - a) + 127) / 255);
    };
    out[0] = mix(argb_red(s), out[0]);
    out[1] = mix(argb_green(s), out[1]);
    out[2] = mix(argb_blue(s), out[2]);
  }
}

#if defined(__SSE2__)
using V = __m128i;

V art_mask(V tags) {
  return _mm_or_si128(
      _mm_or_si128(_mm_cmpeq_epi8(tags, _mm_set1_epi8(1)), _mm_cmpeq_epi8(tags, _mm_set1_epi8(2))),
      _mm_cmpeq_epi8(tags, _mm_set1_epi8(4)));
}
#endif

}  // namespace

void build_filter_source(const Framebuffer& frame, const PaletteArgb& palette, uint32_t width,
                         uint32_t first, uint32_t end, uint32_t* source) {
  const uint32_t scale = frame.scale, physical = frame.width;
  // Per physical column, whether the block's rows so far are all pixel art (0xFF) or not.
  uint8_t art[4096];
  // Frames wider than the buffer take the block-by-block loop below, which needs no mask row.
  const bool fits = physical <= sizeof art;
  for (uint32_t y = first; y < end; ++y) {
    uint32_t* row = source + size_t{y} * width;
    const uint8_t* corner_row = frame.layer_tags.data() + size_t{y} * scale * physical;
    const uint8_t* indices = frame.pixels.data() + size_t{y} * scale * physical;
    if (!fits) {
      for (uint32_t x = 0; x < width; ++x) {
        bool whole = true;
        for (uint32_t j = 0; j < scale && whole; ++j) {
          for (uint32_t i = 0; i < scale && whole; ++i) {
            whole = pixel_art(corner_row[size_t{j} * physical + size_t{x} * scale + i]);
          }
        }
        row[x] = whole ? palette[indices[size_t{x} * scale]] : 0;
      }
      continue;
    }
    // The block rows' pixel-art masks, combined column by column.
    for (uint32_t j = 0; j < scale; ++j) {
      const uint8_t* tags = corner_row + size_t{j} * physical;
      uint32_t x = 0;
#if defined(__SSE2__)
      for (; x + 16 <= physical; x += 16) {
        const V mask = art_mask(_mm_loadu_si128(reinterpret_cast<const V*>(tags + x)));
        V* into = reinterpret_cast<V*>(art + x);
        // The first block row stores its mask instead of combining it, because art still holds the
        // previous logical row's result, or nothing yet.
        _mm_storeu_si128(into, j == 0 ? mask : _mm_and_si128(mask, _mm_loadu_si128(into)));
      }
#endif
      for (; x < physical; ++x) {
        const uint8_t mask = pixel_art(tags[x]) ? 0xFF : 0;
        art[x] = j == 0 ? mask : static_cast<uint8_t>(art[x] & mask);
      }
    }
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* block = art + size_t{x} * scale;
      bool whole = true;
      if (scale == 4) {
        uint32_t four;
        std::memcpy(&four, block, sizeof four);
        // Mask bytes are 0xFF or 0, so the word is all ones only when all four columns passed.
        whole = four == 0xFFFFFFFFU;
      } else {
        for (uint32_t i = 0; i < scale; ++i) whole = whole && block[i] != 0;
      }
      row[x] = whole ? palette[indices[size_t{x} * scale]] : 0;
    }
  }
}

void compose_filtered_rows(const Framebuffer& frame, const uint32_t* plane, uint32_t plane_width,
                           uint32_t factor, bool highlight, uint32_t first, uint32_t end,
                           uint8_t* rgba) {
  const uint32_t scale = frame.scale, width = frame.width;
  for (uint32_t y = first; y < end; ++y) {
    // With factor 3 and scale 4, frame rows 0 to 7 read plane rows 0, 0, 1, 2, 3, 3, 4, 5.
    const uint32_t* samples = plane + size_t{uint64_t{y} * factor / scale} * plane_width;
    const uint8_t* tags = frame.layer_tags.data() + size_t{y} * width;
    uint8_t* out = rgba + 4 * size_t{y} * width;
    uint32_t x = 0;
#if defined(__SSE2__)
    if (factor == scale && !highlight) {
      // One sample per pixel, in order: four at a time, the blend left to the plain rule for the
      // rare partly transparent samples.
      for (; x + 4 <= width; x += 4) {
        uint32_t four_tags;
        std::memcpy(&four_tags, tags + x, sizeof four_tags);
        V art = art_mask(_mm_cvtsi32_si128(static_cast<int>(four_tags)));
        // Doubling twice widens each mask byte to a full 32-bit lane, so tag k governs pixel k.
        art = _mm_unpacklo_epi16(_mm_unpacklo_epi8(art, art), _mm_unpacklo_epi8(art, art));
        const V s = _mm_loadu_si128(reinterpret_cast<const V*>(samples + x));
        const V alpha = _mm_srli_epi32(s, 24);
        const V opaque = _mm_cmpeq_epi32(alpha, _mm_set1_epi32(255));
        const V empty = _mm_cmpeq_epi32(alpha, _mm_setzero_si128());
        // Pixel-art lanes whose alpha is neither 0 nor 255. One such lane sends its whole group
        // through compose_pixel, which handles the opaque and empty ones too.
        const V partial = _mm_andnot_si128(_mm_or_si128(opaque, empty), art);
        if (_mm_movemask_epi8(partial) != 0) {
          for (uint32_t i = x; i < x + 4; ++i) {
            if (pixel_art(tags[i])) compose_pixel(samples[i], false, out + 4 * i);
          }
          continue;
        }
        // ARGB to the frame's R, G, B byte order; the frame keeps its alpha.
        const V byte = _mm_set1_epi32(0xFF);
        // 0xFF102030 becomes 0x00302010, which lies in memory as 10 20 30 00; the old pixel's
        // alpha then fills the top byte.
        const V rgb = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_srli_epi32(s, 16), byte),
                                                _mm_and_si128(s, _mm_set1_epi32(0xFF00))),
                                   _mm_slli_epi32(_mm_and_si128(s, byte), 16));
        V* p = reinterpret_cast<V*>(out + 4 * x);
        const V old = _mm_loadu_si128(p);
        // Empty samples and other layers' pixels drop out here and get their old bytes stored
        // back.
        const V take = _mm_and_si128(art, opaque);
        const V merged =
            _mm_or_si128(_mm_and_si128(old, _mm_set1_epi32(static_cast<int>(0xFF000000U))), rgb);
        _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(take, merged), _mm_andnot_si128(take, old)));
      }
    }
#endif
    // The nearest sample's column x x factor / scale, stepped without a division per pixel.
    uint64_t column = uint64_t{x} * factor / scale;
    // Keeps column * scale + remainder equal to x * factor, starting where the SSE2 loop stopped.
    // With factor 3 and scale 2 the columns run 0, 1, 3, 4.
    uint64_t remainder = uint64_t{x} * factor % scale;
    for (; x < width; ++x) {
      if (pixel_art(tags[x]) && column < plane_width) {
        compose_pixel(samples[column], highlight, out + 4 * size_t{x});
      }
      // A factor above the scale can pass more than one column per pixel, hence a loop and not a
      // single test.
      remainder += factor;
      while (remainder >= scale) remainder -= scale, ++column;
    }
  }
}

}  // namespace zorvane::render
