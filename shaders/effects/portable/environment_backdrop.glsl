// The enhanced backdrop of the environment pass (stage 31): which background pixels the backdrop
// picture covers, where each samples the picture (plain and sheared projections, the panorama
// with its wrap seam, the atlas discs and limbs, the kept sprites and moons, the sky and ground
// disc), the light style, the colour ramp, the ground haze and the palette tints.
//
// CPU references: render/environment/environment_backdrop.cpp (draw_backdrop_pixel, decide_coverage,
// sky_motion), render/backdrops/backdrop_projection.cpp (BackdropImage::covers, coordinates,
// face_planet_coordinates, cloud_limb_coordinates), render/backdrops/backdrop_image.cpp (the
// samplers), render/backdrops/backdrop_styles.cpp (backdrop_style_fast, backdrop_ramp_colour,
// limb_colour, moon_colour). Every float step follows the CPU's operations in their order, so
// only sin and cos (the library's against the device's) can move a result.
//
// The picture is `surfaceWidth` x `surfaceHeight` RGBA words in the `setupPixels` binding.

#include "backdrop_tables.glsl"

const int kBackdropForegroundClass = 7;
const int kBackdropSkyClass = 6;
const float kBackdropPi = 3.14159265358979;

// ---- The CPU's blends (std::lerp is env_lerp3 of the shared pieces).

// The texel blend of the CPU's lanes, for values that are never negative and a weight in [0, 1]:
// the same answers as std::lerp there.
vec3 bd_lerp_texels(vec3 a, vec3 b, float t) {
  precise const vec3 x = a + t * (b - a);
  vec3 r = mix(max(x, b), min(x, b), greaterThan(b, a));
  r = mix(r, b, bvec3(t == 1.0));
  precise const vec3 from_a = (1.0 - t) * a;
  return mix(r, from_a, equal(b, vec3(0.0)));
}

vec3 bd_clamp_bytes(vec3 c) {
  return vec3(clamp(c.r, 0.0, 255.0), clamp(c.g, 0.0, 255.0), clamp(c.b, 0.0, 255.0));
}
bool bd_finite(float v) {
  return !isnan(v) && !isinf(v);
}
vec3 bd_word_rgb(uint word) {
  return vec3(float(word & 0xFFu), float((word >> 8u) & 0xFFu), float((word >> 16u) & 0xFFu));
}
uint bd_ramp(uint i) {
  return backdropRamp[i >> 2u][i & 3u];
}
// The projection code 0 to 10 of a descriptor, or -1 for any other value.
int bd_code(float p3) {
  return p3 == floor(p3) && p3 >= 0.0 && p3 <= 10.0 ? int(p3) : -1;
}

// ---- The picture's samplers.

vec3 bd_texel(uint column, uint row) {
  return bd_word_rgb(setupPixels[row * surfaceWidth + column]);
}

// Bilinear fetch at column X and band row R of the band [top, top + rows): the neighbour column
// and row are clamped to the last ones.
vec3 bd_fetch(float column, float row, uint rows, uint top) {
  const uint last_column = surfaceWidth - 1u;
  const uint c0 = min(last_column, uint(column));
  const uint c1 = min(last_column, c0 + 1u);
  const uint r0 = min(rows - 1u, uint(row));
  const uint r1 = min(rows - 1u, r0 + 1u);
  const float fx = column - floor(column);
  const float fy = row - float(r0);
  const vec3 upper = bd_lerp_texels(bd_texel(c0, top + r0), bd_texel(c1, top + r0), fx);
  const vec3 lower = bd_lerp_texels(bd_texel(c0, top + r1), bd_texel(c1, top + r1), fx);
  return bd_lerp_texels(upper, lower, fy);
}

// One bilinear read of the picture as the samplers plan it: at `column` and band row `row` of
// the band [top, top + rows), and within a wrap seam also at `seam_column`, the two blended by
// `weight` (the second read first, as the CPU's cross-fade takes them); black when the CPU gives
// black. Every sampler is a plan of at most two such reads, so the fetch is compiled once.
struct BdRead {
  float column;
  float row;
  uint rows;
  uint top;
  bool seam;
  float seam_column;
  float weight;
  bool black;
};

BdRead bd_black_read() {
  return BdRead(0.0, 0.0, 1u, 0u, false, 0.0, 0.0, true);
}

// A band of `rows` rows from `top`, x in turns (wrapping with a cross-faded seam), y 0-1.
BdRead bd_region_read(float x, float y, uint rows, uint top) {
  if (rows == 0u || top + rows > surfaceHeight || !bd_finite(x) || !bd_finite(y))
    return bd_black_read();
  const uint seam = surfaceWidth < 32u ? 1u : surfaceWidth / 32u;
  const uint period = surfaceWidth == 1u ? 1u : surfaceWidth - seam;
  const float column = (x - floor(x)) * float(period);
  const float row = float(rows - 1u) * clamp(y, 0.0, 1.0);
  // The last `seam` columns fade into the first ones: the picture repeats every `period`.
  const bool in_seam = column < float(seam);
  return BdRead(column, row, rows, top, in_seam, float(period) + column,
                in_seam ? env_smooth(column / float(seam)) : 0.0, false);
}

// Without wrapping, u and v in 0-1 across the picture.
BdRead bd_flat_read(float u, float v) {
  if (!bd_finite(u) || !bd_finite(v)) return bd_black_read();
  const float column = clamp(u, 0.0, 1.0) * float(surfaceWidth - 1u);
  const float row = clamp(v, 0.0, 1.0) * float(surfaceHeight - 1u);
  return BdRead(column, row, surfaceHeight, 0u, false, 0.0, 0.0, false);
}

vec3 bd_read(BdRead r) {
  if (r.black) return vec3(0.0);
  vec3 first = vec3(0.0), second = vec3(0.0);
  for (int k = 0; k < image_loop_count(r.seam ? 2 : 1); ++k) {
    const vec3 taken = bd_fetch(k == 0 ? r.column : r.seam_column, r.row, r.rows, r.top);
    if (k == 0) {
      first = taken;
    } else {
      second = taken;
    }
  }
  return r.seam ? env_lerp3(second, first, r.weight) : first;
}

// The reads of a projected sample and how they combine: `count` reads, and with two the result
// is the blend from `second` to `first` by `weight`.
struct BdPlan {
  BdRead first;
  BdRead second;
  int count;
  float weight;
};

BdPlan bd_single(BdRead r) {
  return BdPlan(r, r, 1, 0.0);
}

// The whole picture, also wrapping down with a cross-faded seam.
BdPlan bd_wrapped_plan(float x, float y) {
  if (!bd_finite(y) || surfaceHeight < 2u) return bd_single(bd_region_read(x, y, surfaceHeight, 0u));
  const uint seam = surfaceHeight < 32u ? 1u : surfaceHeight / 32u;
  const float span = float(surfaceHeight - seam);
  const float last = float(surfaceHeight - 1u);
  const float row = (y - floor(y)) * span;
  const BdRead first = bd_region_read(x, row / last, surfaceHeight, 0u);
  if (row >= float(seam)) return bd_single(first);
  const BdRead second = bd_region_read(x, (span + row) / last, surfaceHeight, 0u);
  return BdPlan(first, second, 2, env_smooth(row / float(seam)));
}

// Code 10: the sky band stretched towards infinity below 0.8, blended into a ground disc of
// radius 0.45 in the middle band turned by the fractional turn params.x; the third band is flat.
BdPlan bd_sky_and_ground_plan(float u, float v, vec3 params) {
  if (surfaceHeight % 3u != 0u || !bd_finite(u) || !bd_finite(v)) return bd_single(bd_black_read());
  const uint band = surfaceHeight / 3u;
  const float b = float(band);
  const float last = float(surfaceHeight - 1u);
  if (v >= 2.0) return bd_single(bd_flat_read(u, ((b - 1.0) * env_unit(v - 2.0) + 2.0 * b) / last));
  const float t = max(v - 0.8, 0.0);
  const float q = t / max(1.0 - t, 0.0001);
  const BdRead sky = bd_region_read(u, v <= 0.8 ? v : q + 0.8, band, 0u);
  if (q == 0.0) return bd_single(sky);
  const float x = (u - params.x) / params.y;
  const float y = q + 0.8 - params.z;
  precise const float root = sqrt(x * x + 1.0 + y * y) + y;
  const float len = max(root, 0.001);
  const float a = x / len;
  const float c = 1.0 / len;
  const float theta = 2.0 * kBackdropPi * (params.x - floor(params.x));
  const float ct = cos(theta), st = sin(theta);
  precise const float disc_u = (a * ct - c * st) * 0.45 + 0.5;
  precise const float disc_w = (a * st + c * ct) * 0.45 + 0.5;
  const BdRead ground = bd_flat_read(disc_u, ((b - 1.0) * disc_w + b) / last);
  return BdPlan(ground, sky, 2, env_smooth(env_unit(4.0 * q)));
}

// By projection code; `params` are read only by code 10 (the ground disc's turn, scale and
// offset).
BdPlan bd_projected_plan(float u, float v, int code, vec3 params) {
  switch (code) {
    case 2:
      return bd_wrapped_plan(u, v);
    case 3:
    case 4:
    case 5:
    case 9:
      return bd_single(bd_flat_read(u, v));
    case 6:
    case 7:
    case 8: {
      // A panorama band on top, a flat picture below; v 2-3 runs down the lower band.
      if (v < 2.0) return bd_single(bd_region_read(u, v, surfaceHeight / 2u, 0u));
      if (surfaceHeight < 2u) return bd_single(bd_black_read());
      const float half_rows = float(surfaceHeight / 2u);
      return bd_single(
          bd_flat_read(u, ((half_rows - 1.0) * (v - 2.0) + half_rows) / float(surfaceHeight - 1u)));
    }
    case 10:
      return bd_sky_and_ground_plan(u, v, params);
  }
  return bd_single(bd_region_read(u, v, surfaceHeight, 0u));
}

vec3 bd_sample_projected(float u, float v, int code, vec3 params) {
  const BdPlan plan = bd_projected_plan(u, v, code, params);
  vec3 first = vec3(0.0), second = vec3(0.0);
  for (int k = 0; k < image_loop_count(plan.count); ++k) {
    BdRead r = plan.first;
    if (k != 0) r = plan.second;
    const vec3 taken = bd_read(r);
    if (k == 0) {
      first = taken;
    } else {
      second = taken;
    }
  }
  return plan.count == 2 ? env_lerp3(second, first, plan.weight) : first;
}

// ---- Coverage and coordinates.

// An ellipse {cx, cy, rx, ry}; one with a radius of 0 or less is off.
bool bd_ellipse_present(vec4 e) {
  return e.z > 0.0 && e.w > 0.0;
}
vec2 bd_normalised(vec4 e, float x, float y) {
  return vec2((x - e.x) / e.z, (y - e.y) / e.w);
}
bool bd_in_ellipse(vec4 e, float x, float y) {
  if (!bd_ellipse_present(e)) return false;
  const vec2 n = bd_normalised(e, x, y);
  precise const float r = n.x * n.x + n.y * n.y;
  return r <= 1.0;
}
bool bd_in_rect(vec4 r, float x, float y) {
  return r.x <= x && x < r.z && r.y <= y && y < r.w;
}
bool bd_above(float x, float y) {
  precise const float line = environmentMotion.x + environmentPlane.x * x;
  return y < line;
}
// The affine record {s1, s2, tx, ty} of a sheared layer.
vec2 bd_forward(float x, float y, vec4 affine) {
  precise const vec2 r = vec2(x + affine.x * y + affine.z, y + affine.y * x + affine.w);
  return r;
}
// Where an atlas point sits on screen when the layer's shear is undone around it.
vec2 bd_screen_centre(float cx, float cy, vec4 affine, float det) {
  precise const float sx = ((cx - affine.z) - affine.x * (cy - affine.w)) / det;
  precise const float sy = (cy - affine.w) - affine.y * sx;
  return vec2(sx, sy);
}

// An atlas hit: xy the position in atlas units, z 1 when inside.
vec3 bd_face_planet(float x, float y, vec4 affine) {
  precise const float det = 1.0 - affine.x * affine.y;
  if (abs(det) < 0.001) return vec3(0.0);
  for (int i = 0; i < image_loop_count(kBackdropFaceDiscs.length()); ++i) {
    const vec4 r = kBackdropFaceDiscs[i];
    const float cx = (r.x + r.z) / 2.0;
    const float cy = (r.y + r.w) / 2.0;
    const float radius = (r.z - r.x) / 2.0;
    const vec2 s = bd_screen_centre(cx, cy, affine, det);
    const float dx = x - s.x;
    const float dy = y - s.y;
    precise const float d2 = dx * dx + dy * dy;
    if (d2 <= radius * radius) return vec3(cx + dx, cy + dy, 1.0);
  }
  // The rest of a sheared face tile takes the atlas's black corner texel.
  const vec2 layer = bd_forward(x, y, affine);
  for (int i = 0; i < image_loop_count(kBackdropFaceDiscs.length()); ++i)
    if (bd_in_rect(kBackdropFaceDiscs[i], layer.x, layer.y)) return vec3(0.0, 0.0, 1.0);
  return vec3(0.0);
}

vec3 bd_cloud_limb(float x, float y, vec4 affine) {
  precise const float det = 1.0 - affine.x * affine.y;
  if (abs(det) < 0.001) return vec3(0.0);
  const bool unsheared = affine.x == 0.0 && affine.y == 0.0;
  for (int i = 0; i < kBackdropCloudLimbs.length(); ++i) {
    const vec4 r = kBackdropCloudLimbs[i];
    const float cx = (r.x + r.z) / 2.0;
    const float cy = (r.y + r.w) / 2.0;
    vec2 s = bd_screen_centre(cx, cy, affine, det);
    if (unsheared) {
      // An unsheared layer repeats every 512 pixels.
      precise const float wrapped = s.x - 512.0 * floor((s.x + 256.0) / 512.0);
      if (wrapped >= -128.0 && wrapped < 128.0) s.x = wrapped;
    }
    precise const float ax = x + cx - s.x;
    precise const float ay = y + cy - s.y;
    if (bd_in_rect(r, ax, ay)) return vec3(ax, ay, 1.0);
  }
  if (unsheared) return vec3(0.0);
  const vec2 layer = bd_forward(x, y, affine);
  for (int i = 0; i < kBackdropCloudLimbs.length(); ++i)
    if (bd_in_rect(kBackdropCloudLimbs[i], layer.x, layer.y)) return vec3(0.0, 0.0, 1.0);
  return vec3(0.0);
}

// Whether the picture covers screen point (x, y) under projection `code`; `atlas` is the
// point's atlas hit for codes 5 and 9.
bool bd_covers(float x, float y, int code, vec3 atlas) {
  switch (code) {
    case 7:
    case 10:
      return true;
    case 6:
    case 8:
      return bd_above(x, y);
    case 5:
    case 9:
      return atlas.z != 0.0;
    case 3:
      return bd_in_ellipse(backdropKeep0, x, y);
    case 4: {
      const vec2 sheared = bd_forward(x, y, backdropKeep1);
      return bd_in_ellipse(backdropKeep0, sheared.x, sheared.y);
    }
  }
  if (code == 0 && !bd_above(x, y)) return false;
  return !bd_in_ellipse(backdropKeep0, x, y) && !bd_in_ellipse(backdropKeep1, x, y);
}

bool bd_in_city_moon(float x, float y) {
  for (int i = 0; i < image_loop_count(kBackdropCityMoons.length()); ++i) {
    const vec4 moon = kBackdropCityMoons[i];
    const float nx = (x - moon.x) / moon.z;
    const float ny = (y - moon.y) / moon.z;
    precise const float r = nx * nx + ny * ny;
    if (r <= 1.0) return true;
  }
  return false;
}

// Whether the picture draws a pixel of class `cls` at backdrop x `u`, logical y `y`, with the
// horizon at `line` in its column: x drawn, y reached through the general test of the other
// codes (which picks the surface tint below the horizon).
bvec2 bd_coverage(float u, float y, float line, int cls, int code, vec3 atlas) {
  int tested = code;
  bool general = false;
  if (code == 8 && bd_in_city_moon(u + backdropKeep1.x, y + backdropKeep1.y)) {
    if (cls == kBackdropSkyClass) return bvec2(true, false);
  } else if (cls == kBackdropForegroundClass) {
    return bvec2(false);
  } else if ((code == 0 || code == 6 || code == 8) && cls != kBackdropSkyClass) {
    // Only unclassified pixels above the horizon may show the panorama.
    if (!(cls == 0 && line > y)) return bvec2(false);
  } else if (code == 6 || code == 8) {
    return bvec2(true, false);
  } else if (code == 0) {
    tested = 1;
  } else {
    general = true;
  }
  return bvec2(bd_covers(u, y, tested, atlas), general);
}

// The picture position of screen point (x, y) for projection `code`; `shapes` false stands for
// a descriptor without its shape records (both zero); `atlas` as for bd_covers.
vec2 bd_coordinates(float x, float y, int code, bool shapes, vec3 atlas) {
  const vec4 q0 = shapes ? backdropKeep0 : vec4(0.0);
  const vec4 q1 = shapes ? backdropKeep1 : vec4(0.0);
  const vec4 p = backdropProjection;
  if (code == 8) {
    const float tx = x + q1.x;
    const float ty = y + q1.y;
    for (int i = 0; i < image_loop_count(kBackdropCityMoons.length()); ++i) {
      const vec4 moon = kBackdropCityMoons[i];
      const float nx = (tx - moon.x) / moon.z;
      const float ny = (ty - moon.y) / moon.z;
      precise const float r = nx * nx + ny * ny;
      if (r <= 1.0) {
        precise const vec2 at = vec2(moon.w * 0.5 + (nx + 1.0) * 0.25, (ny + 1.0) * 0.5 + 2.0);
        return at;
      }
    }
  } else if (code == 5 || code == 9) {
    if (atlas.z == 0.0) return vec2(0.0);
    return atlas.xy / 512.0;
  } else if (code == 10 || code == 6 || code == 7) {
    // Two bodies over the sky take the left and right halves of the lower band.
    for (int i = 0; i < 2; ++i) {
      const vec4 e = i == 0 ? q0 : q1;
      if (!bd_in_ellipse(e, x, y)) continue;
      const vec2 n = bd_normalised(e, x, y);
      precise const vec2 at = vec2(((n.x + 1.0) * 0.5 + float(i)) * 0.5, (n.y + 1.0) * 0.5 + 2.0);
      return at;
    }
  }
  const float c = environmentPlane.z;
  if (code == 4) {
    precise const vec2 at = vec2((q1.x * y + x + q1.z - q0.x + c) * p.x,
                                 (q1.y * x + y + q1.w - q0.y) * p.y + p.z);
    return at;
  }
  const float a = environmentMotion.x;
  const float b = environmentPlane.x;
  precise const float k = 1.0 / sqrt(b * b + 1.0);
  precise const float below = (y - a - b * x) * k;
  precise const float along = (x + b * y) * k;
  precise const float u = (along + c) * p.x;
  precise float v = below * p.y + p.z;
  if (code == 10 && v > 0.8) {
    // The ground plane below the horizon is squeezed into 0.8-1.8; the sampler expands it.
    const float w = v - 0.8;
    v = 0.8 + w / (1.0 + w);
  } else if (code == 6 || code == 7 || code == 8) {
    v = env_unit(v);
  }
  return vec2(u, v);
}

// value + amount x wave, where the CPU skips the wave when it cannot change a non-zero value.
float bd_swirl(float value, float amount, float angle, bool cosine) {
  if (amount == 0.0 && value != 0.0 && bd_finite(angle)) return value;
  precise const float r = value + amount * (cosine ? cos(angle) : sin(angle));
  return r;
}

// The sampling position moved by the sky motion (drift or swirl).
vec2 bd_sky_motion(vec2 at) {
  const float k = env_unit((0.72 - at.y) / 0.2);
  const float phase = environmentMotion.w;
  if (environmentModes.w == 2u) {
    const vec2 before = at;
    precise const float sin_angle = 6.0 * before.y + 0.15 * phase;
    precise const float cos_angle = 9.0 * before.x + 0.1 * phase;
    at.x = bd_swirl(before.x, 0.012 * k, sin_angle, false);
    at.y = bd_swirl(before.y, 0.008 * k, cos_angle, true);
  } else if (environmentModes.w == 1u) {
    precise const float drift = at.x + 0.006 * k * phase;
    at.x = drift;
  }
  return at;
}

// ---- Styles and ramps.

// Style 2 thin bright streaks, 3 aurora, 4 sunset; others only hold the colour to 0-255. The
// waves' even powers by squaring, as the CPU's fast form takes them.
vec3 bd_style(vec3 colour, vec2 at, float time) {
  const float u = at.x, v = at.y;
  const float r = env_unit((0.72 - v) / 0.2);
  switch (environmentModes.z) {
    case 2u: {
      const float n = env_value_noise(12.0 * u, 4.0 * v);
      precise const float angle = 95.0 * v + 7.0 * n;
      const float k = max(sin(angle), 0.0);
      precise const float k4 = (k * k) * (k * k);
      precise const float s = 0.13 * r * (k4 * k4 * k4);
      precise const vec3 out_colour = colour + (255.0 - colour) * s;
      return bd_clamp_bytes(out_colour);
    }
    case 3u: {
      precise const float pa = 9.0 * v + 0.08 * time;
      const float pw = sin(pa);
      precise const float qa = 2.0 * pw + 21.0 * u;
      const float q = max(sin(qa), 0.0);
      precise const float q4 = (q * q) * (q * q);
      precise const float a = q4 * q4;
      precise const vec3 out_colour =
          vec3(0.2 * colour.r + 30.0 * r * a, 0.28 * colour.g + 145.0 * r * a,
               0.4 * colour.b + 90.0 * r * a);
      return bd_clamp_bytes(out_colour);
    }
    case 4u: {
      precise const float l = 0.3 * colour.r + 0.59 * colour.g + 0.11 * colour.b;
      precise const vec3 out_colour = vec3(1.12 * l + 12.0 * r, 0.68 * l, 0.5 * l + 10.0 * r);
      return bd_clamp_bytes(out_colour);
    }
  }
  return bd_clamp_bytes(colour);
}

// A brightness position in 1-15 along the ramp: bright colours near entry 1, dark near 15.
float bd_ramp_position(float t) {
  precise const float p = (t < 0.0 ? 1.0 : 1.0 - min(t, 1.0)) * 14.0 + 1.0;
  return p;
}

// Blends entries k and min(k + 1, last) of the ramp at position p (k = trunc p), from `base`.
vec3 bd_ramp_blend(uint base, float p, uint last) {
  p = isnan(p) ? 0.0 : clamp(p, 0.0, float(last));
  const uint k = uint(p);
  return env_lerp3(bd_word_rgb(bd_ramp(base + k)), bd_word_rgb(bd_ramp(base + min(k + 1u, last))),
                  p - float(k));
}

vec3 bd_saturation_ramp(vec3 colour) {
  const float high = max(max(colour.r, colour.g), colour.b);
  const float low = min(min(colour.r, colour.g), colour.b);
  const float scale_by = max(high, 1.0);
  const float brightness = high / 180.0;
  precise float p = brightness < 0.0 ? 7.0 : 7.0 * (1.0 - min(brightness, 1.0));
  if (isnan(p)) p = 7.0;
  const uint k = uint(p);
  const uint j = min(k, 6u);
  const float f = p - float(j);
  // Past the sixth step both ramps run out into black.
  const vec3 warm = env_lerp3(bd_word_rgb(bd_ramp(j + 1u)),
                             k <= 5u ? bd_word_rgb(bd_ramp(j + 2u)) : vec3(0.0), f);
  const vec3 cool = env_lerp3(bd_word_rgb(bd_ramp(j + 8u)),
                             k <= 5u ? bd_word_rgb(bd_ramp(j + 9u)) : vec3(0.0), f);
  const float saturation = env_unit(4.0 * (high - low) / scale_by);
  precise const float blue_lean = 2.0 * (colour.b - colour.r) / scale_by + 0.5;
  const float blueness = env_unit(blue_lean);
  return env_lerp3(colour, env_lerp3(warm, cool, blueness), saturation);
}

vec3 bd_luminance_ramp(vec3 colour, uint control) {
  precise const float luminance = 0.299 * colour.r + 0.587 * colour.g + 0.114 * colour.b;
  const bool bounded = ((control >> 16u) & 0xFFu) != 0u;
  const float low = bounded ? float((control >> 8u) & 0xFFu) : 140.0;
  const float high = bounded ? float((control >> 16u) & 0xFFu) : 245.0;
  const float t = (luminance - low) / max(high - low, 1.0);
  return bd_ramp_blend(0u, bd_ramp_position(t), 15u);
}

// By the ramp's control word (entry 0): 0 unchanged, 2 saturation mode, else luminance mode.
vec3 bd_ramp_colour(vec3 colour) {
  const uint control = bd_ramp(0u);
  if (control == 0u) return colour;
  if (control == 2u) return bd_saturation_ramp(colour);
  return bd_luminance_ramp(colour, control);
}

// Planet limbs take the ramp by their red channel.
vec3 bd_limb_colour(vec3 colour) {
  return bd_ramp_blend(0u, bd_ramp_position(colour.r / 255.0), 15u);
}

// Moons by the moon variant: a ramp walk (modes 1 and 2 of entry 6) or a tint, lit from the side
// when entry 5 asks.
vec3 bd_moon_colour(vec3 colour, vec2 at) {
  const uint mode = bd_ramp(6u);
  if (mode == 1u || mode == 2u) {
    // Mode 2 splits the two moon variants: three entries from 7, two from 10.
    const bool right = mode == 2u && at.x >= 0.5;
    const uint steps = mode == 1u ? 7u : (right ? 1u : 2u);
    const uint base = right ? 10u : 7u;
    const float t = colour.r / 255.0;
    precise const float p = (t < 0.0 ? 1.0 : 1.0 - min(t, 1.0)) * float(steps);
    return bd_ramp_blend(base, p, steps);
  }
  const uint variant = at.x >= 0.5 ? 1u : 0u;
  const vec3 tint = bd_word_rgb(bd_ramp(1u + variant));
  if (bd_ramp(5u) == 0u) {
    precise const vec3 out_colour = colour * tint / 255.0;
    return out_colour;
  }
  const vec3 lit = bd_word_rgb(bd_ramp(3u + variant));
  precise const float across = (4.0 * (at.x - 0.5 * float(variant)) - 1.0 + 0.05) / 0.4;
  const float side = env_smooth(env_unit(across));
  const vec3 base = env_lerp3(tint, lit, side);
  precise const vec3 out_colour = base * (0.8 + 0.2 * colour / 255.0);
  return out_colour;
}

// ---- The backdrop pixel.

bool bd_ground_code(int code) {
  return code == 6 || code == 7 || code == 8 || code == 10;
}

// Whether the backdrop draws the tag-2 pixel at logical position `l` of palette class `cls`,
// and its colour (before rounding) when it does.
bool backdrop_pixel(vec2 l, int cls, out vec3 rgb) {
  rgb = vec3(0.0);
  const int code = bd_code(backdropProjection.w);
  if (cls == kBackdropForegroundClass && code != 8) return false;
  precise const float u = l.x + scrollFraction.z;
  const float y = l.y;
  precise const float line = environmentMotion.x + environmentPlane.x * l.x;
  // The atlas hit of codes 5 and 9, which both the coverage and the position take.
  vec3 atlas = vec3(0.0);
  if (code == 5) atlas = bd_face_planet(u, y, backdropKeep1);
  if (code == 9) atlas = bd_cloud_limb(u, y, backdropKeep1);
  const bvec2 coverage = bd_coverage(u, y, line, cls, code, atlas);
  if (!coverage.x) return false;

  const float time = environmentModes.w == 0u ? 0.0 : environmentMotion.w;
  const vec4 p = backdropProjection;
  const vec3 params = vec3(environmentPlane.z * p.x, p.y == 0.0 ? 1.0 : p.x / p.y, p.z);
  const bool hazy_code = bd_ground_code(code) && code != 8 && backdropKeep1.z < 0.0;
  // The styled sample, and where the far ground of a hazy code dissolves into the plain sky
  // panorama (no shapes) a second one: one loop, so the samplers are compiled once.
  vec2 first_at = vec2(0.0);
  vec3 first_colour = vec3(0.0);
  vec3 sky = vec3(0.0);
  float fade = 1.0;
  for (int pass = 0; pass < image_loop_count(2); ++pass) {
    const int pass_code = pass == 0 ? code : (code == 10 ? 10 : 6);
    const vec2 at = bd_sky_motion(bd_coordinates(u, y, pass_code, pass == 0, atlas));
    const vec3 styled = bd_style(bd_sample_projected(at.x, at.y, pass_code, params), at, time);
    if (pass == 0) {
      first_at = at;
      first_colour = styled;
      if (!(hazy_code && at.y >= 2.0)) break;
      const vec4 q1 = backdropKeep1;
      fade = 1.0 - env_smooth(env_unit(((at.y - 2.0) - q1.x) / max(q1.y - q1.x, 0.0001)));
      if (!(fade < 1.0)) break;
    } else {
      precise const vec3 plain = backdropPaletteSky.w * styled + 255.0 * backdropPaletteSky.rgb;
      sky = plain;
    }
  }

  const float cv = first_at.y;
  vec3 colour = bd_ramp_colour(first_colour);
  const bool limb = code == 9 && cv >= 0.625;
  if (limb) colour = bd_limb_colour(colour);
  const bool ground = bd_ground_code(code) && cv >= 2.0;
  if (ground) {
    if (hazy_code) {
      const float h = env_smooth(env_unit((cv - 2.0) / max(backdropKeep1.y, 0.0001)));
      precise const vec3 hazed = (1.0 - 0.65 * h) * (0.32 * (1.0 - h) * (255.0 - colour) + colour);
      colour = hazed;
    }
    colour = bd_moon_colour(colour, first_at);
  }

  vec4 tint = vec4(0.0, 0.0, 0.0, 1.0);
  if (!limb && (cv < 2.0 || !bd_ground_code(code))) {
    precise const float backdrop_line = environmentMotion.x + environmentPlane.x * u;
    const bool below = y >= backdrop_line;
    tint = below && coverage.y ? backdropPaletteSurface : backdropPaletteSky;
  }
  precise const vec3 tinted = colour * tint.w + 255.0 * tint.rgb;
  rgb = env_lerp3(sky, tinted, fade) * environmentPlane.w;
  return true;
}
