// The image stages of the effects kernel: tone (1), chromatic aberration (2), model smoothing (3),
// anti-aliasing (5), model lighting (6), bloom (7 to 12), the 2D filter (13, 14) and the layer
// splits (16, 17).
//
// CPU references: render/glow/hdr_look.cpp (apply_hdr_effect), render/glow/
// chromatic_aberration.cpp, render/post/model_smoothing.cpp (smooth_models), app/window/
// cpu_anti_aliasing.cpp (apply_fxaa), app/window/enhanced_lighting.cpp, render/glow/bloom.cpp
// (BloomPass, split_bloom_layer), render/filters/two_d_filter.cpp and app/window/
// presentation_stages.cpp (build_model_layer).

// `count` as the compiler cannot foresee it (stage numbers are below 256): loops bounded by it stay
// loops instead of being unrolled, which keeps the kernel quick to compile on software devices.
int image_loop_count(int count) {
  return count + int(stage >> 8u);
}

// ---- Surface samples (also read by the scene stages).

// The pixel's surface sample (normal x, y, z, depth), or a depth of 0 without one.
vec4 image_surface_sample(ivec2 p) {
  const ivec2 w = p - ivec2(surfaceX, surfaceY);
  if (w.x < 0 || w.y < 0 || w.x >= int(surfaceWidth) || w.y >= int(surfaceHeight)) return vec4(0.0);
  const uint i = uint(w.y) * surfaceWidth + uint(w.x);
  const uint pixel = uint(p.y) * width + uint(p.x);
  if (reserved == 1u) {
    const uint word = layerTags[pixel];
    if ((word & (1u << 24u)) == 0u || ((word >> 16u) & 0xFFu) != (word & 0xFFu)) return vec4(0.0);
    const uint base = i * 4u;
    return vec4(uintBitsToFloat(surfaces[base]), uintBitsToFloat(surfaces[base + 1u]),
                uintBitsToFloat(surfaces[base + 2u]), uintBitsToFloat(surfaces[base + 3u]));
  }
  const uint base = i * 5u;
  const uint tail = surfaces[base + 4u];
  if (((tail >> 8u) & 0xFFu) == 0u || (tail & 0xFFu) != palette_index(p)) return vec4(0.0);
  return vec4(uintBitsToFloat(surfaces[base]), uintBitsToFloat(surfaces[base + 1u]),
              uintBitsToFloat(surfaces[base + 2u]), uintBitsToFloat(surfaces[base + 3u]));
}
bool image_has_surface(vec4 sample_value) {
  return sample_value.w > 0.0;
}

// ---- Stage 1: the tone curve.

uvec4 image_tone(ivec2 p, uvec4 c) {
  if (layer_tag(p) == kTagHud || hdr < 1u || hdr > 3u) return c;
  const float k = hdr == 1u ? 1.15 : (hdr == 2u ? 1.35 : 1.65);
  const float t = 0.2 * float(hdr);
  const vec3 x = vec3(c.rgb) / 255.0;
  const vec3 y = x * k / (1.0 + x * (k - 1.0));
  const vec3 v = (y * (1.0 - t) + y * y * (3.0 - 2.0 * y) * t) * 255.0;
  return uvec4(uvec3(clamp(round(v), 0.0, 255.0)), c.a);
}

// ---- Stage 2: chromatic aberration.

// One channel sampled bilinearly at `q`, taps outside the models giving `own`.
float image_aberration_tap(vec2 q, uint channel, float own) {
  const vec2 limit = vec2(float(width) - 1.0, float(height) - 1.0);
  q = clamp(q, vec2(0.0), limit);
  const ivec2 i0 = ivec2(floor(q));
  const vec2 t = q - vec2(i0);
  const ivec2 i1 = min(i0 + 1, ivec2(int(width) - 1, int(height) - 1));
  float taps[4];
  const ivec2 at[4] = ivec2[4](i0, ivec2(i1.x, i0.y), ivec2(i0.x, i1.y), i1);
  for (int k = 0; k < 4; ++k)
    taps[k] = model_tag(layer_tag(at[k])) ? float(read_colour(at[k])[channel]) : own;
  return mix(mix(taps[0], taps[1], t.x), mix(taps[2], taps[3], t.x), t.y);
}

uvec4 image_chromatic(ivec2 p, uvec4 c) {
  if (!model_tag(layer_tag(p)) || chromatic < 1u || chromatic > 3u) return c;
  const float a = chromatic == 1u ? 0.6 : (chromatic == 2u ? 1.2 : 2.4);
  const vec2 centre = vec2(p) + 0.5;
  const vec2 o = (centre * 2.0 / vec2(width, height) - 1.0) * a * float(scale);
  const float red = image_aberration_tap(vec2(p) + o, 0u, float(c.r));
  const float blue = image_aberration_tap(vec2(p) - o, 2u, float(c.b));
  return uvec4(uint(clamp(round(red), 0.0, 255.0)), c.g, uint(clamp(round(blue), 0.0, 255.0)),
               c.a);
}

// ---- Stage 3: model smoothing.

bool image_repair_step(ivec2 p, int d, uvec4 c, out uvec3 repaired) {
  repaired = uvec3(0u);
  if (p.x < d || p.y < d || p.x + d >= int(width) || p.y + d >= int(height)) return false;
  const ivec2 left = p - ivec2(d, 0), right = p + ivec2(d, 0);
  const ivec2 up = p - ivec2(0, d), down = p + ivec2(0, d);
  const ivec2 up_left = p - ivec2(d, d), down_right = p + ivec2(d, d);
  if (layer_tag(left) != 0u || layer_tag(right) != 0u || layer_tag(up) != 0u ||
      layer_tag(down) != 0u || layer_tag(up_left) != 0u || layer_tag(down_right) != 0u)
    return false;
  const uvec3 a = read_colour(left).rgb;
  if (c.rgb == a || a != read_colour(right).rgb || a != read_colour(up).rgb ||
      a != read_colour(down).rgb || c.rgb != read_colour(up_left).rgb ||
      c.rgb != read_colour(down_right).rgb)
    return false;
  repaired = (c.rgb + a + 1u) / 2u;
  return true;
}

uvec4 image_smoothing(ivec2 p, uvec4 c) {
  const uint tag = layer_tag(p);
  if (smoothing == 0u || !model_tag(tag)) return c;
  if ((smoothing & 4u) != 0u && scale > 1u && tag == 0u) {
    uvec3 repaired;
    if (image_repair_step(p, 1, c, repaired) || image_repair_step(p, int(scale), c, repaired))
      return uvec4(repaired, c.a);
  }
  const uint level = smoothing & 3u;
  if (level == 0u) return c;
  const int s = int(scale);
  const ivec2 offsets[4] = ivec2[4](ivec2(-s, 0), ivec2(s, 0), ivec2(0, -s), ivec2(0, s));
  uvec3 sum = uvec3(0u);
  uint n = 0u;
  for (int k = 0; k < 4; ++k) {
    const ivec2 q = clamp(p + offsets[k], ivec2(0), ivec2(int(width) - 1, int(height) - 1));
    if (!model_tag(layer_tag(q))) continue;
    sum += read_colour(q).rgb;
    ++n;
  }
  if (n == 0u) return c;
  const uvec3 average = (sum + n / 2u) / n;
  return uvec4((c.rgb * (4u - level) + average * level + 2u) / 4u, c.a);
}

// ---- Stage 5: anti-aliasing.

bool image_aa_tag(uint tag) {
  return tag == 0u || tag == 3u || tag == 5u;
}
int image_luma(uvec4 c) {
  return int((77u * c.r + 150u * c.g + 29u * c.b) / 256u);
}

uvec4 image_anti_aliasing(ivec2 p, uvec4 c) {
  if (!image_aa_tag(layer_tag(p))) return c;
  const uint family = aa / 4u, quality = aa % 4u;
  const int s = int(scale);
  if (family == 3u) {
    const ivec2 origin = (p / s) * s;
    uvec4 sum = uvec4(0u);
    uint n = 0u;
    for (int j = 0; j < s; ++j) {
      for (int i = 0; i < s; ++i) {
        const ivec2 q = origin + ivec2(i, j);
        if (!effects_inside(q) || !image_aa_tag(layer_tag(q))) continue;
        sum += read_colour(q);
        ++n;
      }
    }
    return n == 0u ? c : uvec4(sum.rgb / n, c.a);
  }
  if (p.x == 0 || p.y == 0 || p.x + 1 >= int(width) || p.y + 1 >= int(height)) return c;
  uvec4 side[4];
  const ivec2 offsets[4] = ivec2[4](ivec2(-1, 0), ivec2(1, 0), ivec2(0, -1), ivec2(0, 1));
  for (int k = 0; k < 4; ++k) {
    const ivec2 q = p + offsets[k];
    side[k] = image_aa_tag(layer_tag(q)) ? read_colour(q) : c;
  }
  const int lc = image_luma(c), ll = image_luma(side[0]), lr = image_luma(side[1]);
  const int lu = image_luma(side[2]), ld = image_luma(side[3]);
  const int high = max(lc, max(max(ll, lr), max(lu, ld)));
  const int low = min(lc, min(min(ll, lr), min(lu, ld)));
  int threshold = 12, divisor = 8;
  uint w = 2u;
  if (quality == 1u) {
    threshold = 20;
    divisor = 6;
    w = 6u;
  } else if (quality == 3u) {
    threshold = 6;
    divisor = 12;
    w = 1u;
  }
  if (high - low < max(threshold, high / divisor)) return c;
  if (family == 2u)
    return uvec4((c.rgb * w + side[0].rgb + side[1].rgb + side[2].rgb + side[3].rgb) / (w + 4u),
                 c.a);
  bool vertical;
  if (family == 1u)
    vertical = abs(lu + ld - 2 * lc) < abs(ll + lr - 2 * lc);
  else
    vertical = abs(ll - lr) >= abs(lu - ld);
  const uvec3 pair = vertical ? side[2].rgb + side[3].rgb : side[0].rgb + side[1].rgb;
  return uvec4((c.rgb * w + pair) / (w + 2u), c.a);
}

// ---- Stage 6: model lighting.

uvec4 image_lighting(ivec2 p, uvec4 c) {
  if (lighting == 0u) return c;
  if (p.x < minimumX || p.x >= maximumX || p.y < minimumY || p.y >= maximumY) return c;
  const vec4 sample_value = image_surface_sample(p);
  if (!image_has_surface(sample_value)) return c;
  vec3 n = sample_value.xyz;
  if (n.z > 0.0) n = -n;
  const float depth = sample_value.w;
  const float key = max(0.0, dot(n, vec3(-0.474, -0.632, -0.613)));
  const float fill = max(0.0, dot(n, vec3(0.422, 0.211, -0.881)));
  const float rim = 1.0 - clamp(-n.z, 0.0, 1.0);
  const float h = max(0.0, dot(n, vec3(-0.267, -0.356, -0.895)));
  const int s = int(scale);
  const ivec2 offsets[4] = ivec2[4](ivec2(-s, 0), ivec2(s, 0), ivec2(0, -s), ivec2(0, s));
  const float limit = depth - max(20.0, abs(depth) * 0.02);
  float k = 0.0;
  for (int i = 0; i < image_loop_count(4); ++i) {
    const ivec2 q = p + offsets[i];
    if (q.x < 0 || q.y < 0 || !effects_inside(q)) continue;
    const vec4 other = image_surface_sample(q);
    if (image_has_surface(other) && other.w < limit) k += 1.0;
  }
  const float light =
      clamp(0.62 + 0.58 * key + 0.16 * fill + 0.1 * rim * rim * key - 0.025 * k, 0.56, 1.3);
  const float m = float(max(c.r, max(c.g, c.b)));
  if (m == 0.0) return c;
  const float gain = light <= 1.0 ? light : 1.0 + (light - 1.0) * (1.0 - m / 255.0);
  const float h2 = h * h, h4 = h2 * h2;
  const vec3 colour = vec3(c.rgb);
  const vec3 lit = colour * gain +
                   (0.2 + 0.8 * colour / m) * (255.0 - m * gain) * 0.18 * (h4 * h4) * (m / 255.0);
  const float strength = lighting == 1u ? 0.35 : (lighting == 2u ? 0.65 : 1.0);
  return uvec4(uvec3(clamp(colour + (lit - colour) * strength + 0.5, 0.0, 255.0)), c.a);
}

// ---- Stages 7 to 12: bloom.

float image_bloom_strength(uint level) {
  return level == 1u ? 0.4 : (level == 2u ? 0.85 : (level >= 3u ? 1.5 : 0.0));
}

// Stage 7: the bright light of one bloom cell.
void image_bloom_gather(ivec2 cell) {
  const int block = 2 * int(scale);
  const float top = image_bloom_strength(max(bloomModel, bloomWorld));
  vec3 sum = vec3(0.0);
  for (int j = 0; j < block; ++j) {
    for (int i = 0; i < block; ++i) {
      const ivec2 q = cell * block + ivec2(i, j);
      if (!effects_inside(q)) continue;
      const uint tag = layer_tag(q);
      if (tag == kTagHud) continue;
      const uint level = model_tag(tag) ? bloomModel : bloomWorld;
      if (level == 0u) continue;
      const uvec4 c = read_colour(q);
      const float v = float(max(c.r, max(c.g, c.b))) / 255.0;
      const float qv = v * v;
      const float soft = clamp(qv - 0.25, 0.0, 0.3);
      const float weight = max(qv - 0.4, soft * soft * 1.6666666) / max(qv, 0.001);
      const vec3 linear = vec3(c.rgb) / 255.0;
      sum += linear * linear * weight * image_bloom_strength(level) / top /
             float(block * block);
    }
  }
  imageStore(bloomOutput, cell, vec4(sum, 1.0));
}

// Stages 8 to 11: box blurs along rows or columns, the edge cells repeated.
void image_bloom_blur(ivec2 cell, bool horizontal, int radius) {
  const ivec2 last = ivec2(int(bloomWidth) - 1, int(bloomHeight) - 1);
  const ivec2 step = horizontal ? ivec2(1, 0) : ivec2(0, 1);
  vec3 sum = vec3(0.0);
  for (int k = -radius; k <= radius; ++k)
    sum += texelFetch(bloomInput, clamp(cell + step * k, ivec2(0), last), 0).rgb;
  imageStore(bloomOutput, cell, vec4(sum / float(2 * radius + 1), 1.0));
}

vec3 image_bloom_bilinear(texture2D grid, vec2 q) {
  const ivec2 last = ivec2(int(bloomWidth) - 1, int(bloomHeight) - 1);
  q = clamp(q, vec2(0.0), vec2(last));
  const ivec2 i0 = ivec2(floor(q));
  const ivec2 i1 = min(i0 + 1, last);
  const vec2 t = q - vec2(i0);
  const vec3 top =
      mix(texelFetch(grid, i0, 0).rgb, texelFetch(grid, ivec2(i1.x, i0.y), 0).rgb, t.x);
  const vec3 bottom =
      mix(texelFetch(grid, ivec2(i0.x, i1.y), 0).rgb, texelFetch(grid, i1, 0).rgb, t.x);
  return mix(top, bottom, t.y);
}

// Stage 12: the glow added in linear light. The narrow blur (`bloomInput`) weighs 0.6 and the
// wide one (`bloomCore`) 0.8, as on the CPU road.
uvec4 image_bloom_composite(ivec2 p, uvec4 c) {
  if (layer_tag(p) == kTagHud) return c;
  const vec2 q = (vec2(p) + 0.5) / float(2u * scale) - 0.5;
  const vec3 glow =
      0.6 * image_bloom_bilinear(bloomInput, q) + 0.8 * image_bloom_bilinear(bloomCore, q);
  const vec3 linear = vec3(c.rgb) / 255.0;
  const float strength = image_bloom_strength(max(bloomModel, bloomWorld));
  const vec3 v = sqrt(clamp(linear * linear + glow * strength, 0.0, 1.0)) * 255.0;
  return uvec4(uvec3(round(v)), c.a);
}

// ---- Stages 13 and 14: the 2D filter.

#include "image_two_d_filter.glsl"

// ---- Stages 16 and 17: the layer splits.

uvec4 image_bloom_split(ivec2 p, uvec4 c) {
  const uvec4 glow = read_texture_colour(splitGlow, p);
  bool bloom_only = c.rgb == glow.rgb;
  if (bloom_only && pad0 != 0) {
    const ivec2 l = p / int(scale);
    bloom_only = l.x < int(surfaceWidth) && l.y < int(surfaceHeight) &&
                 setup_byte(uint(l.y) * surfaceWidth + uint(l.x)) == 0u;
  }
  if (!bloom_only) {
    imageStore(splitOutput, p, vec4(0.0));
    return c;
  }
  const uvec4 base = read_texture_colour(splitBase, p);
  const uvec3 light = uvec3(max(ivec3(glow.rgb) - ivec3(base.rgb), ivec3(0)));
  imageStore(splitOutput, p, vec4(vec3(light) / 255.0, 1.0));
  return uvec4(base.rgb, c.a);
}

uvec4 image_model_split(ivec2 p, uvec4 c) {
  if (!image_has_surface(image_surface_sample(p))) {
    imageStore(splitOutput, p, vec4(0.0));
    return c;
  }
  imageStore(splitOutput, p, vec4(vec3(c.rgb) / 255.0, 1.0));
  const ivec2 offsets[8] = ivec2[8](ivec2(-1, 0), ivec2(1, 0), ivec2(0, -1), ivec2(0, 1),
                                    ivec2(-1, -1), ivec2(1, -1), ivec2(-1, 1), ivec2(1, 1));
  // The first neighbour in this order that is no model pixel, as the CPU model layer takes.
  for (int k = 0; k < image_loop_count(8); ++k) {
    const ivec2 q = p + offsets[k];
    if (q.x < 0 || q.y < 0 || !effects_inside(q)) continue;
    if (image_has_surface(image_surface_sample(q))) continue;
    return uvec4(read_colour(q).rgb, c.a);
  }
  return c;
}

bool run_image_stage() {
  if (stage < 1u || stage > 17u || stage == 4u || stage == 15u) return false;
  const ivec2 p = effects_pixel();
  if (stage >= 7u && stage <= 11u) {
    if (p.x >= int(bloomWidth) || p.y >= int(bloomHeight)) return true;
    if (stage == 7u)
      image_bloom_gather(p);
    else
      image_bloom_blur(p, stage == 8u || stage == 10u, stage <= 9u ? 1 : 4);
    return true;
  }
  if (stage == 13u) {
    image_filter_source(p);
    return true;
  }
  if (!effects_inside(p)) return true;
  uvec4 c = read_colour(p);
  switch (stage) {
    case 1u: c = image_tone(p, c); break;
    case 2u: c = image_chromatic(p, c); break;
    case 3u: c = image_smoothing(p, c); break;
    case 5u: c = image_anti_aliasing(p, c); break;
    case 6u: c = image_lighting(p, c); break;
    case 12u: c = image_bloom_composite(p, c); break;
    case 14u: c = image_two_d_filter(p, c); break;
    case 16u: c = image_bloom_split(p, c); break;
    case 17u: c = image_model_split(p, c); break;
  }
  write_colour(p, c);
  return true;
}
