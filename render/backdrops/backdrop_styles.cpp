#include "render/backdrops/backdrop_styles.h"

#include <algorithm>
#include <cmath>

#include "render/backdrops/sine_lanes.h"
#include "render/backdrops/texel_lanes.h"
#include "render/backdrops/value_noise.h"

namespace zorvane::render {

namespace {

// std::pow(x, n) for a positive even power n of x = max(w, 0): a zero of either sign gives +0
// without the library call, which half the waves reach.
float positive_power(float x, float n) {
  return x == 0 ? 0.0F : std::pow(x, n);
}

// A brightness position in 1-15 along the ramp: bright colours near entry 1, dark near 15.
float ramp_position(float t) {
  return (t < 0 ? 1 : 1 - std::min(t, 1.0F)) * 14 + 1;
}

Rgb ramp_entry(std::span<const uint32_t, 16> ramp, size_t index) {
  return unpack_rgb(ramp[index]);
}

// Blends entries k and min(k + 1, last) of the ramp at position p (k = trunc p), from `base`.
Rgb ramp_blend(std::span<const uint32_t, 16> ramp, size_t base, float p, size_t last) {
  // A non-finite colour must not index outside the ramp.
  p = std::isnan(p) ? 0.0F : std::clamp(p, 0.0F, static_cast<float>(last));
  const auto k = static_cast<size_t>(p);
  return interpolate(ramp_entry(ramp, base + k), ramp_entry(ramp, base + std::min(k + 1, last)),
                     p - static_cast<float>(k));
}

Rgb saturation_ramp(const Rgb& colour, std::span<const uint32_t, 16> ramp) {
  const float high = std::max({colour[0], colour[1], colour[2]});
  const float low = std::min({colour[0], colour[1], colour[2]});
  const float scale = std::max(high, 1.0F);
  const float brightness = high / 180;
  float p = brightness < 0 ? 7 : 7 * (1 - std::min(brightness, 1.0F));
  if (std::isnan(p)) p = 7;
  const auto k = static_cast<size_t>(p);
  const size_t j = std::min<size_t>(k, 6);
  const float f = p - static_cast<float>(j);
  // Past the sixth step both ramps run out into black.
  const Rgb warm =
      interpolate(ramp_entry(ramp, j + 1), k <= 5 ? ramp_entry(ramp, j + 2) : kBlackRgb, f);
  const Rgb cool =
      interpolate(ramp_entry(ramp, j + 8), k <= 5 ? ramp_entry(ramp, j + 9) : kBlackRgb, f);
  const float saturation = clamp_unit(4 * (high - low) / scale);
  const float blueness = clamp_unit(2 * (colour[2] - colour[0]) / scale + 0.5F);
  return interpolate(colour, interpolate(warm, cool, blueness), saturation);
}

// The luminance mode's position along the ramp, before ramp_blend holds it to the ramp.
float luminance_position(float red, float green, float blue, uint32_t control) {
  const float luminance = 0.299F * red + 0.587F * green + 0.114F * blue;
  const bool bounded = ((control >> 16) & 0xFF) != 0;
  const float low = bounded ? static_cast<float>((control >> 8) & 0xFF) : 140.0F;
  const float high = bounded ? static_cast<float>((control >> 16) & 0xFF) : 245.0F;
  const float t = (luminance - low) / std::max(high - low, 1.0F);
  return ramp_position(t);
}

Rgb luminance_ramp(const Rgb& colour, uint32_t control, std::span<const uint32_t, 16> ramp) {
  return ramp_blend(ramp, 0, luminance_position(colour[0], colour[1], colour[2], control), 15);
}

// x^n for x = max(w, 0) and n 8 or 12 by squaring: a few units in the last place from pow.
float styles_power_by_squares(float x, int n) {
  const float x2 = x * x;
  const float x4 = x2 * x2;
  return n == 8 ? x4 * x4 : x4 * x4 * x4;
}

// The aurora's wave factor with its even power given.
template <typename Power>
float aurora_wave(BackdropPosition position, float time, Power power) {
  const float p = std::sin(9 * position.v + 0.08F * time);
  const float q = std::sin(2 * p + 21 * position.u);
  return power(std::max(q, 0.0F), 8);
}

// The aurora (style 3) at sky weight r with wave factor a.
Rgb aurora_colour(const Rgb& colour, float r, float a) {
  return clamp_bytes({0.2F * colour[0] + 30 * r * a, 0.28F * colour[1] + 145 * r * a,
                      0.4F * colour[2] + 90 * r * a});
}

float sky_weight(float v) {
  return clamp_unit((0.72F - v) / 0.2F);
}

// sky_weight lane by lane.
__m128 styles_sky_weight4(__m128 v) {
  return texel_lanes::clamp(_mm_div_ps(_mm_sub_ps(_mm_set1_ps(0.72F), v), _mm_set1_ps(0.2F)),
                            _mm_setzero_ps(), _mm_set1_ps(1));
}

// clamp_bytes of a quad.
texel_lanes::ColourQuad styles_hold_bytes4(const texel_lanes::ColourQuad& c) {
  const __m128 zero = _mm_setzero_ps();
  const __m128 full = _mm_set1_ps(255);
  return {{texel_lanes::clamp(c.channel[0], zero, full),
           texel_lanes::clamp(c.channel[1], zero, full),
           texel_lanes::clamp(c.channel[2], zero, full)}};
}

// `colour_of(pixel, k)` for each pixel k of a quad, in lanes.
template <typename PixelColour>
texel_lanes::ColourQuad styles_each_pixel(const texel_lanes::ColourQuad& c, PixelColour colour_of) {
  __m128 pixels[4];
  texel_lanes::pixels_of(c, pixels);
  for (int k = 0; k < 4; ++k) pixels[k] = colour_of(pixels[k], k);
  return texel_lanes::quad_of(pixels[0], pixels[1], pixels[2], pixels[3]);
}

// The styles with the waves' even power given: the library's pow or the squares.
template <typename Power>
Rgb styled_colour(const Rgb& colour, BackdropPosition position, uint32_t style, float time,
                  Power power) {
  const float u = position.u;
  const float v = position.v;
  const float r = sky_weight(v);
  switch (style) {
    case 2: {
      const float n = value_noise(12 * u, 4 * v);
      const float k = std::sin(95 * v + 7 * n);
      const float s = 0.13F * r * power(std::max(k, 0.0F), 12);
      Rgb out;
      for (size_t i = 0; i < 3; ++i) out[i] = colour[i] + (255 - colour[i]) * s;
      return clamp_bytes(out);
    }
    case 3:
      return aurora_colour(colour, r, aurora_wave(position, time, power));
    case 4: {
      const float l = 0.3F * colour[0] + 0.59F * colour[1] + 0.11F * colour[2];
      return clamp_bytes({1.12F * l + 12 * r, 0.68F * l, 0.5F * l + 10 * r});
    }
    default:
      return clamp_bytes(colour);
  }
}

}  // namespace

Rgb backdrop_style(const Rgb& colour, BackdropPosition position, uint32_t style, float time) {
  return styled_colour(colour, position, style, time,
                       [](float x, int n) { return positive_power(x, static_cast<float>(n)); });
}

Rgb backdrop_style_fast(const Rgb& colour, BackdropPosition position, uint32_t style, float time) {
  return styled_colour(colour, position, style, time, styles_power_by_squares);
}

Rgb backdrop_style_waved(const Rgb& colour, BackdropPosition position, uint32_t style, float time,
                         float wave) {
  if (style == 3) return aurora_colour(colour, sky_weight(position.v), wave);
  return backdrop_style_fast(colour, position, style, time);
}

__m128 backdrop_aurora_lanes(__m128 colour, float v, float wave) {
  // aurora_colour's operations lane by lane, then clamp_bytes: (c < 0) ? 0 : (255 < c) ? 255 : c.
  const __m128 lift = _mm_mul_ps(
      _mm_mul_ps(_mm_setr_ps(30, 145, 90, 0), _mm_set1_ps(sky_weight(v))), _mm_set1_ps(wave));
  __m128 out = _mm_add_ps(_mm_mul_ps(_mm_setr_ps(0.2F, 0.28F, 0.4F, 0), colour), lift);
  out = _mm_andnot_ps(_mm_cmplt_ps(out, _mm_setzero_ps()), out);
  const __m128 full = _mm_set1_ps(255);
  const __m128 high = _mm_cmplt_ps(full, out);
  return _mm_or_ps(_mm_and_ps(high, full), _mm_andnot_ps(high, out));
}

__m128 aurora_wave4(__m128 u, __m128 v, float time) {
  // The scalar form's operations lane by lane, with the sines from the lanes and the power by
  // the squares of styles_power_by_squares.
  const __m128 p =
      sine_lanes::sin4(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(9), v), _mm_set1_ps(0.08F * time)));
  return aurora_wave_of_first4(p, u);
}

texel_lanes::ColourQuad backdrop_style_quad(const texel_lanes::ColourQuad& colour, __m128 u,
                                            __m128 v, uint32_t style, float time,
                                            const float* wave) {
  using texel_lanes::ColourQuad;
  if (style == 3 && wave != nullptr) {
    // aurora_colour's operations lane by lane.
    const __m128 r = styles_sky_weight4(v);
    const __m128 a = _mm_loadu_ps(wave);
    const float coefficient[3] = {0.2F, 0.28F, 0.4F};
    const float lift[3] = {30, 145, 90};
    ColourQuad out;
    for (int c = 0; c < 3; ++c) {
      out.channel[c] = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(coefficient[c]), colour.channel[c]),
                                  _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(lift[c]), r), a));
    }
    return styles_hold_bytes4(out);
  }
  if (style == 4) {
    const __m128 r = styles_sky_weight4(v);
    const __m128 l = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.3F), colour.channel[0]),
                                           _mm_mul_ps(_mm_set1_ps(0.59F), colour.channel[1])),
                                _mm_mul_ps(_mm_set1_ps(0.11F), colour.channel[2]));
    return styles_hold_bytes4(
        {{_mm_add_ps(_mm_mul_ps(_mm_set1_ps(1.12F), l), _mm_mul_ps(_mm_set1_ps(12), r)),
          _mm_mul_ps(_mm_set1_ps(0.68F), l),
          _mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.5F), l), _mm_mul_ps(_mm_set1_ps(10), r))}});
  }
  if (style != 2 && style != 3) return styles_hold_bytes4(colour);
  alignas(16) float us[4];
  alignas(16) float vs[4];
  _mm_store_ps(us, u);
  _mm_store_ps(vs, v);
  return styles_each_pixel(colour, [&](__m128 pixel, int k) {
    return texel_lanes::from_rgb(
        backdrop_style_fast(texel_lanes::to_rgb(pixel), {us[k], vs[k]}, style, time));
  });
}

Rgb backdrop_ramp_colour(const Rgb& colour, std::span<const uint32_t, 16> ramp) {
  const uint32_t control = ramp[0];
  if (control == 0) return colour;
  if (control == 2) return saturation_ramp(colour, ramp);
  return luminance_ramp(colour, control, ramp);
}

__m128 backdrop_ramp_lanes(__m128 colour, std::span<const uint32_t, 16> ramp) {
  const uint32_t control = ramp[0];
  if (control == 0) return colour;
  if (control == 2) {
    return texel_lanes::from_rgb(saturation_ramp(texel_lanes::to_rgb(colour), ramp));
  }
  // ramp_blend with the channels as lanes: the same position, and std::lerp lane by lane (its
  // short form: the entries are bytes and the weight lies in [0, 1)).
  alignas(16) float channels[4];
  _mm_store_ps(channels, colour);
  float p = luminance_position(channels[0], channels[1], channels[2], control);
  p = std::isnan(p) ? 0.0F : std::clamp(p, 0.0F, 15.0F);
  const auto k = static_cast<size_t>(p);
  const auto entry = [&](size_t index) { return texel_lanes::word(ramp[index] & 0xFFFFFFU); };
  return texel_lanes::lerp_bytes(entry(k), entry(std::min<size_t>(k + 1, 15)),
                                 _mm_set1_ps(p - static_cast<float>(k)));
}

texel_lanes::ColourQuad backdrop_ramp_quad(const texel_lanes::ColourQuad& colour,
                                           std::span<const uint32_t, 16> ramp) {
  const uint32_t control = ramp[0];
  if (control == 0) return colour;
  if (control == 2) {
    return styles_each_pixel(colour,
                             [&](__m128 pixel, int) { return backdrop_ramp_lanes(pixel, ramp); });
  }
  // luminance_position, ramp_position and ramp_blend's hold lane by lane.
  const bool bounded = ((control >> 16) & 0xFF) != 0;
  const float low = bounded ? static_cast<float>((control >> 8) & 0xFF) : 140.0F;
  const float high = bounded ? static_cast<float>((control >> 16) & 0xFF) : 245.0F;
  const __m128 zero = _mm_setzero_ps();
  const __m128 one = _mm_set1_ps(1);
  const __m128 luminance =
      _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(0.299F), colour.channel[0]),
                            _mm_mul_ps(_mm_set1_ps(0.587F), colour.channel[1])),
                 _mm_mul_ps(_mm_set1_ps(0.114F), colour.channel[2]));
  const __m128 t =
      _mm_div_ps(_mm_sub_ps(luminance, _mm_set1_ps(low)), _mm_set1_ps(std::max(high - low, 1.0F)));
  // (t < 0 ? 1 : 1 - std::min(t, 1)) x 14 + 1, std::min(t, 1) being (1 < t) ? 1 : t.
  const __m128 over = _mm_cmplt_ps(one, t);
  const __m128 least = _mm_or_ps(_mm_and_ps(over, one), _mm_andnot_ps(over, t));
  const __m128 under = _mm_cmplt_ps(t, zero);
  const __m128 share =
      _mm_or_ps(_mm_and_ps(under, one), _mm_andnot_ps(under, _mm_sub_ps(one, least)));
  __m128 p = _mm_add_ps(_mm_mul_ps(share, _mm_set1_ps(14)), one);
  // A NaN position is 0, then held to 0-15.
  p = texel_lanes::clamp(_mm_and_ps(_mm_cmpord_ps(p, p), p), zero, _mm_set1_ps(15));
  const __m128i k = _mm_cvttps_epi32(p);
  const __m128 fraction = _mm_sub_ps(p, _mm_cvtepi32_ps(k));
  alignas(16) int32_t index[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(index), k);
  // The entries gathered into registers lane by lane (a vector load of words just stored one by
  // one would wait for the stores).
  const auto entry = [&](int lane, size_t step) {
    return static_cast<int>(ramp[std::min<size_t>(static_cast<size_t>(index[lane]) + step, 15)]);
  };
  const __m128i from = _mm_setr_epi32(entry(0, 0), entry(1, 0), entry(2, 0), entry(3, 0));
  const __m128i to = _mm_setr_epi32(entry(0, 1), entry(1, 1), entry(2, 1), entry(3, 1));
  texel_lanes::ColourQuad out;
  for (int c = 0; c < 3; ++c) {
    out.channel[c] = texel_lanes::lerp_bytes(texel_lanes::channel(from, c),
                                             texel_lanes::channel(to, c), fraction);
  }
  return out;
}

Rgb BackdropImage::limb_colour(const Rgb& colour, std::span<const uint32_t, 16> ramp) {
  return ramp_blend(ramp, 0, ramp_position(colour[0] / 255), 15);
}

Rgb BackdropImage::moon_colour(const Rgb& colour, BackdropPosition position,
                               std::span<const uint32_t, 16> ramp) {
  const uint32_t mode = ramp[6];
  if (mode == 1 || mode == 2) {
    // Mode 2 splits the two moon variants: three entries from 7, two from 10.
    const bool right = mode == 2 && position.u >= 0.5F;
    const size_t steps = mode == 1 ? 7 : (right ? 1 : 2);
    const size_t base = right ? 10 : 7;
    const float t = colour[0] / 255;
    const float p = (t < 0 ? 1 : 1 - std::min(t, 1.0F)) * static_cast<float>(steps);
    return ramp_blend(ramp, base, p, steps);
  }
  const size_t variant = position.u >= 0.5F ? 1 : 0;
  const Rgb tint = ramp_entry(ramp, 1 + variant);
  Rgb out;
  if (ramp[5] == 0) {
    for (size_t i = 0; i < 3; ++i) out[i] = colour[i] * tint[i] / 255;
    return out;
  }
  const Rgb lit = ramp_entry(ramp, 3 + variant);
  const float side = smoothstep(
      clamp_unit((4 * (position.u - 0.5F * static_cast<float>(variant)) - 1 + 0.05F) / 0.4F));
  const Rgb base = interpolate(tint, lit, side);
  for (size_t i = 0; i < 3; ++i) out[i] = base[i] * (0.8F + 0.2F * colour[i] / 255);
  return out;
}

}  // namespace zorvane::render
