/*
 * Upscales a float picture in two steps, EASU then RCAS, and converts pictures between bytes, half
 * floats and floats for comparison. For each output pixel EASU reads twelve source texels, finds
 * the local edge from their lumas and weights the texels with a kernel shaped by that edge; RCAS
 * then sharpens with a cross of five texels. Both steps store through the same clamp and half
 * rounding, so RCAS reads what a half-float texture would hold. `linear_source` must be the same
 * in both calls: EASU encodes to sRGB and only RCAS decodes again.
 */
#include "tests/render/gpu/effects/fsr1_reference.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "tests/render/gpu/effects/temporal_aa_reference.h"

namespace zorvane::render::test {

namespace {

using Texel = std::array<float, 4>;
using Colour = std::array<float, 3>;

// Subtracting the bits negates the exponent, which gives a rough reciprocal: 1 becomes about
// 0.939. For 0 the result is huge but finite, so a flat axis in easu_axis yields 0 and not NaN.
float rcp_low(float a) {
  return std::bit_cast<float>(0x7EF07EBBu - std::bit_cast<uint32_t>(a));
}

// Halving the bits halves the exponent, so the difference approximates 1 / sqrt(a): 1 becomes
// about 0.955.
float rsqrt_low(float a) {
  return std::bit_cast<float>(0x5F347D74u - (std::bit_cast<uint32_t>(a) >> 1));
}

// One Newton step refines the bit estimate. For a = 1 the estimate 0.944 becomes 0.997, not 1, so
// even a lobe of 0 darkens a texel slightly in rcas_pixel.
float rcp_medium(float a) {
  const float b = std::bit_cast<float>(2129764351u - std::bit_cast<uint32_t>(a));
  return b * (-b * a + 2.0f);
}

// The larger of two values, a NaN giving way to the other.
float max_number(float a, float b) {
  if (std::isnan(a)) return b;
  if (std::isnan(b)) return a;
  return std::max(a, b);
}

float srgb8_of_linear(float x) {
  const float v = x < 0.0031308f ? 12.92f * x : 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
  return std::nearbyint(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f;
}

float linear_of_srgb(float x) {
  const float v = std::clamp(x, 0.0f, 1.0f);
  return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

Texel stored_texel(const Colour& colour) {
  Texel out{};
  for (size_t c = 0; c < 3; ++c) out[c] = half_rounded(std::clamp(colour[c], 0.0f, 1.0f));
  out[3] = 1.0f;
  return out;
}

// Sums over the four quadrants, whose weights add up to 1. Both axes add to `len`, so it reaches
// at most 2 and easu_pixel halves it.
struct EasuDirection {
  float dir_x = 0;
  float dir_y = 0;
  float len = 0;
};

// One axis of a bilinear quadrant's edge: the direction from `before` to `after` across
// `centre`, and a length that is 0 where the gradient reverses at the centre.
void easu_axis(float& dir, float& len, float w, float before, float centre, float after) {
  const float rising = after - centre;
  const float falling = centre - before;
  // For 0, 0.5, 1 the ratio is about 1.88 and clamps to 1, a full edge; for 0, 1, 0 the outer
  // values cancel and it is 0.
  float axis_len = rcp_low(std::max(std::fabs(rising), std::fabs(falling)));
  const float axis_dir = after - before;
  dir += axis_dir * w;
  axis_len = std::clamp(std::fabs(axis_dir) * axis_len, 0.0f, 1.0f);
  axis_len *= axis_len;
  len += axis_len * w;
}

// One quadrant: a above, b left, c centre, d right, e below.
void easu_set(EasuDirection& out, float w, float a, float b, float c, float d, float e) {
  easu_axis(out.dir_x, out.len, w, b, c, d);
  easu_axis(out.dir_y, out.len, w, a, c, e);
}

struct EasuKernel {
  float dir_x = 0;
  float dir_y = 0;
  float len2_x = 0;
  float len2_y = 0;
  float lob = 0;
  float clip = 0;
};

void easu_tap(Colour& colour, float& total, float off_x, float off_y, const EasuKernel& kernel,
              const Texel& c) {
  float vx = off_x * kernel.dir_x + off_y * kernel.dir_y;
  float vy = off_x * -kernel.dir_y + off_y * kernel.dir_x;
  vx *= kernel.len2_x;
  vy *= kernel.len2_y;
  float d2 = vx * vx + vy * vy;
  // The window `wa` reaches zero at d2 = 1 / lob and would rise again beyond it, so the distance
  // is capped near there. A tap at distance 0 weighs 1; between d2 = 1 and 4 `wb` is negative,
  // which sharpens.
  d2 = std::min(d2, kernel.clip);
  float wb = 2.0f / 5.0f * d2 - 1.0f;
  float wa = kernel.lob * d2 - 1.0f;
  wb *= wb;
  wa *= wa;
  wb = 25.0f / 16.0f * wb - (25.0f / 16.0f - 1.0f);
  const float w = wb * wa;
  for (size_t k = 0; k < 3; ++k) colour[k] += c[k] * w;
  total += w;
}

float luma_twice(const Texel& t) {
  return t[2] * 0.5f + (t[0] * 0.5f + t[1]);
}

Colour easu_pixel(const FloatImage& source, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                  bool linear_source) {
  // Pixel centres map to pixel centres. From 2 to 4 texels the scale is 0.5 and the offset -0.25,
  // so x = 0 lands at -0.25: base texel -1, fraction 0.75, and the tap clamps to the edge.
  const float scale_x = float(source.width) / float(width);
  const float scale_y = float(source.height) / float(height);
  const float offset_x = 0.5f * scale_x - 0.5f;
  const float offset_y = 0.5f * scale_y - 0.5f;
  float pp_x = float(x) * scale_x + offset_x;
  float pp_y = float(y) * scale_y + offset_y;
  const float fp_x = std::floor(pp_x);
  const float fp_y = std::floor(pp_y);
  pp_x -= fp_x;
  pp_y -= fp_y;
  const auto tap = [&](int dx, int dy) {
    const int tx = std::clamp(int(fp_x) + dx, 0, int(source.width) - 1);
    const int ty = std::clamp(int(fp_y) + dy, 0, int(source.height) - 1);
    Texel t = source.texels[size_t(ty) * source.width + size_t(tx)];
    if (linear_source) {
      for (float& v : t) v = srgb8_of_linear(v);
    }
    return t;
  };
  //     b c
  //   e f g h
  //   i j k l
  //     n o
  const Texel b = tap(0, -1), c = tap(1, -1);
  const Texel e = tap(-1, 0), f = tap(0, 0), g = tap(1, 0), h = tap(2, 0);
  const Texel i = tap(-1, 1), j = tap(0, 1), k = tap(1, 1), l = tap(2, 1);
  const Texel n = tap(0, 2), o = tap(1, 2);

  EasuDirection direction;
  const float w_s = (1.0f - pp_x) * (1.0f - pp_y);
  const float w_t = pp_x * (1.0f - pp_y);
  const float w_u = (1.0f - pp_x) * pp_y;
  const float w_v = pp_x * pp_y;
  easu_set(direction, w_s, luma_twice(b), luma_twice(e), luma_twice(f), luma_twice(g),
           luma_twice(j));
  easu_set(direction, w_t, luma_twice(c), luma_twice(f), luma_twice(g), luma_twice(h),
           luma_twice(k));
  easu_set(direction, w_u, luma_twice(f), luma_twice(i), luma_twice(j), luma_twice(k),
           luma_twice(n));
  easu_set(direction, w_v, luma_twice(g), luma_twice(j), luma_twice(k), luma_twice(l),
           luma_twice(o));

  float dir_x = direction.dir_x;
  float dir_y = direction.dir_y;
  const float dir2_x = dir_x * dir_x;
  const float dir2_y = dir_y * dir_y;
  float dir_r = dir2_x + dir2_y;
  // Without a usable gradient the direction falls back to the x axis. A direction of (0, 0) would
  // put every tap at distance 0 and average all twelve equally.
  const bool zero = dir_r < 1.0f / 32768.0f;
  dir_r = zero ? 1.0f : rsqrt_low(dir_r);
  dir_x = zero ? 1.0f : dir_x;
  dir_x *= dir_r;
  dir_y *= dir_r;
  float len = direction.len * 0.5f;
  len *= len;
  const float stretch =
      (dir_x * dir_x + dir_y * dir_y) * rcp_low(std::max(std::fabs(dir_x), std::fabs(dir_y)));
  EasuKernel kernel;
  kernel.dir_x = dir_x;
  kernel.dir_y = dir_y;
  // The direction runs along the gradient, so x is across the edge and y along it. At len = 1 the
  // y offsets count half, which lengthens the kernel along the edge, and `lob` falls from 0.5 to
  // 0.21, which widens the window.
  kernel.len2_x = 1.0f + (stretch - 1.0f) * len;
  kernel.len2_y = 1.0f + -0.5f * len;
  kernel.lob = 0.5f + ((1.0f / 4.0f - 0.04f) - 0.5f) * len;
  kernel.clip = rcp_low(kernel.lob);

  // The negative weights can overshoot, so the result is held within the range of the four texels
  // around the sample point.
  Colour low{}, high{};
  for (size_t ch = 0; ch < 3; ++ch) {
    low[ch] = std::min(std::min(std::min(f[ch], g[ch]), j[ch]), k[ch]);
    high[ch] = std::max(std::max(std::max(f[ch], g[ch]), j[ch]), k[ch]);
  }
  Colour colour{};
  float total = 0.0f;
  // The offsets are relative to f. Float sums depend on their order, so reordering the taps can
  // change the last bits.
  easu_tap(colour, total, 0.0f - pp_x, -1.0f - pp_y, kernel, b);
  easu_tap(colour, total, 1.0f - pp_x, -1.0f - pp_y, kernel, c);
  easu_tap(colour, total, -1.0f - pp_x, 1.0f - pp_y, kernel, i);
  easu_tap(colour, total, 0.0f - pp_x, 1.0f - pp_y, kernel, j);
  easu_tap(colour, total, 0.0f - pp_x, 0.0f - pp_y, kernel, f);
  easu_tap(colour, total, -1.0f - pp_x, 0.0f - pp_y, kernel, e);
  easu_tap(colour, total, 1.0f - pp_x, 1.0f - pp_y, kernel, k);
  easu_tap(colour, total, 2.0f - pp_x, 1.0f - pp_y, kernel, l);
  easu_tap(colour, total, 2.0f - pp_x, 0.0f - pp_y, kernel, h);
  easu_tap(colour, total, 1.0f - pp_x, 0.0f - pp_y, kernel, g);
  easu_tap(colour, total, 1.0f - pp_x, 2.0f - pp_y, kernel, o);
  easu_tap(colour, total, 0.0f - pp_x, 2.0f - pp_y, kernel, n);
  const float reciprocal = 1.0f / total;
  Colour out{};
  for (size_t ch = 0; ch < 3; ++ch)
    out[ch] = std::min(high[ch], std::max(low[ch], colour[ch] * reciprocal));
  return out;
}

Colour rcas_pixel(const FloatImage& easu, int x, int y, float sharpness, bool linear_source) {
  const auto texel = [&](int dx, int dy) {
    const int tx = std::clamp(x + dx, 0, int(easu.width) - 1);
    const int ty = std::clamp(y + dy, 0, int(easu.height) - 1);
    return easu.texels[size_t(ty) * easu.width + size_t(tx)];
  };
  //    b
  //  d e f
  //    h
  const Texel b = texel(0, -1), d = texel(-1, 0), e = texel(0, 0), f = texel(1, 0), h = texel(0, 1);
  std::array<float, 3> lobes{};
  for (size_t c = 0; c < 3; ++c) {
    const float ring_low = std::min(std::min(std::min(b[c], d[c]), f[c]), h[c]);
    const float ring_high = std::max(std::max(std::max(b[c], d[c]), f[c]), h[c]);
    // Each bound is the most negative lobe that keeps the channel within 0..1. With a ring of 0.25
    // and a centre of 0.5 they are -0.25 and -0.167; the one nearer zero wins and brings the
    // centre to about 1.
    const float hit_min = std::min(ring_low, e[c]) * (1.0f / (4.0f * ring_high));
    const float hit_max = (1.0f - std::max(ring_high, e[c])) * (1.0f / (4.0f * ring_low - 4.0f));
    // A black ring makes the first bound 0 times infinity, a white ring the second, and max_number
    // drops that NaN.
    lobes[c] = max_number(-hit_min, hit_max);
  }
  // A lobe of at least -0.1875 keeps the divisor 4 * lobe + 1 at 0.25 or more. The channels share
  // the weakest lobe, and each whole step of `sharpness` halves it, so 0 sharpens most.
  const float limit = 0.25f - 1.0f / 16.0f;
  const float lobe =
      std::max(-limit, std::min(std::max(std::max(lobes[0], lobes[1]), lobes[2]), 0.0f)) *
      std::exp2(-std::clamp(sharpness, 0.0f, 2.0f));
  const float rcp_l = rcp_medium(4.0f * lobe + 1.0f);
  Colour out{};
  for (size_t c = 0; c < 3; ++c) {
    out[c] = (lobe * (b[c] + d[c] + f[c] + h[c]) + e[c]) * rcp_l;
    if (linear_source) out[c] = linear_of_srgb(out[c]);
  }
  return out;
}

}  // namespace

float half_rounded(float value) {
  return static_cast<float>(static_cast<_Float16>(value));
}

FloatImage float_image(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
  FloatImage image{width, height, std::vector<Texel>(size_t(width) * height)};
  for (size_t i = 0; i < image.texels.size(); ++i) {
    for (size_t c = 0; c < 4; ++c) image.texels[i][c] = unorm8_value(rgba[4 * i + c]);
  }
  return image;
}

FloatImage easu_reference(const FloatImage& source, uint32_t width, uint32_t height,
                          bool linear_source) {
  FloatImage out{width, height, std::vector<Texel>(size_t(width) * height)};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      out.texels[size_t(y) * width + x] =
          stored_texel(easu_pixel(source, x, y, width, height, linear_source));
    }
  }
  return out;
}

FloatImage rcas_reference(const FloatImage& easu, float sharpness, bool linear_source) {
  // A separate image is needed because later pixels still read their unsharpened neighbours.
  FloatImage out{easu.width, easu.height, std::vector<Texel>(easu.texels.size())};
  for (uint32_t y = 0; y < easu.height; ++y) {
    for (uint32_t x = 0; x < easu.width; ++x) {
      out.texels[size_t(y) * easu.width + x] =
          stored_texel(rcas_pixel(easu, int(x), int(y), sharpness, linear_source));
    }
  }
  return out;
}

FloatImage half_image(uint32_t width, uint32_t height, const std::vector<uint8_t>& bytes) {
  FloatImage image{width, height, std::vector<Texel>(size_t(width) * height)};
  // Stops at the last complete texel; texels without bytes stay zero.
  for (size_t i = 0; i < image.texels.size() && 8 * i + 8 <= bytes.size(); ++i) {
    for (size_t c = 0; c < 4; ++c) {
      _Float16 half;
      std::memcpy(&half, bytes.data() + 8 * i + 2 * c, 2);
      image.texels[i][c] = static_cast<float>(half);
    }
  }
  return image;
}

std::vector<uint8_t> unorm8_picture(const FloatImage& image) {
  std::vector<uint8_t> out(4 * image.texels.size());
  for (size_t i = 0; i < image.texels.size(); ++i) {
    for (size_t c = 0; c < 4; ++c) out[4 * i + c] = unorm8_channel(image.texels[i][c]);
  }
  return out;
}

}  // namespace zorvane::render::test
