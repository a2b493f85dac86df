// The fast rows of the colour styles that mix a pixel's channels, eight pixels at a time. Each
// formula is the plain form's, in lanes: products stay below 2^16, divisions by constants are
// exact multiply-highs, and the divisions by a pixel's own largest channel go through single
// floats, exact for numerators below 2^24.
#include <algorithm>
#include <cstring>

#include "catalogue/effect_catalogue.h"
#include "render/styles/colour_kernel_kit.h"
#include "render/styles/colour_style_tables.h"
#include "render/styles/style_lanes.h"

namespace zorvane::render {

#if defined(__SSE2__)
namespace {

namespace t = colour_tables;
using colour_kernels::EdgeRule;
using colour_kernels::kSpan;
using colour_kernels::row_edges;
using lanes::Pixels8;
using lanes::V;

// Eight 16-bit lanes per channel, one lane per pixel. Values may leave 0..255 (marble can pass
// 255), because lane_row clamps them before storing.
struct Styled {
  V r, g, b;
};

// Runs `style(pixels, edge mask)` on the span eight pixels at a time; the last few pixels go
// through the same lanes from a padded copy.
template <EdgeRule Edge, typename Style>
void lane_row(const StyleRowInput& in, int64_t y, int64_t first, int64_t end, uint32_t* styled,
              Style style) {
  // The eight spare zero flags let the last group load a full eight flags without reading past the
  // array. The span must be at most kSpan pixels.
  uint8_t edges[kSpan + 8] = {};
  if constexpr (Edge != EdgeRule::kNone) row_edges<Edge>(in, y, first, end, edges);
  const uint8_t* source = in.frame.at(0, y);
  const auto group = [&](const uint8_t* pixels, const uint8_t* flags, uint32_t* out) {
    const Pixels8 p = lanes::load8(pixels);
    V edge = lanes::zero();
    // Zero minus the flag turns a 1 into 0xFFFF and leaves 0 alone, giving the full-lane mask the
    // styles pass to select.
    if constexpr (Edge != EdgeRule::kNone) edge = lanes::sub(edge, lanes::load_bytes8(flags));
    const Styled s = style(p, edge);
    lanes::store8(out, lanes::clamp_byte(s.r), lanes::clamp_byte(s.g), lanes::clamp_byte(s.b));
  };
  int64_t x = first;
  for (; x + 8 <= end; x += 8) group(source + 4 * x, edges + (x - first), styled + (x - first));
  if (x < end) {
    const auto rest = static_cast<size_t>(end - x);
    // Loading eight pixels straight from the source would read past the span, and on the last row
    // past the frame. The padding is styled too, but its results are dropped by the copy below,
    // which writes only `rest` pixels to `styled`.
    uint8_t pixels[32] = {};
    uint32_t out[8];
    std::memcpy(pixels, source + 4 * x, 4 * rest);
    group(pixels, edges + (x - first), out);
    std::memcpy(styled + (x - first), out, 4 * rest);
  }
}

// Calls f once per channel; the index 0, 1 or 2 picks that channel's entry in a style's colour
// table.
template <typename F>
Styled each(const Pixels8& p, F f) {
  return {f(0, p.r), f(1, p.g), f(2, p.b)};
}

// floor(2 X / 255) for 0 <= X <= 65025, whose double does not fit a lane.
V twice_over_255(V x) {
  // With X = 255 q + rest, 2 X / 255 is 2 q, plus one when rest is at least 128. For X = 383, q is
  // 1 and rest 128, so the result is 3; the comparison mask is -1, so subtracting it adds the one.
  const V q = lanes::div<255, 65025>(x);
  const V rest = lanes::sub(x, lanes::mul(q, 255));
  return lanes::sub(lanes::add(q, q), lanes::gt(rest, 127));
}

V largest(const Pixels8& p) {
  return lanes::max(lanes::max(p.r, p.g), p.b);
}

// The weighted sums need 32 bits, so each half of the eight pixels is worked out apart. Red and
// green are interleaved so one multiply-add gives r m[0] + g m[1] per pixel, blue is paired with
// zero, and the shift by 8 makes the weights 256ths. Packing low before high restores the pixel
// order.
Styled sepia(const Pixels8& p, V) {
  const V z = lanes::zero();
  const auto row = [&](const t::Rgb& m) {
    const V rg_weights = _mm_set1_epi32(m[0] | m[1] << 16);
    const V b_weights = _mm_set1_epi32(m[2]);
    const auto half = [&](V rg, V b) {
      return _mm_srli_epi32(
          _mm_add_epi32(_mm_madd_epi16(rg, rg_weights), _mm_madd_epi16(b, b_weights)), 8);
    };
    const V low = half(_mm_unpacklo_epi16(p.r, p.g), _mm_unpacklo_epi16(p.b, z));
    const V high = half(_mm_unpackhi_epi16(p.r, p.g), _mm_unpackhi_epi16(p.b, z));
    return lanes::min(_mm_packs_epi32(low, high), 255);
  };
  return {row(t::kSepia[0]), row(t::kSepia[1]), row(t::kSepia[2])};
}

Styled teal_orange(const Pixels8& p, V) {
  const V l = lanes::luma(p);
  const V inv = lanes::sub(255, l);
  return each(p, [&](int k, V c) {
    // A blend from the dark tone at luma 0 to the light tone at 255. The two weights sum to 255,
    // so byte table entries keep the numerator within 65025. The result is one third own colour
    // and two thirds tone: c = 90 with tone 150 gives 130.
    const V tone = lanes::div<255, 65025>(
        lanes::add(lanes::mul(inv, t::kTealOrangeDark[k]), lanes::mul(l, t::kTealOrangeLight[k])));
    return lanes::div<3, 765>(lanes::add(c, lanes::add(tone, tone)));
  });
}

// The squared excess of luma over 128, and 0 below that. It is at most 127 x 127 = 16129, so it
// fits a lane; luma 192 gives 4096, which glass shifts down to 32.
V highlight(V l) {
  const V h = lanes::max(lanes::sub(l, lanes::splat(128)), 0);
  return lanes::mul(h, h);
}

Styled glass(const Pixels8& p, V edge) {
  const V l = lanes::luma(p);
  const V common =
      lanes::add(lanes::add(lanes::shr<2>(l), lanes::shr<7>(highlight(l))), lanes::only(edge, 75));
  return each(p, [&](int k, V c) {
    return lanes::min(lanes::add(lanes::add(lanes::shr<3>(c), common), t::kGlass[k]), 255);
  });
}

Styled bleach_bypass(const Pixels8& p, V) {
  const V l = lanes::luma(p);
  const V inv = lanes::sub(255, l);
  const V bright = lanes::gt(l, 127);  // S >= 32768
  // Neighbouring pixels are mostly on one side of the split: work out only that side's term.
  const int bright_lanes = _mm_movemask_epi8(bright);
  return each(p, [&](int, V c) {
    const auto lifted = [&] {
      return lanes::sub(255, twice_over_255(lanes::mul(lanes::sub(255, c), inv)));
    };
    const auto pressed = [&] { return twice_over_255(lanes::mul(c, l)); };
    // All three forms give the same bytes. Either term stays within its lane on the wrong side of
    // the split as well, so a mixed group can compute both and select.
    const V term = bright_lanes == 0xFFFF ? lifted()
                   : bright_lanes == 0    ? pressed()
                                          : lanes::select(bright, lifted(), pressed());
    // Four times the mean of the term and three lumas, at most 1020. The next steps stretch that
    // mean by 7/4 around 112: a total of 640 is a mean of 160, giving 336 / 4 + 112 = 196. The cap
    // of 143 before adding 112 holds the result to 255, and a total of 192 lands exactly on 0, so
    // anything lower is set to 0.
    const V total = lanes::add(term, lanes::mul(l, 3));
    const V scaled = lanes::sub(lanes::mul(lanes::shr<2>(total), 7), lanes::splat(784));
    const V v = lanes::add(lanes::min(lanes::div_signed<4, 1001>(scaled), 143), 112);
    return lanes::select(lanes::lt(total, 192), 0, v);
  });
}

// CEL-DRAWN and COMIC away from outlines: each channel scaled so the largest becomes `level`,
// rounded: (c level + m / 2) / m, whose numerators stay below 2^16. The three channels share
// one reciprocal of m.
[[gnu::always_inline]] inline Styled scaled_to(const Pixels8& p, V m, V level) {
  const V half = lanes::shr<1>(m);
  const lanes::Reciprocals over_m = lanes::reciprocals(m);
  return each(
      p, [&](int, V c) { return lanes::divide(lanes::add(lanes::mul(c, level), half), over_m); });
}

Styled cel_drawn(const Pixels8& p, V edge) {
  // At least 1, so a black pixel does not divide by zero; its level below is then 0 and it stays
  // black.
  const V m = lanes::max(largest(p), 1);
  // Rounds the largest channel to the nearest multiple of 51: 25 goes to 0, 26 to 51, 100 to 102.
  const V level = lanes::mul(lanes::div<51, 280>(lanes::add(m, 25)), 51);
  const Styled body = scaled_to(p, m, level);
  return {lanes::select(edge, lanes::shr<2>(p.r), body.r),
          lanes::select(edge, lanes::shr<2>(p.g), body.g),
          lanes::select(edge, lanes::shr<2>(p.b), body.b)};
}

Styled comic(const Pixels8& p, V edge) {
  const V m = lanes::max(largest(p), 1);
  // Rounds to a multiple of 64, with 256 capped to 255: 32 goes to 0, 33 to 64, 224 to 192 and 225
  // to 255.
  const V level = lanes::min(lanes::bits(lanes::add(m, 31), ~63), 255);
  const Styled body = scaled_to(p, m, level);
  const V outline = lanes::div<5, 255>(lanes::luma(p));
  return {lanes::select(edge, outline, body.r), lanes::select(edge, outline, body.g),
          lanes::select(edge, outline, body.b)};
}

Styled iridescent(const Pixels8& p, V) {
  // 768 is twice the period 384, so it keeps the sum positive for the modulo without shifting the
  // phase.
  const V base = lanes::add(lanes::sub(lanes::mul(lanes::luma(p), 3), lanes::sub(p.g, p.r)), 768);
  return each(p, [&](int k, V) {
    // A triangle wave, moved by 111 per channel, that runs from 227 at its peak down to a flat 36
    // once |w| reaches 85. With luma 128 and red equal to green, base is 1152 and the channels
    // come out as 36, 45 and 159.
    const V w = lanes::sub(lanes::mod<384, 2010>(lanes::add(base, 111 * k)), lanes::splat(192));
    const V m = lanes::min(lanes::mul(lanes::abs(w), 3), 255);
    return lanes::add(lanes::shr<2>(lanes::sub(765, lanes::mul(m, 3))), 36);
  });
}

Styled noir(const Pixels8& p, V) {
  // Grey is 2 l - 110, capped at 255. It reaches 0 exactly at luma 55, so the cut to black leaves
  // no jump.
  const V l = lanes::luma(p);
  const V b = lanes::select(lanes::lt(l, 55), 0,
                            lanes::sub(lanes::min(lanes::add(l, l), 365), lanes::splat(110)));
  // R > (c x 78648) >> 16, which is c + (c x 13112) >> 16.
  const auto above = [&](V c) {
    // The whole factor 78648 does not fit 16 bits, hence the split. For c = 100 the limit is 120,
    // so red must be at least 121.
    return lanes::gt(p.r, lanes::add(c, _mm_mulhi_epu16(c, lanes::splat(13112))));
  };
  const V red = lanes::both(lanes::gt(p.r, 90), lanes::both(above(p.g), above(p.b)));
  const V fifth = lanes::div<5, 255>(b);
  return {lanes::select(red, lanes::max(b, p.r), b), lanes::select(red, fifth, b),
          lanes::select(red, fifth, b)};
}

Styled pop_art(const Pixels8& p, V edge) {
  // Blue must beat both others strictly, and green must beat red. Ties therefore fall to green
  // when blue equals green above red, and otherwise to entry 0, which greys also take.
  const V blue = lanes::both(lanes::gt(p.b, p.r), lanes::gt(p.b, p.g));
  const V green = lanes::unless(blue, lanes::gt(p.g, p.r));
  const V dim = lanes::gt(lanes::splat(72), lanes::luma(p));  // S <= 18431
  return each(p, [&](int k, V) {
    const auto colour = [&](int dominant) {
      const int c = t::kPopArt[dominant][k];
      return lanes::select(dim, c / 3, lanes::splat(c));
    };
    const V v = lanes::select(blue, colour(2), lanes::select(green, colour(1), colour(0)));
    return lanes::select(edge, 22, v);
  });
}

Styled risograph(const Pixels8& p, V) {
  // Ink runs from 191 at luma 0 to 0 at 255, where a pixel with no red excess over blue shows the
  // bare paper colour. Both inks are subtracted, and the clamp in lane_row catches anything below
  // 0.
  const V ink = lanes::shr<2>(lanes::sub(765, lanes::mul(lanes::luma(p), 3)));
  const V warm = lanes::max(lanes::sub(p.r, p.b), 0);
  return each(p, [&](int k, V) {
    const V inked = lanes::div<255, 65025>(lanes::mul(ink, t::kRisographInk[k]));
    const V warmed = lanes::div<255, 65025>(lanes::mul(warm, t::kRisographWarm[k]));
    return lanes::sub(lanes::sub(lanes::splat(t::kRisographPaper[k]), inked), warmed);
  });
}

Styled marble(const Pixels8& p, V edge) {
  const V l = lanes::luma(p);
  const V h = lanes::max(lanes::sub(l, lanes::splat(105)), 0);
  // Differences between neighbouring channels darken the stone, by up to 102; a grey pixel has no
  // veins. A grey of luma 165 away from edges gets 33 + 10 + 178 = 221 before the tint.
  const V veins = lanes::div<5, 510>(
      lanes::add(lanes::abs(lanes::sub(p.b, p.g)), lanes::abs(lanes::sub(p.g, p.r))));
  const V common = lanes::sub(
      lanes::add(lanes::add(lanes::div<5, 255>(l), lanes::div<360, 22500>(lanes::mul(h, h))),
                 lanes::add(lanes::only(edge, 10), lanes::splat(178))),
      veins);
  return each(p, [&](int k, V) { return lanes::add(common, t::kMarbleTint[k]); });
}

template <EdgeRule Edge, Styled (*Style)(const Pixels8&, V)>
void mixed_row(const StyleRowInput& in, int64_t y, int64_t first, int64_t end, uint32_t* styled) {
  // A lambda, not the pointer, so the style is inlined into the lane loop.
  lane_row<Edge>(in, y, first, end, styled,
                 [](const Pixels8& p, V edge) { return Style(p, edge); });
}

template <EdgeRule Edge, Styled (*Style)(const Pixels8&, V)>
constexpr StyleProgram mixed() {
  // Without an edge rule a style reads only its own pixel and asks for no planes. Edge styles need
  // the luma plane and one cell of neighbours around the row.
  constexpr bool kLocal = Edge == EdgeRule::kNone;
  return planes_program(&mixed_row<Edge, Style>, nullptr, kLocal ? 0u : kLumaPlane, kLocal ? 0 : 1);
}

}  // namespace
#endif

StyleProgram mixed_colour_program(uint8_t id) {
#if defined(__SSE2__)
  using enum EdgeRule;
  switch (static_cast<Effect>(id)) {
    case Effect::kSepia:
      return mixed<kNone, sepia>();
    case Effect::kTealOrange:
      return mixed<kNone, teal_orange>();
    case Effect::kGlass:
      return mixed<kLumaStep, glass>();
    case Effect::kBleachBypass:
      return mixed<kNone, bleach_bypass>();
    case Effect::kCelDrawn:
      return mixed<kDarkOutline, cel_drawn>();
    case Effect::kComic:
      return mixed<kDarkOutline, comic>();
    case Effect::kIridescent:
      return mixed<kNone, iridescent>();
    case Effect::kNoir:
      return mixed<kNone, noir>();
    case Effect::kPopArt:
      return mixed<kLumaStep, pop_art>();
    case Effect::kRisograph:
      return mixed<kNone, risograph>();
    case Effect::kMarble:
      return mixed<kLumaStep, marble>();
    default:
      break;
  }
#endif
  // Ids not handled above are passed on here, as is every id when SSE2 is not available.
  return neighbourhood_style_program(id);
}

}  // namespace zorvane::render
