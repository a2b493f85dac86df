/*
 * Splits an RGBA frame and its layer tags into the byte planes that style kernels read, and mixes
 * the styled rows with the pixels' own colours. A block sized by style_plane_bytes is cut up by
 * carve_style_planes, filled row range by row range in build_style_rows, and passed on read-only
 * through view. Sizing and carving must get the same plane mask. Once styled rows exist,
 * blend_styled_span picks a row and a strength for each pixel by its class. The SSE2 loops take
 * sixteen pixels at a time and leave the remainder to scalar code with the same integer results.
 */
#include "render/styles/style_planes.h"

#include <algorithm>
#include <cstring>

#include "render/software/pixel_class.h"
#include "render/styles/style_lanes.h"

namespace zorvane::render {
namespace {

// The leading 1 is the class plane, which is present whatever the mask. The count must agree with
// the planes carve_style_planes takes: luma and glow together make 1 + 1 + 3 = 5.
int plane_count(uint32_t planes) {
  return 1 + ((planes & kLumaPlane) != 0 ? 1 : 0) + ((planes & kChannelPlanes) != 0 ? 3 : 0) +
         ((planes & kGlowPlanes) != 0 ? 3 : 0);
}

// BLOOM's light of one channel of a pixel whose largest channel is m.
constexpr int glow_of(int channel, int m) {
  // No channel exceeds m, so the result fits a byte: 255 at m = 255 gives 255 * 95 / 95 = 255. A
  // channel of 100 at m = 200 gives 4000 / 95 = 42.
  return m > 160 ? channel * (m - 160) / 95 : 0;
}

void scalar_planes(const uint8_t* pixel, uint8_t tag, size_t i, const WritablePlanes& planes) {
  planes.classes[i] = static_cast<uint8_t>(pixel_class(tag));
  if (planes.luma != nullptr) planes.luma[i] = static_cast<uint8_t>(luma(pixel));
  // Channel planes are carved as a set of three, so testing the first pointer is enough; the same
  // holds for glow.
  if (planes.channels[0] != nullptr) {
    for (int k = 0; k < 3; ++k) planes.channels[k][i] = pixel[k];
  }
  if (planes.glow[0] != nullptr) {
    const int m = std::max({pixel[0], pixel[1], pixel[2]});
    for (int k = 0; k < 3; ++k) planes.glow[k][i] = static_cast<uint8_t>(glow_of(pixel[k], m));
  }
}

#if defined(__SSE2__)
using lanes::V;

// 0 HUD, 1 world, 2 model, as pixel_class decides.
V classes16(V tags) {
  const auto is = [&](int tag) {
    return _mm_cmpeq_epi8(tags, _mm_set1_epi8(static_cast<char>(tag)));
  };
  const V hud = is(static_cast<int>(PixelLayer::Overlay));
  const V world = _mm_or_si128(_mm_or_si128(is(static_cast<int>(PixelLayer::Background)),
                                            is(static_cast<int>(PixelLayer::Dust))),
                               is(static_cast<int>(PixelLayer::ModelAlternate)));
  // Starts from 2 and takes 1 off for world or 2 for HUD. A tag in neither mask therefore stays 2,
  // a model pixel.
  return _mm_sub_epi8(_mm_sub_epi8(_mm_set1_epi8(2), _mm_and_si128(world, _mm_set1_epi8(1))),
                      _mm_and_si128(hud, _mm_set1_epi8(2)));
}

// The pack saturates to 0..255, so lanes already in that range narrow without change; `low` fills
// the first eight bytes.
void store_bytes(uint8_t* out, V low, V high) {
  _mm_storeu_si128(reinterpret_cast<V*>(out), _mm_packus_epi16(low, high));
}

// BLOOM's light of eight pixels, channel by channel.
V glow8(V channel, V bright) {
  // `bright` is at most 255 - 160 = 95, so the product is at most 255 * 95 = 24225. That fits the
  // lane and is the range for which the division is proven exact. A `bright` of 0 gives no light,
  // which replaces the scalar test on m.
  return lanes::div<95, 24225>(lanes::mul(channel, bright));
}
#endif

}  // namespace

// The initialisers follow the member order of StylePlanes, so reordering that struct would
// silently swap planes. The view only borrows the pointers and lasts no longer than the carved
// memory.
StylePlanes WritablePlanes::view() const {
  return {classes, luma, channels[0], channels[1], channels[2], {glow[0], glow[1], glow[2]}};
}

size_t style_plane_bytes(size_t pixels, uint32_t planes) {
  return pixels * static_cast<size_t>(plane_count(planes));
}

// Lays the planes end to end in `base`, each `pixels` bytes long, and takes no ownership. With
// 1000 pixels and only luma requested, classes start at 0 and luma at 1000. Nothing aligns the
// planes, hence the unaligned loads and stores used on them.
WritablePlanes carve_style_planes(uint8_t* base, size_t pixels, uint32_t planes) {
  WritablePlanes p;
  const auto take = [&] {
    uint8_t* plane = base;
    base += pixels;
    return plane;
  };
  p.classes = take();
  if ((planes & kLumaPlane) != 0) p.luma = take();
  if ((planes & kChannelPlanes) != 0) {
    for (uint8_t*& c : p.channels) c = take();
  }
  if ((planes & kGlowPlanes) != 0) {
    for (uint8_t*& g : p.glow) g = take();
  }
  return p;
}

// Fills rows [first, end) only. Offsets count from the start of the frame, so `rgba`, `tags`,
// `copy` and the planes must all point at row 0, and separate row ranges write separate bytes.
void build_style_rows(const uint8_t* rgba, const uint8_t* tags, uint32_t width, uint32_t first,
                      uint32_t end, uint8_t* copy, const WritablePlanes& planes) {
  // Widening before the multiplication keeps the pixel index from wrapping in 32 bits.
  const size_t begin = size_t{first} * width, stop = size_t{end} * width;
  if (copy != nullptr) std::memcpy(copy + 4 * begin, rgba + 4 * begin, 4 * (stop - begin));
  size_t i = begin;
#if defined(__SSE2__)
  // Rows have no padding, so a block may run across a row's end. The bound on `stop` keeps it out
  // of rows beyond this range.
  for (; i + 16 <= stop; i += 16) {
    _mm_storeu_si128(reinterpret_cast<V*>(planes.classes + i),
                     classes16(_mm_loadu_si128(reinterpret_cast<const V*>(tags + i))));
    if (planes.luma != nullptr) lanes::store_lumas16(rgba + 4 * i, planes.luma + i);
    // Classes and luma need no separated channels, so the costlier split is skipped when neither
    // channel nor glow planes are wanted.
    if (planes.channels[0] == nullptr && planes.glow[0] == nullptr) continue;
    const lanes::Pixels8 low = lanes::load8(rgba + 4 * i);
    const lanes::Pixels8 high = lanes::load8(rgba + 4 * i + 32);
    if (planes.channels[0] != nullptr) {
      store_bytes(planes.channels[0] + i, low.r, high.r);
      store_bytes(planes.channels[1] + i, low.g, high.g);
      store_bytes(planes.channels[2] + i, low.b, high.b);
    }
    if (planes.glow[0] != nullptr) {
      const auto bright = [](const lanes::Pixels8& p) {
        // The largest channel less 160, held at 0: a largest channel of 200 gives 40, and 160 or
        // less gives 0.
        return lanes::max(lanes::sub(lanes::max(lanes::max(p.r, p.g), p.b), lanes::splat(160)), 0);
      };
      const V bl = bright(low), bh = bright(high);
      store_bytes(planes.glow[0] + i, glow8(low.r, bl), glow8(high.r, bh));
      store_bytes(planes.glow[1] + i, glow8(low.g, bl), glow8(high.g, bh));
      store_bytes(planes.glow[2] + i, glow8(low.b, bl), glow8(high.b, bh));
    }
  }
#endif
  for (; i < stop; ++i) scalar_planes(rgba + 4 * i, tags[i], i, planes);
}

#if defined(__SSE2__)
namespace {

// Sixteen pixels at a time: the class bytes spread over the four bytes of each pixel, four
// pixels per register. `Shared`: both classes read one styled row. `Whole`: both strengths are 0
// or 100, so a pixel takes its styled colour or keeps its own.
template <bool Shared, bool Whole>
int64_t blend_sixteen(const uint8_t* own, const uint8_t* classes, const uint32_t* model_styled,
                      int model_strength, const uint32_t* world_styled, int world_strength,
                      int64_t count, uint8_t* out) {
  const V z = _mm_setzero_si128();
  const V world_class = _mm_set1_epi8(static_cast<char>(PixelClass::kWorld));
  const V model_class = _mm_set1_epi8(static_cast<char>(PixelClass::kModel));
  // Clears the fourth byte of each pixel's strength or mask, so the pixel's own alpha comes
  // through unchanged.
  const V colour = _mm_set1_epi32(0x00FFFFFF);
  const V pm = _mm_set1_epi8(static_cast<char>(model_strength));
  const V pw = _mm_set1_epi8(static_cast<char>(world_strength));
  const V hundred = _mm_set1_epi16(100), fifty = _mm_set1_epi16(50);
  int64_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const V c16 = lanes::load16(classes + i);
    const V is_world16 = _mm_cmpeq_epi8(c16, world_class);
    const V is_model16 = _mm_cmpeq_epi8(c16, model_class);
    // Whole: which pixels take their styled colour. Otherwise: each pixel's strength.
    const V p16 =
        Whole ? _mm_or_si128(_mm_and_si128(is_world16, _mm_cmpeq_epi8(pw, _mm_set1_epi8(100))),
                             _mm_and_si128(is_model16, _mm_cmpeq_epi8(pm, _mm_set1_epi8(100))))
              : _mm_or_si128(_mm_and_si128(is_world16, pw), _mm_and_si128(is_model16, pm));
    // Doubling the bytes here and the 16-bit pairs below repeats each pixel's value over its four
    // channels: p0 p1 becomes p0 p0 p1 p1, then p0 p0 p0 p0. HUD pixels are in neither class mask,
    // so their value is 0 and they keep their own colour.
    const V pairs[2] = {_mm_unpacklo_epi8(p16, p16), _mm_unpackhi_epi8(p16, p16)};
    V world_pairs[2];
    if constexpr (!Shared) {
      world_pairs[0] = _mm_unpacklo_epi8(is_world16, is_world16);
      world_pairs[1] = _mm_unpackhi_epi8(is_world16, is_world16);
    }
    for (int q = 0; q < 4; ++q) {
      const int64_t at = i + 4 * q;
      const V p = q % 2 == 0 ? _mm_unpacklo_epi16(pairs[q / 2], pairs[q / 2])
                             : _mm_unpackhi_epi16(pairs[q / 2], pairs[q / 2]);
      // These four pixels are read before their result is stored at the same offset, so `out` may
      // be the same memory as `own`.
      const V self = _mm_loadu_si128(reinterpret_cast<const V*>(own + 4 * at));
      V styled = _mm_loadu_si128(reinterpret_cast<const V*>(model_styled + at));
      if constexpr (!Shared) {
        const V w = q % 2 == 0 ? _mm_unpacklo_epi16(world_pairs[q / 2], world_pairs[q / 2])
                               : _mm_unpackhi_epi16(world_pairs[q / 2], world_pairs[q / 2]);
        // World pixels take the world row and the others the model row; what a HUD pixel picks has
        // no effect at strength 0.
        styled = lanes::select(w, _mm_loadu_si128(reinterpret_cast<const V*>(world_styled + at)),
                               styled);
      }
      V result;
      if constexpr (Whole) {
        result = lanes::select(_mm_and_si128(p, colour), styled, self);
      } else {
        const auto half = [&](V a, V b, V strength) {
          const V mixed =
              _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, _mm_sub_epi16(hundred, strength)),
                                          _mm_mullo_epi16(b, strength)),
                            fifty);
          // The sum peaks at 255 * 100 + 50 = 25550, which fits the lane and bounds the exact
          // division. Own 200, styled 100 at strength 25 give (15000 + 2500 + 50) / 100 = 175, as
          // blend_strength does.
          return lanes::div<100, 25550>(mixed);
        };
        const V p_colour = _mm_and_si128(p, colour);
        result = _mm_packus_epi16(half(_mm_unpacklo_epi8(self, z), _mm_unpacklo_epi8(styled, z),
                                       _mm_unpacklo_epi8(p_colour, z)),
                                  half(_mm_unpackhi_epi8(self, z), _mm_unpackhi_epi8(styled, z),
                                       _mm_unpackhi_epi8(p_colour, z)));
      }
      _mm_storeu_si128(reinterpret_cast<V*>(out + 4 * at), result);
    }
  }
  // The number of pixels done, a multiple of sixteen, from which the caller's scalar loop carries
  // on.
  return i;
}

}  // namespace
#endif

void blend_styled_span(const uint8_t* own, const uint8_t* classes, const uint32_t* model_styled,
                       int model_strength, const uint32_t* world_styled, int world_strength,
                       int64_t count, uint8_t* out) {
  // A missing row borrows the other one at strength 0, so the block loop can load from both
  // pointers without a null check. If both are missing, they are still null after these two lines
  // and nothing is written.
  if (model_styled == nullptr) model_styled = world_styled, model_strength = 0;
  if (world_styled == nullptr) world_styled = model_styled, world_strength = 0;
  if (model_styled == nullptr) return;
  int64_t i = 0;
#if defined(__SSE2__)
  const bool shared = model_styled == world_styled;
  // At strengths of 0 and 100 the mix is a plain choice between two colours, so the
  // multiplications can be dropped. Strengths 100 and 0 qualify; 100 and 50 do not.
  const bool whole = (model_strength == 0 || model_strength == 100) &&
                     (world_strength == 0 || world_strength == 100);
  const auto run = [&](auto blend) {
    return blend(own, classes, model_styled, model_strength, world_styled, world_strength, count,
                 out);
  };
  if (shared) {
    i = whole ? run(blend_sixteen<true, true>) : run(blend_sixteen<true, false>);
  } else {
    i = whole ? run(blend_sixteen<false, true>) : run(blend_sixteen<false, false>);
  }
#endif
  for (; i < count; ++i) {
    const auto c = static_cast<PixelClass>(classes[i]);
    const int p = c == PixelClass::kWorld   ? world_strength
                  : c == PixelClass::kModel ? model_strength
                                            : 0;
    // Skipped pixels, HUD among them, are not written, whereas the block loop stores their own
    // colour again. The two agree as long as `out` already holds the pixels of `own`.
    if (p == 0) continue;
    const uint32_t styled = c == PixelClass::kWorld ? world_styled[i] : model_styled[i];
    for (int k = 0; k < 3; ++k) {
      // Channel k sits in bits 8k to 8k + 7 of the colour word. Only three bytes are written, so
      // the alpha in `out` stays as it was.
      out[4 * i + k] =
          blend_strength(own[4 * i + k], static_cast<int>((styled >> (8 * k)) & 0xFF), p);
    }
  }
}

}  // namespace zorvane::render
