// The per-pixel colour functions applied to a sampled backdrop colour: animated light styles
// and recolouring through the level's 16-entry colour ramp.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <span>

#include "render/backdrops/backdrop_image.h"
#include "render/backdrops/sine_lanes.h"
#include "render/backdrops/texel_lanes.h"

namespace zorvane::render {

// Style 2 thin bright streaks, 3 aurora, 4 sunset; others leave the colour. Clamped to 0-255.
Rgb backdrop_style(const Rgb& colour, BackdropPosition position, uint32_t style, float time);

// backdrop_style with the waves' even powers by squaring in place of the library's pow: a few
// units in the last place apart.
Rgb backdrop_style_fast(const Rgb& colour, BackdropPosition position, uint32_t style, float time);

// backdrop_style_fast with the aurora's (style 3) wave factor max(sin(2 sin(9 v + 0.08 time) +
// 21 u), 0)^8 at the position given as `wave`; the other styles ignore it.
Rgb backdrop_style_waved(const Rgb& colour, BackdropPosition position, uint32_t style, float time,
                         float wave);

// backdrop_style_waved's aurora (style 3) with the colour in lanes (red, green, blue; the fourth
// lane is not kept), the same values.
__m128 backdrop_aurora_lanes(__m128 colour, float v, float wave);

// The aurora's wave factors at four positions for backdrop_style_waved, with the sines of
// sine_lanes: within a float step or two of the scalar form's.
__m128 aurora_wave4(__m128 u, __m128 v, float time);

// aurora_wave4 from its first wave p = sin(9 v + 0.08 time), worked out by the caller. Inline:
// the row forms call it for every four pixels.
[[gnu::always_inline]] inline __m128 aurora_wave_of_first4(__m128 p, __m128 u) {
  const __m128 q =
      sine_lanes::sin4(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(2), p), _mm_mul_ps(_mm_set1_ps(21), u)));
  // std::max(q, 0): (q < 0) ? 0 : q, which keeps a NaN.
  const __m128 x = _mm_max_ps(_mm_setzero_ps(), q);
  const __m128 x2 = _mm_mul_ps(x, x);
  const __m128 x4 = _mm_mul_ps(x2, x2);
  return _mm_mul_ps(x4, x4);
}

// backdrop_style_waved of four colours at positions (u, v) with their wave factors, or
// backdrop_style_fast where `wave` is null: the same values. The aurora with its waves, the
// sunset and the plain styles in lanes; the streaks, and the aurora without waves, pixel by pixel.
texel_lanes::ColourQuad backdrop_style_quad(const texel_lanes::ColourQuad& colour, __m128 u,
                                            __m128 v, uint32_t style, float time,
                                            const float* wave);

// By the ramp's control word (entry 0): 0 unchanged, 2 saturation mode, else luminance mode.
Rgb backdrop_ramp_colour(const Rgb& colour, std::span<const uint32_t, 16> ramp);

// backdrop_ramp_colour of a colour in lanes (red, green, blue; the fourth lane is not kept), the
// same values: the luminance mode blends the ramp's entries lane by lane.
__m128 backdrop_ramp_lanes(__m128 colour, std::span<const uint32_t, 16> ramp);

// backdrop_ramp_lanes of four colours, the same values: the luminance mode in lanes, the
// saturation mode pixel by pixel.
texel_lanes::ColourQuad backdrop_ramp_quad(const texel_lanes::ColourQuad& colour,
                                           std::span<const uint32_t, 16> ramp);

}  // namespace zorvane::render
