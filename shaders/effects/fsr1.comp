// FSR1 upscaling in two dispatches of one pipeline: stage 0 is edge-adaptive spatial upsampling
// (EASU), stage 1 robust contrast-adaptive sharpening (RCAS) of the EASU result, stage 2 a plain
// bilinear upscale (never dispatched). Written from the published description of FidelityFX
// Super Resolution 1.0, which AMD released under the MIT licence:
//
//   Copyright (c) 2021 Advanced Micro Devices, Inc. All rights reserved.
//   Permission is hereby granted, free of charge, to any person obtaining a copy of this software
//   and associated documentation files (the "Software"), to deal in the Software without
//   restriction, including without limitation the rights to use, copy, modify, merge, publish,
//   distribute, sublicense, and/or sell copies of the Software, and to permit persons to whom the
//   Software is furnished to do so, subject to the following conditions: The above copyright
//   notice and this permission notice shall be included in all copies or substantial portions of
//   the Software. THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
//   IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A
//   PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE
//   LIABLE FOR ANY CLAIM, DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR
//   OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER
//   DEALINGS IN THE SOFTWARE.
//
// The EASU constants are derived here from the sizes, the whole source being the input viewport.
// RCAS runs without its noise-reduction term. Every stage clamps to 0..1 and writes alpha 1.
//
// CPU reference: tests/render/gpu/effects/fsr1_reference.cpp:easu_reference and rcas_reference.
#version 450
#extension GL_GOOGLE_include_directive : require

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

#include "unfolded_uniforms.glsl"

layout(set = 0, binding = 0) uniform sampler2D sourceImage;
layout(set = 1, binding = 0, rgba16f) uniform writeonly image2D outputImage;

struct Fsr1Settings {
  uint sourceWidth;
  uint sourceHeight;
  uint outputWidth;
  uint outputHeight;
  uint stage;  // 0 EASU, 1 RCAS, 2 bilinear
  float sharpness;
  uint reserved0;  // the source is linear: EASU works on 8-bit sRGB, RCAS converts back
  uint reserved1;
};
layout(std140, set = 2, binding = 0) uniform Settings {
  Fsr1Settings settingsBlock[1];
};
// The block as main reads it (unfolded_uniforms.glsl).
Fsr1Settings settings;

// ---- Approximations of the published technique (bit tricks on the float's pattern).

float approx_rcp_low(float a) {
  return uintBitsToFloat(0x7EF07EBBu - floatBitsToUint(a));
}

float approx_rsqrt_low(float a) {
  return uintBitsToFloat(0x5F347D74u - (floatBitsToUint(a) >> 1u));
}

// A reciprocal with one Newton step: 2129764351 is 0x7EF19FFF.
float approx_rcp_medium(float a) {
  precise const float b = uintBitsToFloat(2129764351u - floatBitsToUint(a));
  precise const float refined = b * (-b * a + 2.0);
  return refined;
}

bool nan_value(float value) {
  return (floatBitsToUint(value) & 0x7FFFFFFFu) > 0x7F800000u;
}

// The larger of two values, a NaN giving way to the other.
float max_number(float a, float b) {
  if (nan_value(a)) return b;
  if (nan_value(b)) return a;
  return max(a, b);
}

// ---- sRGB for a linear source.

vec4 linear_to_srgb8(vec4 x) {
  vec4 s;
  for (int k = 0; k < 4; ++k) {
    const float v = x[k] < 0.0031308 ? 12.92 * x[k] : 1.055 * pow(x[k], 1.0 / 2.4) - 0.055;
    s[k] = roundEven(clamp(v, 0.0, 1.0) * 255.0) / 255.0;
  }
  return s;
}

vec3 srgb_to_linear(vec3 x) {
  vec3 l;
  for (int k = 0; k < 3; ++k) {
    const float v = clamp(x[k], 0.0, 1.0);
    l[k] = v <= 0.04045 ? v / 12.92 : pow((v + 0.055) / 1.055, 2.4);
  }
  return l;
}

// ---- EASU.

vec4 gather_channel(vec2 p, int channel) {
  vec4 texels;
  if (channel == 0) {
    texels = textureGather(sourceImage, p, 0);
  } else if (channel == 1) {
    texels = textureGather(sourceImage, p, 1);
  } else {
    texels = textureGather(sourceImage, p, 2);
  }
  return settings.reserved0 != 0u ? linear_to_srgb8(texels) : texels;
}

// Adds one axis of a bilinear quadrant's edge: the direction from `before` to `after` across
// `centre`, and a length that is 0 where the gradient reverses at the centre; w is the
// quadrant's bilinear weight.
void easu_axis(inout precise float dir, inout precise float len, float w, float before,
               float centre, float after) {
  precise const float rising = after - centre;
  precise const float falling = centre - before;
  precise float axis_len = approx_rcp_low(max(abs(rising), abs(falling)));
  precise const float axis_dir = after - before;
  dir += axis_dir * w;
  axis_len = clamp(abs(axis_dir) * axis_len, 0.0, 1.0);
  axis_len *= axis_len;
  len += axis_len * w;
}

// One quadrant: a above, b left, c centre, d right, e below.
void easu_set(inout precise vec2 dir, inout precise float len, float w, float a, float b,
              float c, float d, float e) {
  easu_axis(dir.x, len, w, b, c, d);
  easu_axis(dir.y, len, w, a, c, e);
}

// Adds one tap, weighted by the approximated Lanczos-2 kernel of its rotated and stretched
// offset.
void easu_tap(inout precise vec3 colour, inout precise float total, vec2 offset, vec2 dir,
              vec2 len2, float lob, float clip, vec3 c) {
  precise vec2 v;
  v.x = offset.x * dir.x + offset.y * dir.y;
  v.y = offset.x * -dir.y + offset.y * dir.x;
  v *= len2;
  precise float d2 = v.x * v.x + v.y * v.y;
  d2 = min(d2, clip);
  precise float wb = 2.0 / 5.0 * d2 - 1.0;
  precise float wa = lob * d2 - 1.0;
  wb *= wb;
  wa *= wa;
  wb = 25.0 / 16.0 * wb - (25.0 / 16.0 - 1.0);
  precise const float w = wb * wa;
  colour += c * w;
  total += w;
}

vec3 easu(uvec2 ip) {
  const vec2 source_size = vec2(float(settings.sourceWidth), float(settings.sourceHeight));
  const vec2 output_size = vec2(float(settings.outputWidth), float(settings.outputHeight));
  precise const vec2 scale = source_size / output_size;
  precise const vec2 offset = 0.5 * scale - 0.5;
  precise const vec2 texel = 1.0 / source_size;

  precise vec2 pp = vec2(ip) * scale + offset;
  const vec2 fp = floor(pp);
  pp -= fp;

  // The twelve taps around f, gathered at four texel corners:
  //     b c
  //   e f g h
  //   i j k l
  //     n o
  precise const vec2 p0 = fp * texel + vec2(texel.x, -texel.y);
  precise const vec2 p1 = p0 + vec2(-texel.x, 2.0 * texel.y);
  precise const vec2 p2 = p0 + vec2(texel.x, 2.0 * texel.y);
  precise const vec2 p3 = p0 + vec2(0.0, 4.0 * texel.y);
  vec4 bczz[3];
  vec4 ijfe[3];
  vec4 klhg[3];
  vec4 zzon[3];
  for (int channel = 0; channel < 3; ++channel) {
    bczz[channel] = gather_channel(p0, channel);
    ijfe[channel] = gather_channel(p1, channel);
    klhg[channel] = gather_channel(p2, channel);
    zzon[channel] = gather_channel(p3, channel);
  }
  // Luma times two.
  precise const vec4 bczz_l = bczz[2] * 0.5 + (bczz[0] * 0.5 + bczz[1]);
  precise const vec4 ijfe_l = ijfe[2] * 0.5 + (ijfe[0] * 0.5 + ijfe[1]);
  precise const vec4 klhg_l = klhg[2] * 0.5 + (klhg[0] * 0.5 + klhg[1]);
  precise const vec4 zzon_l = zzon[2] * 0.5 + (zzon[0] * 0.5 + zzon[1]);
  const float b_l = bczz_l.x;
  const float c_l = bczz_l.y;
  const float i_l = ijfe_l.x;
  const float j_l = ijfe_l.y;
  const float f_l = ijfe_l.z;
  const float e_l = ijfe_l.w;
  const float k_l = klhg_l.x;
  const float l_l = klhg_l.y;
  const float h_l = klhg_l.z;
  const float g_l = klhg_l.w;
  const float o_l = zzon_l.z;
  const float n_l = zzon_l.w;

  precise vec2 dir = vec2(0.0);
  precise float len = 0.0;
  precise const float w_s = (1.0 - pp.x) * (1.0 - pp.y);
  precise const float w_t = pp.x * (1.0 - pp.y);
  precise const float w_u = (1.0 - pp.x) * pp.y;
  precise const float w_v = pp.x * pp.y;
  easu_set(dir, len, w_s, b_l, e_l, f_l, g_l, j_l);
  easu_set(dir, len, w_t, c_l, f_l, g_l, h_l, k_l);
  easu_set(dir, len, w_u, f_l, i_l, j_l, k_l, n_l);
  easu_set(dir, len, w_v, g_l, j_l, k_l, l_l, o_l);

  // Normalise the direction (approximately), falling back to x where it vanishes.
  precise const vec2 dir2 = dir * dir;
  precise float dir_r = dir2.x + dir2.y;
  const bool zero = dir_r < 1.0 / 32768.0;
  dir_r = zero ? 1.0 : approx_rsqrt_low(dir_r);
  dir.x = zero ? 1.0 : dir.x;
  dir *= dir_r;
  // The edge length from 0..2 to 0..1, shaped by its square.
  len = len * 0.5;
  len *= len;
  // Stretch from 1 along the axes to sqrt(2) on the diagonal.
  precise const float stretch =
      (dir.x * dir.x + dir.y * dir.y) * approx_rcp_low(max(abs(dir.x), abs(dir.y)));
  precise const vec2 len2 = vec2(1.0 + (stretch - 1.0) * len, 1.0 + -0.5 * len);
  precise const float lob = 0.5 + ((1.0 / 4.0 - 0.04) - 0.5) * len;
  const float clip = approx_rcp_low(lob);

  vec3 tap_b = vec3(bczz[0].x, bczz[1].x, bczz[2].x);
  vec3 tap_c = vec3(bczz[0].y, bczz[1].y, bczz[2].y);
  vec3 tap_i = vec3(ijfe[0].x, ijfe[1].x, ijfe[2].x);
  vec3 tap_j = vec3(ijfe[0].y, ijfe[1].y, ijfe[2].y);
  vec3 tap_f = vec3(ijfe[0].z, ijfe[1].z, ijfe[2].z);
  vec3 tap_e = vec3(ijfe[0].w, ijfe[1].w, ijfe[2].w);
  vec3 tap_k = vec3(klhg[0].x, klhg[1].x, klhg[2].x);
  vec3 tap_l = vec3(klhg[0].y, klhg[1].y, klhg[2].y);
  vec3 tap_h = vec3(klhg[0].z, klhg[1].z, klhg[2].z);
  vec3 tap_g = vec3(klhg[0].w, klhg[1].w, klhg[2].w);
  vec3 tap_o = vec3(zzon[0].z, zzon[1].z, zzon[2].z);
  vec3 tap_n = vec3(zzon[0].w, zzon[1].w, zzon[2].w);
  // Dering: the result stays within the four nearest texels.
  const vec3 low = min(min(min(tap_f, tap_g), tap_j), tap_k);
  const vec3 high = max(max(max(tap_f, tap_g), tap_j), tap_k);

  precise vec3 colour = vec3(0.0);
  precise float total = 0.0;
  easu_tap(colour, total, vec2(0.0, -1.0) - pp, dir, len2, lob, clip, tap_b);
  easu_tap(colour, total, vec2(1.0, -1.0) - pp, dir, len2, lob, clip, tap_c);
  easu_tap(colour, total, vec2(-1.0, 1.0) - pp, dir, len2, lob, clip, tap_i);
  easu_tap(colour, total, vec2(0.0, 1.0) - pp, dir, len2, lob, clip, tap_j);
  easu_tap(colour, total, vec2(0.0, 0.0) - pp, dir, len2, lob, clip, tap_f);
  easu_tap(colour, total, vec2(-1.0, 0.0) - pp, dir, len2, lob, clip, tap_e);
  easu_tap(colour, total, vec2(1.0, 1.0) - pp, dir, len2, lob, clip, tap_k);
  easu_tap(colour, total, vec2(2.0, 1.0) - pp, dir, len2, lob, clip, tap_l);
  easu_tap(colour, total, vec2(2.0, 0.0) - pp, dir, len2, lob, clip, tap_h);
  easu_tap(colour, total, vec2(1.0, 0.0) - pp, dir, len2, lob, clip, tap_g);
  easu_tap(colour, total, vec2(1.0, 2.0) - pp, dir, len2, lob, clip, tap_o);
  easu_tap(colour, total, vec2(0.0, 2.0) - pp, dir, len2, lob, clip, tap_n);
  precise const vec3 normalised = colour * (1.0 / total);
  return min(high, max(low, normalised));
}

// ---- RCAS.

vec3 rcas_texel(ivec2 p) {
  const ivec2 last = ivec2(int(settings.sourceWidth) - 1, int(settings.sourceHeight) - 1);
  return texelFetch(sourceImage, clamp(p, ivec2(0), last), 0).rgb;
}

vec3 rcas(ivec2 p) {
  //    b
  //  d e f
  //    h
  const vec3 b = rcas_texel(p + ivec2(0, -1));
  const vec3 d = rcas_texel(p + ivec2(-1, 0));
  const vec3 e = rcas_texel(p);
  const vec3 f = rcas_texel(p + ivec2(1, 0));
  const vec3 h = rcas_texel(p + ivec2(0, 1));
  const vec3 ring_low = min(min(min(b, d), f), h);
  const vec3 ring_high = max(max(max(b, d), f), h);
  // How far the centre may be pushed before the ring's values clip at 0 or 1.
  precise const vec3 hit_min = min(ring_low, e) * (1.0 / (4.0 * ring_high));
  precise const vec3 hit_max = (1.0 - max(ring_high, e)) * (1.0 / (4.0 * ring_low - 4.0));
  const float lobe_r = max_number(-hit_min.r, hit_max.r);
  const float lobe_g = max_number(-hit_min.g, hit_max.g);
  const float lobe_b = max_number(-hit_min.b, hit_max.b);
  const float limit = 0.25 - 1.0 / 16.0;
  precise const float lobe = max(-limit, min(max(max(lobe_r, lobe_g), lobe_b), 0.0)) *
                             exp2(-clamp(settings.sharpness, 0.0, 2.0));
  precise const float rcp_l = approx_rcp_medium(4.0 * lobe + 1.0);
  precise const vec3 sharpened = (lobe * (b + d + f + h) + e) * rcp_l;
  return settings.reserved0 != 0u ? srgb_to_linear(sharpened) : sharpened;
}

void main() {
  settings = settingsBlock[unfolded_uniform_row()];
  const uvec2 p = gl_GlobalInvocationID.xy;
  if (p.x >= settings.outputWidth || p.y >= settings.outputHeight) return;
  vec3 colour;
  if (settings.stage == 0u) {
    colour = easu(p);
  } else if (settings.stage == 1u) {
    colour = rcas(ivec2(p));
  } else {
    const vec2 output_size = vec2(float(settings.outputWidth), float(settings.outputHeight));
    const vec2 at = (vec2(p) + 0.5) / output_size;
    colour = textureLod(sourceImage, at, 0.0).rgb;
  }
  imageStore(outputImage, ivec2(p), vec4(clamp(colour, 0.0, 1.0), 1.0));
}
