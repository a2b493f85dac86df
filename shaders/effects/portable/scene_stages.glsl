// The scene stages of the effects kernel: persistence and phosphor (32), whole-frame enhancements
// (33), scene items (34), ambient occlusion and depth of field (35), adaptive exposure (36 to 38)
// and the camera response (39). Surface samples come from image_stages.glsl.
//
// CPU references: render/glow/frame_persistence.cpp (FramePersistence), render/enhance/
// global_enhancements.cpp, scene_enhancements.cpp and depth_enhancements.cpp (the three
// apply_*_enhancements), render/glow/adaptive_exposure.cpp (AdaptiveExposure) and render/
// presentation/camera_warp.cpp (apply_camera_response).

const float kSceneBehindSurface = 8.0;

vec3 scene_pixel(ivec2 p) {
  return vec3(read_colour(p).rgb) / 255.0;
}

// ---- The bilinear sampler over the frame: positions clamped to it; a HUD tap gives `current`.

// Tap rules: 0 HUD taps replaced; 1 also taps shielded from a heat haze (`shield` = item depth,
// band centre, band half-width).
bool scene_tap_replaced(ivec2 q, int rule, vec3 shield) {
  if (layer_tag(q) == kTagHud) return true;
  if (rule == 0) return false;
  if (shield.z <= 0.0) return false;
  const vec4 other = image_surface_sample(q);
  if (!image_has_surface(other)) return false;
  return other.w < shield.x - kSceneBehindSurface || abs(other.w - shield.y) < shield.z;
}

vec3 scene_tap(ivec2 q, vec3 current, int rule, vec3 shield) {
  return scene_tap_replaced(q, rule, shield) ? current : scene_pixel(q);
}

vec3 scene_sample_rule(vec2 position, vec3 current, int rule, vec3 shield) {
  const vec2 c = clamp(position, vec2(0.0), vec2(float(width) - 1.0, float(height) - 1.0));
  const ivec2 i0 = ivec2(c);
  const ivec2 i1 = min(i0 + 1, ivec2(int(width) - 1, int(height) - 1));
  const vec2 t = c - vec2(i0);
  const vec3 a = scene_tap(i0, current, rule, shield);
  if (t.x == 0.0 && t.y == 0.0) return a;
  const vec3 b = scene_tap(ivec2(i1.x, i0.y), current, rule, shield);
  const vec3 d = scene_tap(ivec2(i0.x, i1.y), current, rule, shield);
  const vec3 e = scene_tap(i1, current, rule, shield);
  return (a * (1.0 - t.x) + b * t.x) * (1.0 - t.y) + (d * (1.0 - t.x) + e * t.x) * t.y;
}

vec3 scene_sample(vec2 position, vec3 current) {
  return scene_sample_rule(position, current, 0, vec3(0.0));
}

uvec4 scene_to_bytes(vec3 value, uint alpha) {
  return uvec4(uvec3(clamp(value, 0.0, 1.0) * 255.0 + 0.5), alpha);
}

// ---- Stage 32: persistence and phosphor trails.

uvec4 scene_trails(ivec2 p, uvec4 c) {
  const uint tag = layer_tag(p);
  const bool world_pixel = world_tag(tag);
  const uint bits = chromatic;
  if (tag == kTagHud || (!world_pixel && (bits & 1u) == 0u)) {
    imageStore(bloomOutput, p, vec4(0.0));
    return c;
  }
  const float f = intBitsToFloat(pad0);
  const vec3 decay = (bits & 8u) != 0u ? vec3(f * f, f, f * f * f) : vec3(f);
  const vec3 history = (bits & 4u) != 0u ? vec3(0.0) : texelFetch(bloomInput, p, 0).rgb * decay;
  const bool gathers = (bits & (world_pixel ? 2u : 1u)) != 0u;
  const vec3 colour = vec3(c.rgb);
  const vec3 kept = max(history, gathers ? colour : vec3(0.0));
  imageStore(bloomOutput, p, vec4(kept, 0.0));
  const vec3 v = colour + max(kept - colour, 0.0) * float(pad1) / 100.0;
  return uvec4(uvec3(clamp(v + 0.5, 0.0, 255.0)), c.a);
}

// ---- Stage 33: the whole-frame enhancements.

float scene_level(uint flags, uint shift) {
  return float((flags >> shift) & 3u) / 3.0;
}
vec3 scene_above(vec3 v, float threshold) {
  return max(v - threshold, 0.0);
}

// The sampling steps of the whole-frame enhancements, in their order: the base sample, sharpen,
// glow, zoom blur, streaks, light shafts and ghosts; each step's flag shift and tap count.
const uint kSceneStepShift[7] = uint[7](0u, 12u, 4u, 8u, 2u, 0u, 24u);
const int kSceneStepTaps[7] = int[7](1, 4, 16, 4, 12, 8, 3);

// Tap k of sampling step `step` at level l: its position, the threshold it counts above
// (negative: none) and its weight.
vec4 scene_global_tap(int step, int k, vec2 q, float l, float s, vec2 size) {
  if (step == 1) {
    const vec2 offsets[4] = vec2[4](vec2(s, 0.0), vec2(-s, 0.0), vec2(0.0, s), vec2(0.0, -s));
    return vec4(q + offsets[k], -1.0, 0.25);
  }
  if (step == 2) {
    const int ring = k / 8;
    const float a = (1.5 * l + 1.5) * s * float(ring + 1);
    const float b = 0.7071 * a;
    const vec2 offsets[8] = vec2[8](vec2(a, 0.0), vec2(-a, 0.0), vec2(0.0, a), vec2(0.0, -a),
                                    vec2(b, b), vec2(-b, b), vec2(b, -b), vec2(-b, -b));
    return vec4(q + offsets[k % 8], 0.65, ring == 0 ? 0.65 : 0.35);
  }
  if (step == 3) {
    const float f = 0.012 * float(k + 1) * l;
    return vec4(q - f * (q - size / 2.0), -1.0, 0.25);
  }
  if (step == 4) {
    const int n = k / 2 + 1;
    const float offset = 1.5 * s * float(n * n);
    return vec4(q + vec2((k & 1) == 0 ? offset : -offset, 0.0), 0.78, 1.0 / float(n + 1));
  }
  if (step == 5) {
    const float f = 0.055 * float(k + 1);
    return vec4(q + f * (vec2(0.65, 0.12) * size - q), 0.72, 1.0 - f);
  }
  if (step == 6) {
    const vec2 centre = size / 2.0;
    return vec4(centre + -0.35 * float(k + 1) * (q - centre), 0.8, 1.0 / float(k + 1));
  }
  return vec4(q, -1.0, 1.0);
}

vec3 scene_global(ivec2 p, vec3 current) {
  const uint flags = uint(pad0);
  const float time = intBitsToFloat(pad1);
  const float w = float(width), h = float(height), s = float(scale);
  const float fx = float(p.x), fy = float(p.y);
  const float u = (fx + 0.5) * 2.0 / w - 1.0;
  const float v = (fy + 0.5) * 2.0 / h - 1.0;
  const float r2 = u * u + v * v;
  vec2 q = vec2(fx, fy);
  float l = scene_level(flags, 22u);
  if (l > 0.0) q += vec2(l * r2 * u * w * 0.035, l * r2 * v * h * 0.035);
  l = scene_level(flags, 10u);
  if (l > 0.0) {
    q.x += 2.5 * l * s *
           (sin(fy / (18.0 * s) - 1.7 * time) +
            0.35 * sin(fx / (37.0 * s) + fy / (7.0 * s) - 0.9 * time));
    q.y += 0.8 * l * s * sin(fx / (29.0 * s) + fy / (43.0 * s) + 1.2 * time);
  }
  // One sampling loop for every step keeps the kernel small (one inlined sampler, not forty).
  vec3 c = current;
  for (int step = 0; step < image_loop_count(7); ++step) {
    l = step == 0 ? 1.0 : scene_level(flags, kSceneStepShift[step]);
    if (!(l > 0.0)) continue;
    vec3 sum = vec3(0.0);
    for (int k = 0; k < kSceneStepTaps[step]; ++k) {
      const vec4 tap = scene_global_tap(step, k, q, l, s, vec2(w, h));
      vec3 value = scene_sample(tap.xy, current);
      if (tap.z >= 0.0) value = scene_above(value, tap.z);
      sum += value * tap.w;
    }
    switch (step) {
      case 0: c = sum; break;
      case 1: c += 0.65 * l * (c - sum); break;
      case 2: c += l * vec3(1.8, 0.6, 0.2) * sum / 8.0; break;
      case 3: c = c * (1.0 - 0.65 * l) + 0.65 * l * sum; break;
      case 4: c += l * vec3(0.24, 0.55, 1.0) * sum; break;
      case 5: c += 0.14 * l * sum; break;
      case 6: c += l * vec3(0.65, 0.4, 0.8) * sum; break;
    }
  }
  l = scene_level(flags, 14u);
  if (l > 0.0) c *= 1.0 - l * min(0.36 * r2, 1.0);
  l = scene_level(flags, 16u);
  if (l > 0.0) {
    const uint tick = uint(int(floor(24.0 * time)));
    uint g = 1973u * (uint(p.x) / scale) + 9277u * (uint(p.y) / scale) + 26699u * tick;
    g ^= g >> 13u;
    g *= 1274126177u;
    g ^= g >> 16u;
    c += 0.065 * l * (float(g & 1023u) / 1023.0 - 0.5);
  }
  l = scene_level(flags, 18u);
  if (l > 0.0) c *= 1.0 - l * (0.1 + 0.1 * sin(3.14159265 * (fy + 0.5) / s));
  return c;
}

// ---- Stage 34: the scene items.

vec3 scene_items(ivec2 p, vec3 current) {
  const vec4 surface = image_surface_sample(p);
  const float z = image_has_surface(surface) ? surface.w : 0.0;
  const float s = float(scale);
  const float fx = float(p.x), fy = float(p.y);
  vec3 m = current;
  const int count = sceneCamera.w > 0.0 ? int(min(sceneCamera.w, 48.0)) : 0;
  for (int i = 0; i < count; ++i) {
    const vec4 position = sceneData[3 * i];
    const vec4 kind = sceneData[3 * i + 1];
    const vec4 extra = sceneData[3 * i + 2];
    const float dx = fx - position.x, dy = fy - position.y;
    const float radius = position.z, e = position.w;
    const float type = kind.x, item_depth = kind.y, age = kind.z;
    const float reach = 4.0 * s + radius;
    const bool rain = type == 4.0;
    if (abs(dx) > reach || abs(dy) > reach * (rain ? 5.0 : 1.0)) continue;
    if (type == 1.0) {
      if (!(z > 0.0)) continue;
      const float focal = sceneCamera.z;
      const vec3 lv = vec3(extra.x - (fx - sceneCamera.x) * z / focal,
                           extra.y - (fy - sceneCamera.y) * z / focal, item_depth - z);
      const float r = length(lv);
      const float falloff = max(1.0 - r / extra.w, 0.0);
      const float facing = dot(lv, surface.xyz) / max(r, 1.0);
      const float light = (0.8 * max(facing, 0.0) + 0.2) * e * falloff * falloff;
      const vec3 colour = age > 0.0 ? vec3(1.0, 0.45, 0.12) : vec3(0.25, 0.6, 1.0);
      m += light * colour * 1.2;
      continue;
    }
    if (z > 0.0 && item_depth > z + kSceneBehindSurface) continue;
    const float g = sqrt(dx * dx + dy * dy / (rain ? 25.0 : 1.0));
    if (type == 0.0 || type == 8.0) {
      // The shock ring and the heat haze share one sampler call (a smaller kernel).
      vec2 at;
      int rule = 0;
      float keep, take, lift = 0.0;
      if (type == 0.0) {
        const float ring = max(1.0 - abs(g - radius) / max(0.08 * radius, 2.0 * s), 0.0);
        const float w = e * ring;
        const float k2 = 3.0 * w * s / max(g, 1.0);
        at = vec2(fx + dx * k2, fy + dy * k2);
        keep = 1.0 - ring / 2.0;
        take = ring / 2.0;
        lift = 0.1 * w;
      } else {
        if (z > 0.0 && extra.y > abs(z - extra.x)) continue;
        const float w = e * max(1.0 - g / max(0.5, radius), 0.0);
        const float b = max(radius, 1.0);
        const float u = dx / b, v = dy / b;
        at = vec2(fx + 6.0 * s * sin(4.0 * u + 3.0 * v - 8.0 * age),
                  fy + 4.0 * s * cos(4.0 * v - 2.0 * u - 6.0 * age));
        rule = 1;
        keep = 1.0 - w;
        take = w;
      }
      const vec3 sampled = scene_sample_rule(at, current, rule, vec3(item_depth, extra.x, extra.y));
      m = m * keep + sampled * take + lift;
    } else if (type == 7.0) {
      const float angle = 11.0 * age;
      const float cs = cos(angle), sn = sin(angle);
      const float h = max(abs(dx * cs - dy * sn), abs(dx * sn + dy * cs));
      const float w = e * clamp((radius - h) / max(s / 2.0, 0.5), 0.0, 1.0);
      m = m * (1.0 - w) + w * extra.xyz;
    } else {
      const float g2 = max(1.0 - g / max(0.5, radius), 0.0);
      m += e * g2 * g2 * extra.xyz;
    }
  }
  return m;
}

// ---- Stage 35: ambient occlusion and depth of field.

// The depth a tap reads: a surface's depth on a non-HUD pixel inside the frame, else -1.
float scene_tap_depth(ivec2 q) {
  if (q.x < 0 || q.y < 0 || !effects_inside(q) || layer_tag(q) == kTagHud) return -1.0;
  const vec4 other = image_surface_sample(q);
  return image_has_surface(other) ? other.w : -1.0;
}

float scene_occlusion(ivec2 p, vec4 surface) {
  const uint level = depthModes.x & 3u;
  if (level == 0u) return 1.0;
  const float s = float(scale);
  const float depth = surface.w;
  const float focal = max(depthCamera.z, 1.0);
  const vec2 centre = depthCamera.xy;
  const float radius = clamp(160.0 * focal / depth, 2.0 * s, 24.0 * s);
  const vec2 own = (vec2(p) - centre) * depth / focal;
  const uint count = 8u * level + 8u;
  vec2 direction = vec2(1.0, 0.0);
  float sum = 0.0;
  for (uint i = 0u; i < count; ++i) {
    const float distance = sqrt((float(i) + 0.5) / float(count)) * radius;
    const vec2 at = vec2(p) + direction * distance;
    direction = vec2(direction.x * -0.7373689 - direction.y * 0.6754903,
                     direction.x * 0.6754903 + direction.y * -0.7373689);
    const float d = scene_tap_depth(ivec2(floor(at)));
    if (!(d > 0.0)) continue;
    const vec3 w = vec3((at - centre) * d / focal - own, d - depth);
    const float r = length(w);
    const float facing = dot(w, surface.xyz) / max(r, 1.0);
    sum += max(1.0 - r / 240.0, 0.0) * max(facing - 0.08, 0.0);
  }
  const float occlusion = float(level) / 3.0 * (sum / float(count)) * 1.8;
  return 1.0 - min(occlusion, 0.7);
}

vec3 scene_focus(ivec2 p, vec4 surface, vec3 current) {
  const uint level = (depthModes.x >> 2u) & 3u;
  if (level == 0u) return current;
  const float s = float(scale);
  const float depth = surface.w;
  const float focus = max(depthCamera.w, 32.0);
  const float off_focus = max(abs(depth - focus) - 0.12 * focus, 0.0);
  const float blur = float(level) / 3.0 * min(off_focus / max(depth, focus), 1.0) * 3.0 * s;
  if (!(blur > 0.25)) return current;
  const float window = max(0.1 * depth, 48.0);
  const float weights[5] = float[5](1.0, 4.0, 6.0, 4.0, 1.0);
  vec3 sum = vec3(0.0);
  float total = 0.0;
  for (int j = -2; j <= image_loop_count(2); ++j) {
    const float ty = float(p.y) + float(j) * blur / 2.0;
    for (int i = -2; i <= image_loop_count(2); ++i) {
      const float tx = float(p.x) + float(i) * blur / 2.0;
      const float tap = scene_tap_depth(ivec2(floor(vec2(tx, ty))));
      if (!(tap > 0.0) || abs(tap - depth) > window) continue;
      const float w = weights[i + 2] * weights[j + 2];
      sum += w * scene_sample(vec2(tx, ty), current);
      total += w;
    }
  }
  return sum / max(total, 1.0);
}

// ---- Stages 36 to 38: adaptive exposure.

void scene_exposure_histogram() {
  const uint lane = gl_LocalInvocationIndex;
  exposureHistogram[lane] = 0u;
  barrier();
  const ivec2 origin = ivec2(gl_GlobalInvocationID.xy) * 4;
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      const ivec2 q = origin + ivec2(i, j);
      if (!effects_inside(q) || layer_tag(q) == kTagHud) continue;
      const uvec4 c = read_colour(q);
      if (c.a == 0u) continue;
      const float l = 0.2126 * srgb_to_linear(float(c.r) / 255.0) +
                      0.7152 * srgb_to_linear(float(c.g) / 255.0) +
                      0.0722 * srgb_to_linear(float(c.b) / 255.0);
      if (l < 1.0 / 1024.0) continue;
      const int bin = clamp(int((log2(l) + 10.0) * 6.4), 0, 63);
      atomicAdd(exposureHistogram[bin], 1u);
    }
  }
  barrier();
  const uint tiles_x = (width + 31u) / 32u;
  const uint tile = gl_WorkGroupID.y * tiles_x + gl_WorkGroupID.x;
  imageStore(bloomOutput, ivec2(int(lane), int(tile)), vec4(float(exposureHistogram[lane])));
}

void scene_exposure_update() {
  const uint lane = gl_LocalInvocationIndex;
  const uint tiles = ((width + 31u) / 32u) * ((height + 31u) / 32u);
  uint column = 0u;
  for (uint t = 0u; t < tiles; ++t)
    column += uint(texelFetch(bloomInput, ivec2(int(lane), int(t)), 0).r);
  exposureHistogram[lane] = column;
  barrier();
  if (lane != 0u) return;
  uint n = 0u;
  for (uint i = 0u; i < 64u; ++i) n += exposureHistogram[i];
  float target = 0.0;
  const uint trim = n / 20u;
  float sum = 0.0, weight = 0.0;
  uint start = 0u;
  for (uint i = 0u; i < 64u; ++i) {
    const uint low = max(start, trim);
    const uint high = min(start + exposureHistogram[i], n - trim);
    if (high > low) {
      sum += float(high - low) * ((float(i) + 0.5) / 6.4 - 10.0);
      weight += float(high - low);
    }
    start += exposureHistogram[i];
  }
  if (weight > 0.0) {
    const float limit = float(pad1) / 2.0;
    target = clamp(-2.4739313 - sum / weight, -limit, limit);
  }
  float e = 0.0;
  if (chromatic == 0u) {
    const float previous = texelFetch(bloomCore, ivec2(0), 0).r;
    const float tau = target < previous ? 0.25 : 0.8;
    e = previous + (target - previous) * (1.0 - exp(-intBitsToFloat(pad0) / tau));
  }
  imageStore(bloomOutput, ivec2(0), vec4(e));
}

uvec4 scene_exposure_apply(ivec2 p, uvec4 c) {
  if (layer_tag(p) == kTagHud || c.a == 0u) return c;
  const float e = texelFetch(bloomInput, ivec2(0), 0).r;
  if (e == 0.0) return c;
  const float gain = exp2(e);
  uvec4 out_colour = c;
  for (int k = 0; k < 3; ++k) {
    const float v = min(srgb_to_linear(float(c[k]) / 255.0) * gain, 1.0);
    out_colour[k] = uint(clamp(round(linear_to_srgb(v) * 255.0), 0.0, 255.0));
  }
  return out_colour;
}

// ---- Stage 39: the camera response.

uvec4 scene_camera_response(ivec2 p) {
  const vec2 centre = environmentMotion.xy;
  const vec2 reference = environmentMotion.zw * environmentPlane.x;
  const vec3 e = vec3((vec2(p) - centre) / reference, 1.0);
  const vec3 q = vec3(dot(backdropProjection.xyz, e), dot(backdropKeep0.xyz, e),
                      dot(backdropKeep1.xyz, e));
  const vec2 right_bottom = vec2(float(width) - 1.0, float(height) - 1.0);
  const vec2 at = clamp(centre + environmentMotion.zw * q.xy / q.z, vec2(0.0), right_bottom);
  const ivec2 i0 = ivec2(at);
  const ivec2 i1 = min(i0 + 1, ivec2(int(width) - 1, int(height) - 1));
  const vec2 t = at - vec2(i0);
  const vec4 a = vec4(read_colour(i0)), b = vec4(read_colour(ivec2(i1.x, i0.y)));
  const vec4 c = vec4(read_colour(ivec2(i0.x, i1.y))), d = vec4(read_colour(i1));
  const vec4 v = (a * (1.0 - t.x) + b * t.x) * (1.0 - t.y) + (c * (1.0 - t.x) + d * t.x) * t.y;
  return uvec4(clamp(round(v), 0.0, 255.0));
}

bool run_scene_stage() {
  if (stage < 32u || stage > 39u) return false;
  if (stage == 36u) {
    scene_exposure_histogram();
    return true;
  }
  if (stage == 37u) {
    scene_exposure_update();
    return true;
  }
  const ivec2 p = effects_pixel();
  if (!effects_inside(p)) return true;
  uvec4 c = read_colour(p);
  const bool hud = layer_tag(p) == kTagHud;
  switch (stage) {
    case 32u: c = scene_trails(p, c); break;
    case 33u:
      if (!hud) c = scene_to_bytes(scene_global(p, vec3(c.rgb) / 255.0), c.a);
      break;
    case 34u:
      if (!hud) c = scene_to_bytes(scene_items(p, vec3(c.rgb) / 255.0), c.a);
      break;
    case 35u: {
      const vec4 surface = image_surface_sample(p);
      if (hud || !image_has_surface(surface)) break;
      const vec3 current = vec3(c.rgb) / 255.0;
      const vec3 focused = scene_focus(p, surface, current);
      c = scene_to_bytes(scene_occlusion(p, surface) * focused, c.a);
      break;
    }
    case 38u: c = scene_exposure_apply(p, c); break;
    case 39u: c = scene_camera_response(p); break;
  }
  write_colour(p, c);
  return true;
}
