// Stages 13 and 14 of the effects kernel: the logical image of the console layers and the 2D
// filter (EDGE, XBRZ in image_xbrz.glsl, SHARP BILINEAR, CRT and SCALEFX) composed over the frame.
// Included by image_stages.glsl.
//
// CPU reference: render/filters/two_d_filter.cpp (apply_two_d_filter) and row_scalers.cpp.

bool image_filter_tag(uint tag) {
  return tag == 1u || tag == 2u || tag == 4u;
}

// Stage 13: the logical image of the console layers.
void image_filter_source(ivec2 l) {
  if (l.x >= logical_width() || l.y >= logical_height()) return;
  if (overlayFilter != 0u) {
    imageStore(filterOutput, l, texelFetch(inputImage, l, 0));
    return;
  }
  const int s = int(scale);
  for (int j = 0; j < s; ++j)
    for (int i = 0; i < s; ++i)
      if (!image_filter_tag(layer_tag(l * s + ivec2(i, j)))) {
        imageStore(filterOutput, l, vec4(0.0));
        return;
      }
  imageStore(filterOutput, l, vec4(vec3(read_colour(l * s).rgb) / 255.0, 1.0));
}

uint image_filter_factor() {
  if (filterMode == 5u) return 3u;
  if (filterMode == 2u) return clamp(scale, 2u, 6u);
  return max(scale, 2u);
}

uvec4 image_source_texel(ivec2 q) {
  q = clamp(q, ivec2(0), ivec2(logical_width() - 1, logical_height() - 1));
  return read_texture_colour(filterSource, q);
}

// EDGE: the corner code of filter pixel (sx, sy) picks a neighbour along a clean diagonal.
uvec4 image_edge_pixel(ivec2 fp, int f) {
  const ivec2 src = fp / f;
  const ivec2 sub = fp - src * f;
  const uvec4 centre = image_source_texel(src);
  const uvec4 up = image_source_texel(src + ivec2(0, -1));
  const uvec4 right = image_source_texel(src + ivec2(1, 0));
  const uvec4 down = image_source_texel(src + ivec2(0, 1));
  const uvec4 left = image_source_texel(src + ivec2(-1, 0));
  const int half_f = f / 2;
  uvec4 result = centre;
  if (sub.x + sub.y < half_f) {
    if (left == up && left != down && up != right) result = up;
  } else if ((f - 1 - sub.x) + sub.y < half_f) {
    if (up == right && up != left && right != down) result = right;
  } else if (sub.x + (f - 1 - sub.y) < half_f) {
    if (down == left && down != right && left != up) result = left;
  } else if ((f - 1 - sub.x) + (f - 1 - sub.y) < half_f) {
    if (right == down && right != left && down != up) result = down;
  }
  if (result.a == 0u && centre.a != 0u) result = centre;
  return result;
}

// SHARP BILINEAR and CRT: one axis's two source positions and sharpened fraction.
void image_soft_tap(int t, int size, int f, out int near_index, out int far_index,
                    out float fraction) {
  const float s = (float(t) + 0.5) / float(f) - 0.5;
  const float s0 = floor(s);
  fraction = clamp((s - s0 - 0.5) * 1.5 + 0.5, 0.0, 1.0);
  near_index = int(clamp(s0, 0.0, float(size - 1)));
  far_index = int(clamp(s0 + 1.0, 0.0, float(size - 1)));
}

uvec4 image_soft_pixel(ivec2 fp, int f, bool crt) {
  int x0, x1, y0, y1;
  float fx, fy;
  image_soft_tap(fp.x, logical_width(), f, x0, x1, fx);
  image_soft_tap(fp.y, logical_height(), f, y0, y1, fy);
  const ivec2 at[4] = ivec2[4](ivec2(x0, y0), ivec2(x1, y0), ivec2(x0, y1), ivec2(x1, y1));
  const float weights[4] =
      float[4]((1.0 - fx) * (1.0 - fy), fx * (1.0 - fy), (1.0 - fx) * fy, fx * fy);
  float total = 0.0;
  vec3 sum = vec3(0.0);
  for (int k = 0; k < 4; ++k) {
    const uvec4 s = image_source_texel(at[k]);
    const float w = weights[k] * float(s.a);
    total += w;
    sum += vec3(s.rgb) * w;
  }
  if (total <= 0.5) return uvec4(0u);
  vec3 c = sum / total;
  if (crt) {
    const float scanline = (fp.y % f) < (f + 1) / 2 ? 1.0 : 0.76;
    c = (c + max(c - 128.0, 0.0) * 0.08) * scanline;
  }
  return uvec4(uvec3(clamp(c + 0.5, 0.0, 255.0)), uint(total + 0.5));
}

#include "image_xbrz.glsl"

uvec4 image_filter_pixel(ivec2 fp, int f) {
  if (filterMode == 5u) {
    const ivec2 size = ivec2(logical_width(), logical_height()) * 3;
    const vec4 v = scalefxPixels[uint(fp.y) * uint(size.x) + uint(fp.x)];
    return uvec4(round(clamp(v, 0.0, 1.0) * 255.0));
  }
  if (filterMode == 3u || filterMode == 4u) return image_soft_pixel(fp, f, filterMode == 4u);
  if (filterMode == 2u) return image_xbrz_pixel(fp, f);
  return image_edge_pixel(fp, f);
}

uvec4 image_filtered(ivec2 p) {
  const int f = int(image_filter_factor());
  const int s = int(scale);
  // One filter pixel at other scales; at scale 1 the f x f of the source pixel, averaged. A single
  // call of the filter keeps the kernel small enough to compile quickly.
  const int taps = s == 1 ? f : 1;
  uint total = 0u;
  uvec3 sum = uvec3(0u);
  uvec4 single = uvec4(0u);
  for (int j = 0; j < taps; ++j) {
    for (int i = 0; i < taps; ++i) {
      ivec2 fp = s == 1 ? p * f + ivec2(i, j) : p * f / s;
      if (s != 1 && filterMode == 5u)
        fp = min(p * 3 / s, ivec2(logical_width(), logical_height()) * 3 - 1);
      single = image_filter_pixel(fp, f);
      total += single.a;
      sum += single.rgb * single.a;
    }
  }
  if (s != 1) return single;
  if (total == 0u) return uvec4(0u);
  uvec3 c = (sum + total / 2u) / total;
  if (filterMode == 4u && (p.y & 1) == 1) c = c * 88u / 100u;
  return uvec4(c, total / uint(f * f));
}

uvec4 image_two_d_filter(ivec2 p, uvec4 c) {
  if (overlayFilter == 0u && !image_filter_tag(layer_tag(p))) return c;
  const uvec4 v = image_filtered(p);
  if (overlayFilter != 0u) return v;
  if (v.a == 0u) return c;
  if (highlightFilter != 0u) return uvec4(255u, 0u, 255u, c.a);
  return uvec4((v.rgb * v.a + c.rgb * (255u - v.a) + 127u) / 255u, c.a);
}
