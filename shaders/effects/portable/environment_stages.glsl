// The environment stages of the effects kernel: shadows (15), reflections from the resident
// reflection image (30), the environment pass (31), the environment's surface reflection (41) and
// the resident volumetric fog (40).
//
// CPU references: render/environment/environment_pass.cpp (apply_environment: the layer scroll,
// the ground gradient, the surface and sky colours of environment_colour.cpp, the lava field of
// render/surfaces/lava_surface.cpp, the enhanced backdrop of environment_backdrop.cpp in
// environment_backdrop.glsl, the mirror of stage 41) and app/window/shadow_mask_stage.cpp
// (apply_shadow_mask). The reflection stage and the fog have no CPU twin:
// tests/render/gpu/effects/chain holds their references.

const float kEnvInvSqrt3 = 0.57735;

// ---- Shared pieces.

float env_unit(float v) {
  return clamp(v, 0.0, 1.0);
}
float env_smooth(float t) {
  precise const float r = t * t * (3.0 - 2.0 * t);
  return r;
}
// std::lerp, channel by channel: exact at both ends and monotonic. Written with selections
// instead of branches, which keeps the kernel quick to compile.
vec3 env_lerp3(vec3 a, vec3 b, float t) {
  const vec3 zero = vec3(0.0);
  const uvec3 opposite = (uvec3(lessThanEqual(a, zero)) & uvec3(greaterThanEqual(b, zero))) |
                         (uvec3(greaterThanEqual(a, zero)) & uvec3(lessThanEqual(b, zero)));
  precise const vec3 across = t * b + (1.0 - t) * a;
  precise const vec3 x = a + t * (b - a);
  // (t > 1) == (b > a): b < x ? x : b, otherwise b > x ? x : b.
  const bvec3 same = equal(uvec3(greaterThan(b, a)), uvec3(t > 1.0 ? 1u : 0u));
  vec3 r = mix(mix(b, x, greaterThan(b, x)), mix(b, x, lessThan(b, x)), same);
  r = mix(r, b, bvec3(t == 1.0));
  return mix(r, across, notEqual(opposite, uvec3(0u)));
}
float env_lerp(float a, float b, float t) {
  return env_lerp3(vec3(a), vec3(b), t).x;
}

// Rounded to nearest and held to the byte range (NaN gives 0), as the CPU pass writes bytes.
uint env_round(float v) {
  return v > 0.0 ? uint(min(v, 255.0) + 0.5) : 0u;
}
uvec3 env_round3(vec3 v) {
  return uvec3(env_round(v.r), env_round(v.g), env_round(v.b));
}
float env_luminance(vec3 c) {
  return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b;
}
uint env_class_of_index(uint index) {
  return environmentClasses[index >> 2u][index & 3u];
}
// The logical position: x from the picture's centre, y from the top.
vec2 env_logical(ivec2 p) {
  const float s = float(scale);
  return vec2((float(p.x) + 0.5) / s - float(width) / s * 0.5, (float(p.y) + 0.5) / s);
}
float env_horizon(float x) {
  return environmentMotion.x + environmentPlane.x * x;
}

// The four pixels around a position clamped into the frame, with their bilinear weights, in the
// order (x0, y0) (x1, y0) (x0, y1) (x1, y1).
struct EnvTaps {
  ivec2 at[4];
  float weight[4];
};
EnvTaps env_taps(vec2 position) {
  const vec2 limit = vec2(float(width - 1u), float(height - 1u));
  const vec2 clamped = clamp(position, vec2(0.0), limit);
  const ivec2 near = ivec2(clamped);
  const ivec2 far = min(near + 1, ivec2(limit));
  const vec2 f = clamped - vec2(near);
  EnvTaps taps;
  taps.at = ivec2[4](near, ivec2(far.x, near.y), ivec2(near.x, far.y), far);
  taps.weight =
      float[4]((1.0 - f.x) * (1.0 - f.y), f.x * (1.0 - f.y), (1.0 - f.x) * f.y, f.x * f.y);
  return taps;
}

float env_lattice(uint i, uint k) {
  uint v = (i * 0x5F356495u) ^ (k * 0xE336BEB9u);
  v ^= v >> 16u;
  v *= 0x85EBCA77u;
  v ^= v >> 13u;
  return float(v & 0xFFFFu) / 65535.0;
}
float env_value_noise(float x, float y) {
  const float fx = x - floor(x), fy = y - floor(y);
  const uint i = uint(int(floor(x))), k = uint(int(floor(y)));
  const float sx = env_smooth(fx), sy = env_smooth(fy);
  const float upper = env_lerp(env_lattice(i, k), env_lattice(i + 1u, k), sx);
  const float lower = env_lerp(env_lattice(i, k + 1u), env_lattice(i + 1u, k + 1u), sx);
  return env_lerp(upper, lower, sy);
}

// ---- The lava field.

struct EnvLava {
  vec2 slope;
  float heat;
  float crust;
  float bubble;
};

float env_lava_mixed(uint n) {
  n ^= n >> 16u;
  n *= 2246822519u;
  n ^= n >> 13u;
  return float(n & 0xFFFFu) / 65535.0;
}
float env_lava_hash(uint i, uint j) {
  return env_lava_mixed((i * 1597334677u) ^ (j * 3812015801u));
}
float env_lava_fade(float k, float footprint) {
  const float x = k * footprint;
  const float x2 = x * x;
  return 1.0 / (x2 * x2 + 1.0);
}
float env_linstep(float e0, float e1, float x) {
  return clamp((x - e0) / (e1 - e0), 0.0, 1.0);
}
float env_lava_noise(float x, float y) {
  const float fx = floor(x), fy = floor(y);
  const uint i = uint(int(fx)), j = uint(int(fy));
  const float sx = env_smooth(x - fx), sy = env_smooth(y - fy);
  return mix(mix(env_lava_hash(i, j), env_lava_hash(i + 1u, j), sx),
             mix(env_lava_hash(i, j + 1u), env_lava_hash(i + 1u, j + 1u), sx), sy) -
         0.5;
}

void env_lava_bubble(inout EnvLava out_lava, float x, float y, float t, float footprint) {
  const float cell = 128.0;
  const float cx = x / cell, cy = y / cell;
  const uint ci = uint(int(floor(cx))), cj = uint(int(floor(cy)));
  const float o = env_lava_hash(ci, cj);
  if (!(o > 0.64)) return;
  const float s = fract(0.14 * t + 7.0 * o);
  const float swell_root = sin(3.14159265 * s);
  const float swell = swell_root * swell_root;
  const float h1 = env_lava_mixed((cj * 3812015801u) ^ (ci * 1597334677u + 284587791u));
  const float h2 = env_lava_mixed((ci * 1597334677u) ^ (cj * 3812015801u - 1120691467u));
  const float dx = fract(cx) - (0.44 * h1 + 0.28);
  const float dy = fract(cy) - (0.44 * h2 + 0.28);
  const float r = 0.14 * s + 0.055;
  const float dome = clamp(1.0 - (dx * dx + dy * dy) / (r * r), 0.0, 1.0);
  const float x_fade = env_lava_fade(0.18, footprint);
  const float g = -60.0 * swell * x_fade * dome * dome / (cell * r * r);
  out_lava.slope += vec2(dx, dy) * g;
  out_lava.bubble = swell * dome * dome * x_fade;
  const float rim = x_fade * swell * env_smooth(env_linstep(0.02, 0.18, dome)) *
                    (1.0 - env_smooth(env_linstep(0.25, 0.55, dome)));
  out_lava.heat =
      clamp(0.22 * rim + clamp(0.25 * out_lava.bubble + out_lava.heat, 0.0, 1.0), 0.0, 1.0);
  out_lava.crust = (1.0 - max(0.85 * rim, out_lava.bubble)) * out_lava.crust;
}

EnvLava env_lava_surface(float x, float y, float t, float footprint) {
  const float a0 = 0.11 * t + 0.006 * x - 0.008 * y;
  const float s0 = sin(a0), c0 = cos(a0);
  const float e = env_lava_fade(0.01, footprint);
  const float phase_a = -0.45 * t + (0.018 * x + 0.011 * y) + 0.65 * e * s0;
  const float ca = cos(phase_a);
  const float c1 = cos(0.6 * t + 0.047 * x - 0.025 * y);
  const float c2 = cos((0.022 * y - 0.009 * x) - 0.32 * t);
  const float c3 = cos(-0.73 * t + 0.173 * x + 0.129 * y);
  const float f3 = env_lava_fade(0.216, footprint), f2 = env_lava_fade(0.024, footprint);
  const float fa = env_lava_fade(0.022, footprint), f1 = env_lava_fade(0.054, footprint);
  EnvLava out_lava;
  out_lava.slope.x = f3 * 0.06574 * c3 - f2 * 0.045 * c2 +
                     fa * (0.0039 * c0 * e + 0.018) * 9.0 * ca + f1 * 0.1175 * c1;
  out_lava.slope.y = f2 * 0.11 * c2 + fa * (-0.0052 * c0 * e + 0.011) * 9.0 * ca -
                     f1 * 0.0625 * c1 + f3 * 0.04902 * c3;
  const float p = 0.9 * t + x + 9.0 * f2 * sin(-0.096 * t + (0.022 * y - 0.009 * x));
  const float q = -1.5 * t + y + 12.0 * fa * sin(-0.135 * t + (0.018 * x + 0.011 * y));
  const float g1 = env_lava_noise(0.012 * p, 0.012 * q);
  const float g2 = env_lava_fade(0.255, footprint) *
                   env_lava_noise(0.085 * p + 1.8 * g1, 0.085 * q - 1.3 * g1);
  const float g3 = env_lava_fade(0.87, footprint) * env_lava_noise(0.29 * p + 17.0, 0.29 * q - 9.0);
  const float m = 0.2 * g3 + g2 + 0.5;
  out_lava.crust = 0.97 * env_smooth(env_linstep(0.36, 0.58, m));
  const float seam = 1.0 - env_smooth(env_linstep(0.014, 0.06, abs(m - 0.4)));
  out_lava.heat = clamp(0.15 * g1 + 0.18 * g3 + 0.32 * seam + 0.5, 0.0, 1.0);
  out_lava.bubble = 0.0;
  if (footprint < 24.0) env_lava_bubble(out_lava, x, y, t, footprint);
  return out_lava;
}

// The molten surface lit from (-1, -1, -1) / sqrt 3 with a specular glint.
vec3 env_lava_colour(float x, float depth) {
  const float footprint = max((abs(x) * 384.0 + 32768.0) / (depth * depth), 384.0 / depth);
  const EnvLava lava = env_lava_surface(384.0 * x / depth + environmentMotion.y,
                                        environmentMotion.z + 32768.0 / depth,
                                        environmentMotion.w, footprint);
  const vec3 v = normalize(vec3(-x / 256.0, -depth / 256.0, 1.0));
  const vec3 h = vec3(v.x - kEnvInvSqrt3, v.y - kEnvInvSqrt3, -kEnvInvSqrt3 - v.z);
  const float hl = length(h);
  const float nl = sqrt(lava.slope.x * lava.slope.x + 1.0 + lava.slope.y * lava.slope.y);
  const vec3 n = vec3(lava.slope.x / nl, -1.0 / nl, lava.slope.y / nl);
  const float diffuse = clamp(-(n.x + n.y + n.z) * kEnvInvSqrt3, 0.0, 1.0);
  const float facing = hl > 0.0 ? dot(n, h) / hl : 0.0;
  const float specular = pow(clamp(facing, 0.0, 1.0), 32.0) * (0.16 * lava.crust + 0.1);
  const float w = env_unit(environmentPlane.w) * 255.0;
  const float c = 0.65 * diffuse + 0.35;
  const float open = 1.0 - lava.crust;
  const float heat = lava.heat;
  const float heat2 = heat * heat;
  return vec3((0.2 * heat + 0.8) * open + 0.065 * lava.crust * c + specular,
              0.48 * specular + (0.78 * heat2 * heat2 + 0.022) * open + 0.019 * lava.crust * c,
              0.16 * specular + (0.12 * heat2 * heat2 * heat2 + 0.002) * open +
                  0.012 * lava.crust * c) *
         w;
}

// ---- Surface and sky colours.

vec3 env_tint(uint code) {
  switch (code) {
    case 1u: return vec3(0.7, 1.2, 0.56);
    case 2u: return vec3(1.25, 0.95, 0.67);
    case 3u: return vec3(1.3, 1.15, 0.75);
    case 4u: return vec3(0.88, 0.93, 0.98);
    case 5u: return vec3(0.46, 0.95, 1.5);
    case 6u: return vec3(1.15, 1.18, 1.22);
    case 7u: return vec3(1.55, 1.15, 0.45);
    case 8u: return vec3(1.27, 0.58, 0.43);
  }
  return vec3(1.0);
}

vec3 env_surface_colour(vec3 incoming, uint code, float x, float y) {
  const uint kind = environmentModes.x, variant = environmentModes.y;
  const float phase = environmentMotion.w;
  const float d = y - env_horizon(x);
  const float depth = max(d, code == 9u ? 16.0 : 4.0);
  float gx = environmentMotion.y / 64.0 + 24.0 * x / depth;
  float gy = environmentMotion.z / 64.0 + 2048.0 / depth;
  if (variant == 2u) {
    gy = 0.8 * sin(0.2 * gx + 1.5 * phase) + gy;
  } else if (variant == 1u) {
    gx += 0.6 * sin(0.17 * gy + phase);
  }
  float detail = 0.0;
  vec3 depth_gain = vec3(0.0);
  vec3 colour = incoming;
  if (code == 5u) {
    const float s1 = sin(0.09 * gx);
    const float s2 = sin(2.0 * s1 + 0.42 * gy - 0.8 * phase);
    const float s3 = sin(0.035 * gx + 0.23 * s2);
    const float s3_2 = max(s3, 0.0) * max(s3, 0.0);
    const float s3_4 = s3_2 * s3_2;
    const float s3_8 = s3_4 * s3_4;
    detail = 0.3 * s3_8 * s3_8 + 0.1 * s2 +
             0.025 * sin(3.1 * gy - 0.9 * gx) * sin(2.7 * gx + 1.3 * gy) * env_unit(depth / 100.0);
    depth_gain = vec3(-0.14, 0.06, 0.18);
  } else if (code == 8u) {
    detail = 0.025 * (2.0 * env_value_noise(0.1 * gx, 0.1 * gy) - 1.0);
  } else if (code == 9u) {
    colour = env_lava_colour(x, depth);
  }
  const bool tinted = (code >= 5u && code <= 8u) || (code >= 1u && code <= 4u && kind >= 2u);
  if (tinted) {
    colour = env_luminance(colour) * env_tint(code);
    if (code == 2u) colour = 0.2 * colour + vec3(0.864, 0.768, 0.64) * env_luminance(colour);
  }
  if (variant == 3u) detail += 0.08 * sin(1.5 * phase + 0.1 * gy);
  const float dc = env_unit(depth / 32.0);
  colour *= 1.0 + depth_gain * dc + dc * detail;
  colour = clamp(colour, 0.0, 255.0);
  if (code != 9u) return colour;
  return mix(incoming, colour, env_smooth(env_unit(d / 8.0)));
}

vec3 env_sky_colour(vec3 colour, float x, float y) {
  const float phase = environmentMotion.w;
  float along = (y - environmentPlane.x * x) * 0.03;
  float angle = 0.018 * x;
  if (environmentModes.w == 2u) {
    angle = sin(0.15 * phase + along) * 0.5 + 0.018 * x;
    along += 0.3 * cos(0.1 * phase + angle);
  } else if (environmentModes.w == 1u) {
    angle = 0.04 * phase + 0.018 * x;
  }
  const float p = env_value_noise(angle, along);
  const float q = env_value_noise(2.7 * angle, 2.7 * along);
  float h = 0.0;
  vec3 gain = vec3(1.0);
  switch (environmentModes.z) {
    case 1u:
      h = 0.65 * max(0.65 * p + 0.35 * q - 0.35, 0.0);
      break;
    case 2u:
      h = 0.08 * max(sin(2.0 * sin(angle) + 2.0 * along), 0.0);
      break;
    case 3u: {
      const float b = max(sin(2.0 * sin(0.4 * along) + 1.7 * angle), 0.0);
      h = 0.2 * b * b * b * b * b * b;
      gain = vec3(0.85, 1.12, 1.14);
      break;
    }
    case 4u:
      h = 0.035 * (0.65 * p + 0.35 * q);
      gain = vec3(1.23, 0.92, 0.85);
      break;
  }
  return clamp(colour * (gain + h), 0.0, 255.0);
}

// The colour of a pixel coloured as `level` (1 to 5 surfaces, 6 sky).
vec3 env_colour(vec3 colour, uint level, vec2 l) {
  if (level == 6u) return environmentModes.z == 0u ? colour : env_sky_colour(colour, l.x, l.y);
  const uint kind = environmentModes.x;
  if (level > 5u || kind == 0u) return colour;
  const uint code = kind == 1u ? level : kind - 1u;
  if (code > 9u) return colour;
  return env_surface_colour(colour, code, l.x, l.y);
}

// ---- Stage 31: the environment pass.

#include "environment_backdrop.glsl"

// The layer's sub-pixel scroll: neighbours of other layers stand in with the pixel itself.
vec3 env_scrolled(ivec2 p) {
  const float s = float(scale);
  const EnvTaps taps = env_taps(vec2(p) + s * scrollFraction.xy);
  vec3 sum = vec3(0.0);
  for (int t = 0; t < 4; ++t) {
    const ivec2 q = layer_tag(taps.at[t]) == 2u ? taps.at[t] : p;
    sum += taps.weight[t] * vec3(read_colour(q).rgb);
  }
  return vec3(env_round3(sum));
}

bool env_gradient_kind(uint kind) {
  return (kind >= 1u && kind <= 5u) || kind == 9u;
}

// Whether a colour lies within 20 of the box the two gradient colours span.
bool env_near_gradient(vec3 c) {
  const vec3 lo = min(groundGradientFar.rgb, groundGradientNear.rgb) - 20.0;
  const vec3 hi = max(groundGradientFar.rgb, groundGradientNear.rgb) + 20.0;
  return all(greaterThanEqual(c, lo)) && all(lessThanEqual(c, hi));
}

// Mode 10 substitutes the forced class below the horizon for class 0 and the sky.
uint env_substituted(uint cls, bool below) {
  const uint kind = environmentModes.x;
  const int ground = int(environmentPlane.y);
  uint level = cls;
  if (cls == 0u && env_gradient_kind(kind) && ground >= 1 && ground <= 4 && below)
    level = uint(ground);
  if ((cls == 0u || cls == 6u) && kind == 10u && ground >= 1 && ground <= 5 && below)
    level = uint(ground);
  return level;
}

bool env_reflectable(uint tag, uint level) {
  if ((tag != 2u && tag != 5u) || level < 1u || level > 5u) return false;
  const uint kind = environmentModes.x;
  return (kind >= 6u && kind <= 8u) || kind == 10u || (kind == 1u && level == 5u);
}

// The texel of the reflection image under frame pixel p, or -1 outside the image.
int env_reflection_texel(ivec2 p) {
  const uint num_bits = (uint(shadowEnabled) >> 8u) & 0xFFu;
  const uint den_bits = (uint(shadowEnabled) >> 16u) & 0xFFu;
  const int num = den_bits == 0u ? 1 : int(num_bits), den = den_bits == 0u ? 1 : int(den_bits);
  if (p.y < shadowY) return -1;
  const ivec2 t = ivec2(p.x, p.y - shadowY) * num / den;
  if (t.x >= int(shadowWidth) || t.y >= int(shadowHeight)) return -1;
  return t.y * int(shadowWidth) + t.x;
}

uvec4 environment_pass(ivec2 p, uvec4 own) {
  const uint tag = layer_tag(p);
  const vec2 l = env_logical(p);
  const float line = env_horizon(l.x);
  const bool below = l.y >= line;
  const uint palette_class = tag == 2u ? env_class_of_index(palette_index(p)) : 0u;
  const uint cls = tag == 5u ? uint(max(environmentPlane.y, 0.0)) : palette_class;
  const uint level = env_substituted(cls, below);
  if (pad3 != 0u && env_reflectable(tag, level)) {
    const int texel = env_reflection_texel(p);
    if (texel >= 0 && (shadowMask[texel] >> 24u) == 254u)
      return uvec4(shadowMask[texel] & 0xFFu, (shadowMask[texel] >> 8u) & 0xFFu,
                   (shadowMask[texel] >> 16u) & 0xFFu, own.a);
  }
  const bool scrolled = scrollFraction.x != 0.0 || scrollFraction.y != 0.0;
  vec3 colour = tag == 2u && scrolled ? env_scrolled(p) : vec3(own.rgb);
  // The enhanced backdrop over the background layer, by the palette's own class.
  if (tag == 2u && environmentModes.z != 0u && surfaceWidth != 0u && surfaceHeight != 0u) {
    vec3 drawn;
    if (backdrop_pixel(l, int(palette_class), drawn)) return uvec4(env_round3(drawn), own.a);
  }
  if (tag != 2u || level == 0u) return uvec4(uvec3(colour), own.a);
  // The ground gradient below the horizon: a class-0 pixel takes it when its colour is near the
  // gradient's and otherwise stays; other classes take it by the gradient's own class.
  if (env_gradient_kind(environmentModes.x) && groundGradientNear.w > 0.0 && below) {
    const bool near = env_near_gradient(colour);
    if (palette_class == 0u && !near) return uvec4(uvec3(colour), own.a);
    if (palette_class == 0u || int(palette_class) == int(groundGradientFar.w)) {
      const float depth = float(height) / float(scale) - line;
      const float t = env_unit((l.y - line) / max(depth, 1.0));
      colour = mix(groundGradientFar.rgb, groundGradientNear.rgb, t);
    }
  }
  return uvec4(env_round3(env_colour(colour, level, l)), own.a);
}

// ---- Stage 41: the scene above the horizon mirrored in water.

uvec4 environment_mirror(ivec2 p, uvec4 own) {
  if (layer_tag(p) != 2u) return own;
  const uint kind = environmentModes.x;
  const uint cls = env_class_of_index(palette_index(p));
  if (cls < 1u || cls > 5u) return own;
  if (!((kind >= 6u && kind <= 8u) || (kind == 1u && cls == 5u))) return own;
  const vec2 l = env_logical(p);
  const float slope = environmentPlane.x;
  const float depth = l.y - environmentMotion.x - l.x * slope;
  if (depth <= 0.0) return own;
  const float s = float(scale);
  const bool strong = kind > 6u;
  const float ripple = strong ? 0.0 : 2.0 * s * sin(0.12 * l.y + environmentMotion.w);
  const float offset = (strong ? 2.0 : 1.55) * depth / (slope * slope + 1.0);
  const EnvTaps taps =
      env_taps(vec2(slope * offset * s + float(p.x) + ripple, (l.y - offset) * s - 0.5));
  vec3 sum = vec3(0.0);
  float used = 0.0;
  for (int t = 0; t < 4; ++t) {
    if (layer_tag(taps.at[t]) == kTagHud) continue;
    sum += taps.weight[t] * vec3(read_colour(taps.at[t]).rgb);
    used += taps.weight[t];
  }
  if (used <= 0.0) return own;
  if (kind == 8u) sum *= vec3(1.0, 0.875, 0.58);
  const float g = strong ? 0.8 : 0.15 + 0.2 * env_unit(1.0 - depth / 200.0);
  return uvec4(env_round3(vec3(own.rgb) * (1.0 - g * used) + g * sum), own.a);
}

// ---- Stage 30: reflections from the resident reflection image.

// The normal of the pixel's surface sample, when it has one inside the surface window.
bool env_surface_normal(ivec2 p, out vec3 normal) {
  normal = vec3(0.0);
  const ivec2 at = p - ivec2(surfaceX, surfaceY);
  if (at.x < 0 || at.y < 0 || at.x >= int(surfaceWidth) || at.y >= int(surfaceHeight)) return false;
  const uint i = uint(at.y) * surfaceWidth + uint(at.x);
  vec4 sample_value;
  if (reserved == 1u) {
    const uint word = packed_word(p);
    if ((word & (1u << 24u)) == 0u || ((word >> 16u) & 0xFFu) != (word & 0xFFu)) return false;
    sample_value = vec4(uintBitsToFloat(surfaces[i * 4u]), uintBitsToFloat(surfaces[i * 4u + 1u]),
                        uintBitsToFloat(surfaces[i * 4u + 2u]),
                        uintBitsToFloat(surfaces[i * 4u + 3u]));
  } else {
    const uint record = i * 5u;
    const uint flags = surfaces[record + 4u];
    if (((flags >> 8u) & 0xFFu) == 0u || (flags & 0xFFu) != palette_index(p)) return false;
    sample_value =
        vec4(uintBitsToFloat(surfaces[record]), uintBitsToFloat(surfaces[record + 1u]),
             uintBitsToFloat(surfaces[record + 2u]), uintBitsToFloat(surfaces[record + 3u]));
  }
  if (!(sample_value.w > 0.0)) return false;
  normal = sample_value.xyz;
  return true;
}

uvec4 reflection_pass(ivec2 p, uvec4 own) {
  const int texel = env_reflection_texel(p);
  if (texel < 0) return own;
  const uint word = shadowMask[texel];
  const uint flag = word >> 24u;
  const uint tag = layer_tag(p);
  uint w = 0u;
  if (pad1 != 0) {
    const vec2 l = env_logical(p);
    const uint cls = tag == 5u ? uint(max(environmentPlane.y, 0.0))
                               : tag == 2u ? env_class_of_index(palette_index(p)) : 0u;
    if (!env_reflectable(tag, env_substituted(cls, l.y >= env_horizon(l.x)))) return own;
    w = flag == 254u ? 255u : 0u;
  } else {
    vec3 normal;
    if ((tag != 0u && tag != 4u) || !env_surface_normal(p, normal)) return own;
    const uint w0 = flag == 255u ? uint(pad0) * 255u / 100u : 0u;
    w = w0;
    if (overlayFilter == 0u && w0 > 0u) {
      const float facing = 1.0 - clamp(abs(normal.z), 0.0, 1.0);
      const float facing2 = facing * facing;
      w = min(uint(roundEven(float(w0) * (0.08 + 0.92 * facing2 * facing2 * facing))), 77u);
    }
  }
  const uvec3 mirrored = uvec3(word & 0xFFu, (word >> 8u) & 0xFFu, (word >> 16u) & 0xFFu);
  return uvec4((mirrored * w + own.rgb * (255u - w) + 127u) / 255u, own.a);
}

// ---- Stage 15: shadows.

// The shadow amount of texel (x, y) by the mask's layout.
float env_shadow_texel(int x, int y) {
  const uint mask_layout = uint(shadowEnabled) & 0xFFu;
  const uint i = uint(y) * shadowWidth + uint(x);
  if (mask_layout == 2u) return float(shadowMask[i] & 0xFFu);
  const uint row = mask_layout == 3u ? (shadowWidth + 3u) & ~3u : shadowWidth;
  const uint b = uint(y) * row + uint(x);
  return float(byte_of(shadowMask[b >> 2u], b));
}

uvec4 shadow_pass(ivec2 p, uvec4 own) {
  const uint tag = layer_tag(p);
  if (tag != 0u && tag != 2u && tag != 4u && tag != 5u) return own;
  if (p.y < shadowY) return own;
  if (reserved == 1u && (packed_word(p) & (1u << 29u)) != 0u) return own;
  const uint num_bits = (uint(shadowEnabled) >> 8u) & 0xFFu;
  const uint den_bits = (uint(shadowEnabled) >> 16u) & 0xFFu;
  const uint num = den_bits == 0u ? 1u : num_bits, den = den_bits == 0u ? 1u : den_bits;
  const ivec2 m = ivec2(p.x, p.y - shadowY);
  const ivec2 size = ivec2(shadowWidth, shadowHeight);
  float amount;
  if (num == den) {
    if (m.x >= size.x || m.y >= size.y) return own;
    amount = env_shadow_texel(m.x, m.y);
  } else {
    if (uint(m.x) * num / den >= uint(size.x) || uint(m.y) * num / den >= uint(size.y)) return own;
    const vec2 at = clamp((vec2(m) + 0.5) * float(num) / float(den) - 0.5, vec2(0.0),
                          vec2(size - 1));
    const ivec2 a = ivec2(at);
    const ivec2 b = min(a + 1, size - 1);
    const vec2 f = at - vec2(a);
    amount = mix(mix(env_shadow_texel(a.x, a.y), env_shadow_texel(b.x, a.y), f.x),
                 mix(env_shadow_texel(a.x, b.y), env_shadow_texel(b.x, b.y), f.x), f.y);
  }
  const uint k = 255u - uint(floor(amount + 0.5));
  return uvec4(own.rgb * k / 255u, own.a);
}

// ---- Stage 40: the resident volumetric fog (in-scattered light and transmittance per pixel).

uvec4 fog_pass(ivec2 p, uvec4 own) {
  if (layer_tag(p) == kTagHud || own.a == 0u) return own;
  const uint i = (uint(p.y) * width + uint(p.x)) * 4u;
  const vec4 fog = vec4(uintBitsToFloat(shadowMask[i]), uintBitsToFloat(shadowMask[i + 1u]),
                        uintBitsToFloat(shadowMask[i + 2u]), uintBitsToFloat(shadowMask[i + 3u]));
  uvec4 c = own;
  for (int k = 0; k < 3; ++k) {
    const float lit = clamp(srgb_to_linear(float(own[k]) / 255.0) * fog.w + fog[k], 0.0, 1.0);
    c[k] = uint(round(clamp(linear_to_srgb(lit), 0.0, 1.0) * 255.0));
  }
  return c;
}

bool run_environment_stage() {
  if (stage != 15u && stage != 30u && stage != 31u && stage != 40u && stage != 41u) return false;
  const ivec2 p = effects_pixel();
  if (!effects_inside(p)) return true;
  uvec4 c = read_colour(p);
  switch (stage) {
    case 15u: c = shadow_pass(p, c); break;
    case 30u: c = reflection_pass(p, c); break;
    case 31u: c = environment_pass(p, c); break;
    case 40u: c = fog_pass(p, c); break;
    case 41u: c = environment_mirror(p, c); break;
  }
  write_colour(p, c);
  return true;
}
