// Motion blur reconstruction on the GPU: every moving world pixel is splatted along its screen
// motion at each instant of a virtual shutter, nearer splats hiding farther ones; the instants are
// averaged in linear light, and where moving content swept away the underlay shows. Particles can
// be exposed with the blur as analytic shapes, from the uniform block or (RESIDENT_PARTICLES)
// from a buffer another pass left on the GPU.
//
// One dispatch per stage: 0 clears the per-pixel state (first instant only), 1 marks the pixels
// that moving splats reach with the nearest depth reaching them, 2 adds the splats that are not
// hidden, 3 resolves the instant into the integral and, on the last instant, writes the output.
//
// CPU reference: render/motion/motion_blur.cpp:reconstruct_motion_blur (without particles); the
// particle drawing: tests/render/gpu/effects/motion_blur_reference.cpp:expose_particles.
#version 450
#extension GL_EXT_samplerless_texture_functions : require

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 0) uniform texture2D sourceColour;
layout(set = 0, binding = 1) uniform texture2D underlayColour;
// Composed pixel words: the layer tag in bits 8-15.
layout(std430, set = 0, binding = 2) readonly buffer Ownership {
  uint ownership[];
};
// View depth per pixel, or (historyValid bit 2) the surface records, depth fourth.
layout(std430, set = 0, binding = 3) readonly buffer Depth {
  float depthValues[];
};
layout(std430, set = 0, binding = 4) readonly buffer Motion {
  vec4 motion[];
};
#if RESIDENT_PARTICLES
// Element 0 (-, centre y, -, count), 1 (vertical scale, ...), particles from 2 (three each),
// previous positions from 146.
layout(std430, set = 0, binding = 5) readonly buffer ResidentParticles {
  vec4 residentParticles[];
};
#endif

layout(set = 1, binding = 0, rgba8) uniform writeonly image2D outputColour;
// Words 0..N-1 the nearest depth reaching a pixel (float bits), N..2N-1 the moving flag; with
// particles 2N..4N-1 the mask of the particles near it.
layout(std430, set = 1, binding = 1) buffer Nearest {
  uint nearest[];
};
// Per pixel: linear r, g, b times the weight, and the weight, in 1/4096.
layout(std430, set = 1, binding = 2) buffer Sums {
  uint sums[];
};
// Per pixel: the linear colour summed over the instants, and whether it has started.
layout(std430, set = 1, binding = 3) buffer Integral {
  vec4 integral[];
};

// The uniform blocks, read as rows of four words. The software device compiles a shader anew
// for every new value of a uniform that steers its control flow when the uniform is read at a
// fixed offset, which would make each of the 3S + 1 passes of a call a compilation; rows read
// through an index it cannot fold (the work group's z, always 0) keep one compiled shader.
// Settings (48 bytes): width, height, stage, sampleIndex; sampleCount, historyValid (bit 0
// history valid, bit 1 depth or surfaces, bit 2 surfaces only), guideJitter; shutter (over
// interval), radius, depthTolerance, time.
layout(std140, set = 2, binding = 0) uniform Settings {
  uvec4 settingsRows[3];
};
// ParticleSettings (3088 bytes): uniformParticleCount, particleScale, particleExposure, a pad;
// per particle (x, y, radius, opacity), (kind, depth, phase, -), colour; then per particle its
// previous x, y, depth and whether it is known.
layout(std140, set = 2, binding = 1) uniform ParticleSettings {
  uvec4 particleHeader[1];
  vec4 particleData[144];
  vec4 particlePrevious[48];
};

uvec4 settings_row(uint row) {
  return settingsRows[row + gl_WorkGroupID.z];
}
uint frame_width() {
  return settings_row(0u).x;
}
uint frame_height() {
  return settings_row(0u).y;
}
uint stage_number() {
  return settings_row(0u).z;
}
uint sample_index() {
  return settings_row(0u).w;
}
uint sample_count() {
  return settings_row(1u).x;
}
uint history_bits() {
  return settings_row(1u).y;
}
vec2 guide_jitter() {
  return uintBitsToFloat(settings_row(1u).zw);
}
float shutter_ratio() {
  return uintBitsToFloat(settings_row(2u).x);
}
float blur_radius() {
  return uintBitsToFloat(settings_row(2u).y);
}
float depth_tolerance() {
  return uintBitsToFloat(settings_row(2u).z);
}
float instant() {
  return uintBitsToFloat(settings_row(2u).w);
}
uint block_particle_count() {
  return particleHeader[gl_WorkGroupID.z].x;
}
float particle_scale() {
  return uintBitsToFloat(particleHeader[gl_WorkGroupID.z].y);
}
float particle_exposure() {
  return uintBitsToFloat(particleHeader[gl_WorkGroupID.z].z);
}

const uint kInfinityBits = 0x7F800000u;
const float kWeightScale = 4096.0;

bool finite(float v) {
  return (floatBitsToUint(v) & 0x7F800000u) != 0x7F800000u;
}

bool positive_finite(float v) {
  return finite(v) && v > 0.0;
}

uint pixel_count() {
  return frame_width() * frame_height();
}

uint index_of(ivec2 p) {
  return uint(p.y) * frame_width() + uint(p.x);
}

bool inside(ivec2 p) {
  return p.x >= 0 && p.y >= 0 && uint(p.x) < frame_width() && uint(p.y) < frame_height();
}

// The frame has a history to move from over a shutter that is open.
bool history_moves() {
  return (history_bits() & 1u) != 0u && shutter_ratio() > 0.0;
}

// World pixels: tags 0 to 5, tag 1 only where the GPU raster drew it (bit 28).
bool owned(uint word) {
  const uint tag = (word >> 8u) & 0xFFu;
  return tag <= 5u && (tag != 1u || (word & (1u << 28u)) != 0u);
}

float depth_of(uint i) {
  if ((history_bits() & 4u) != 0u) {
    const uint word = ownership[i];
    const bool surface = (word & (1u << 24u)) != 0u && ((word >> 16u) & 0xFFu) == (word & 0xFFu);
    return surface ? depthValues[4u * i + 3u] : 0.0;
  }
  return depthValues[i];
}

float srgb_to_linear(float c) {
  return c <= 0.04045 ? c / 12.92 : pow((c + 0.055) / 1.055, 2.4);
}

vec3 linear_of(vec3 c) {
  return vec3(srgb_to_linear(c.r), srgb_to_linear(c.g), srgb_to_linear(c.b));
}

float linear_to_srgb(float c) {
  return c <= 0.0031308 ? 12.92 * c : 1.055 * pow(c, 1.0 / 2.4) - 0.055;
}

vec3 srgb_of(vec3 c) {
  return vec3(linear_to_srgb(c.r), linear_to_srgb(c.g), linear_to_srgb(c.b));
}

vec3 round8(vec3 c) {
  return floor(clamp(c, 0.0, 1.0) * 255.0 + 0.5) / 255.0;
}

// ---- What every stage knows of its pixel.

struct PixelState {
  float g;       // guide depth, 0 without guide
  bool valid;    // owned, not transparent, with a positive finite guide depth
  vec2 v;        // blur vector over the shutter
  uint own_nearest;
};

// The guide: the pixel itself, or with jitter the nearest owned bilinear tap of the jittered
// position (on equal depth the larger weight, then the first in row order).
bool find_guide(ivec2 p, out uint guide, out float g) {
  guide = 0u;
  g = 0.0;
  if ((history_bits() & 2u) == 0u) return false;
  if (guide_jitter() == vec2(0.0)) {
    guide = index_of(p);
    g = depth_of(guide);
    return true;
  }
  const vec2 q = vec2(p) + guide_jitter();
  const vec2 base = floor(q);
  const vec2 f = q - base;
  const vec4 weights = vec4((1.0 - f.x) * (1.0 - f.y), f.x * (1.0 - f.y), (1.0 - f.x) * f.y,
                            f.x * f.y);
  bool found = false;
  float best_weight = 0.0;
  for (int k = 0; k < 4; ++k) {
    const ivec2 tap = clamp(ivec2(base) + ivec2(k & 1, k >> 1), ivec2(0),
                            ivec2(frame_width() - 1u, frame_height() - 1u));
    const uint i = index_of(tap);
    const float depth = depth_of(i);
    if (!(weights[k] > 0.0) || !owned(ownership[i]) || !positive_finite(depth)) continue;
    if (!found || depth < g || (depth == g && weights[k] > best_weight)) {
      found = true;
      guide = i;
      g = depth;
      best_weight = weights[k];
    }
  }
  return found;
}

vec2 blur_vector(uint guide, float g) {
  const vec4 m = motion[guide];
  if (m.w != 1.0 || !finite(m.x) || !finite(m.y) || !finite(m.z)) return vec2(0.0);
  if (abs(m.z - g) > max(0.001, 1e-5 * abs(g))) return vec2(0.0);
  const float a = max(abs(m.x), abs(m.y));
  if (a == 0.0) return vec2(0.0);
  const vec2 scaled = a > 1e20 ? m.xy * 1e-20 : m.xy;
  const vec2 u = scaled / max(abs(scaled.x), abs(scaled.y));
  const float full = a * shutter_ratio() * length(u);
  const float len = min(2.0 * blur_radius(), full);
  if (!(len >= 0.01)) return vec2(0.0);
  // Unshortened, the vector is the motion times the ratio, taken as it is: rebuilt from its
  // direction it would be off by a rounding step, and a splat that lands a rounding step beside
  // a pixel reaches its neighbour with a weight that hides that pixel without adding to it.
  return full <= 2.0 * blur_radius() ? m.xy * shutter_ratio() : u / length(u) * len;
}

PixelState pixel_state(ivec2 p, float alpha) {
  PixelState s;
  uint guide;
  const bool has_guide = find_guide(p, guide, s.g);
  if (!has_guide) s.g = 0.0;
  s.valid = owned(ownership[index_of(p)]) && alpha != 0.0 && positive_finite(s.g);
  s.v = vec2(0.0);
  if (s.valid && history_moves()) s.v = blur_vector(guide, s.g);
  const bool is_static = s.valid && s.v == vec2(0.0);
  s.own_nearest = is_static ? floatBitsToUint(s.g) : kInfinityBits;
  return s;
}

// ---- Particles.

struct Particle {
  vec2 position;
  float radius;
  float opacity;
  float kind;
  float depth;
  float phase;
  vec3 colour;
  vec4 previous;  // x, y, depth, valid
  float aspect;   // height over width of its shape
};

uint particle_count() {
#if RESIDENT_PARTICLES
  return min(block_particle_count(), uint(clamp(residentParticles[0].w, 0.0, 48.0)));
#else
  return min(block_particle_count(), 48u);
#endif
}

Particle particle(uint k) {
#if RESIDENT_PARTICLES
  const vec4 r0 = residentParticles[2u + 3u * k];
  const vec4 r1 = residentParticles[3u + 3u * k];
  const vec4 r2 = residentParticles[4u + 3u * k];
  vec4 previous = residentParticles[146u + k];
  // The writer's frame is squeezed vertically about its centre.
  const float centre = residentParticles[0].y;
  const float scale = residentParticles[1].x;
#else
  const vec4 r0 = particleData[3u * k];
  const vec4 r1 = particleData[3u * k + 1u];
  const vec4 r2 = particleData[3u * k + 2u];
  vec4 previous = particlePrevious[k];
  const float centre = 0.0;
  const float scale = 1.0;
#endif
  Particle q;
  q.position = vec2(r0.x, centre + (r0.y - centre) * scale);
  previous.y = centre + (previous.y - centre) * scale;
  q.radius = r0.z;
  q.opacity = r0.w;
  q.kind = r1.x;
  q.depth = r1.y;
  q.phase = r1.z;
  q.colour = r2.rgb;
  q.previous = previous;
  q.aspect = (q.kind == 4.0 ? 5.0 : 1.0) * scale;
  return q;
}

bool particle_moves(Particle q) {
  return q.previous.w != 0.0 && history_moves() && sample_count() > 1u;
}

// The particles of the block as a 64-bit set (particle k in bit k mod 32 of word k / 32); the
// loops walk the set bits of such sets, in ascending order.
uvec2 particle_set() {
  const uint count = particle_count();
  return uvec2(count >= 32u ? 0xFFFFFFFFu : (1u << count) - 1u,
               count > 32u ? (1u << (count - 32u)) - 1u : 0u);
}

// The particles whose shapes can reach the pixel at any instant.
uvec2 particle_mask(ivec2 p) {
  uvec2 mask = uvec2(0u);
  const uvec2 set = particle_set();
  for (uint word = 0u; word < 2u; ++word) {
    uint bits = set[word];
    while (bits != 0u) {
      const uint k = 32u * word + uint(findLSB(bits));
      bits &= bits - 1u;
      const Particle q = particle(k);
      const bool moves = particle_moves(q);
      const float r = moves ? max(q.radius, q.radius * q.depth / 32.0) : q.radius;
      const float reach = r + 4.0 * particle_scale();
      const float blur = moves ? blur_radius() : 0.0;
      if (abs(float(p.x) - q.position.x) <= reach + blur + 2.0 &&
          abs(float(p.y) - q.position.y) <= reach * q.aspect + blur + 2.0) {
        mask[word] |= 1u << (k & 31u);
      }
    }
  }
  return mask;
}

// Draws the masked particles at this instant over an sRGB colour.
// Draws particle k at this instant over the sRGB colour of pixel p.
vec3 draw_particle(vec3 colour, uint k, ivec2 p, float pixel_nearest) {
  const Particle q = particle(k);
  vec2 position = q.position;
  float depth = q.depth;
  float size = q.radius;
  float phase = q.phase;
  if (q.previous.w != 0.0 && history_moves()) {
    const vec3 d = (q.previous.xyz - vec3(q.position, q.depth)) * shutter_ratio();
    if (finite(d.x) && finite(d.y) && finite(d.z)) {
      // Its motion, like a pixel's, reaches at most twice the blur radius.
      const float m = max(abs(d.x), abs(d.y));
      const float k_limit = m > 0.0 ? min(1.0, 2.0 * blur_radius() / m / length(d.xy / m)) : 1.0;
      depth = q.depth + d.z * instant() * k_limit;
      if (depth < 32.0 || depth > 10000.0) return colour;
      position = q.position + d.xy * instant() * k_limit;
      size = q.radius * q.depth / depth;
      if (q.kind == 7.0) phase = q.phase - instant() * particle_exposure() * k_limit;
    }
  }
  if (positive_finite(pixel_nearest) && pixel_nearest + 8.0 < depth) return colour;
  const float dx = float(p.x) - position.x;
  const float dy = float(p.y) - position.y;
  const float extent = size + 4.0 * particle_scale();
  if (abs(dx) > extent || abs(dy) > extent * q.aspect) return colour;
  if (q.kind == 7.0) {
    const float angle = 11.0 * phase;
    const float rx = dx * cos(angle) - dy * sin(angle);
    const float ry = dx * sin(angle) + dy * cos(angle);
    const float coverage =
        clamp((size - max(abs(rx), abs(ry))) / max(0.5, 0.5 * particle_scale()), 0.0, 1.0) *
        q.opacity;
    return colour * (1.0 - coverage) + q.colour * coverage;
  }
  const float f = max(0.0, 1.0 - length(vec2(dx, dy / q.aspect)) / max(size, 0.5));
  return colour + q.colour * (f * f) * q.opacity;
}

// Draws the masked particles, in ascending order, over an sRGB colour (8-bit rounding before
// and after).
vec3 draw_particles(vec3 colour, uvec2 mask, ivec2 p, float pixel_nearest) {
  colour = round8(colour);
  for (uint word = 0u; word < 2u; ++word) {
    uint bits = mask[word];
    while (bits != 0u) {
      const uint k = 32u * word + uint(findLSB(bits));
      bits &= bits - 1u;
      colour = draw_particle(colour, k, p, pixel_nearest);
    }
  }
  return round8(colour);
}

// ---- Stages.

void splat(ivec2 p, PixelState s, vec3 linear) {
  const vec2 q = vec2(p) + s.v * instant();
  const vec2 base = floor(q);
  const vec2 f = q - base;
  const vec4 weights = vec4((1.0 - f.x) * (1.0 - f.y), f.x * (1.0 - f.y), (1.0 - f.x) * f.y,
                            f.x * f.y);
  const uint n = pixel_count();
  for (int k = 0; k < 4; ++k) {
    const ivec2 target = ivec2(base) + ivec2(k & 1, k >> 1);
    if (!(weights[k] > 0.0) || !inside(target)) continue;
    const uint t = index_of(target);
    if (!owned(ownership[t]) || texelFetch(sourceColour, target, 0).a == 0.0) continue;
    if (stage_number() == 1u) {
      atomicMin(nearest[t], floatBitsToUint(s.g));
      atomicOr(nearest[n + t], 1u);
    } else {
      const float hit = uintBitsToFloat(nearest[t]);
      if (s.g - hit > max(0.01, hit * depth_tolerance())) continue;
      const float k_weight = floor(weights[k] * kWeightScale + 0.5);
      atomicAdd(sums[4u * t], uint(floor(linear.r * k_weight + 0.5)));
      atomicAdd(sums[4u * t + 1u], uint(floor(linear.g * k_weight + 0.5)));
      atomicAdd(sums[4u * t + 2u], uint(floor(linear.b * k_weight + 0.5)));
      atomicAdd(sums[4u * t + 3u], uint(k_weight));
    }
  }
}

void resolve(ivec2 p, PixelState s, vec4 source) {
  const uint i = index_of(p);
  const uint n = pixel_count();
  const bool last = sample_index() + 1u == sample_count();
  const bool with_particles = particle_count() > 0u;
  const uvec2 mask = with_particles ? uvec2(nearest[2u * n + i], nearest[3u * n + i]) : uvec2(0u);
  const bool moving = nearest[n + i] != 0u;
  const float pixel_nearest = uintBitsToFloat(nearest[i]);
  const vec4 underlay = texelFetch(underlayColour, p, 0);
  const bool is_static = s.valid && s.v == vec2(0.0);
  const bool shows_source = !owned(ownership[i]) || source.a == 0.0;

  if (mask == uvec2(0u) && !moving) {
    if (last) imageStore(outputColour, p, source);
  } else {
    vec4 total = integral[i];
    if (mask == uvec2(0u) && total.w == 0.0) {
      // The instants before this pixel was first reached showed it unmoved.
      const vec3 before = linear_of(is_static ? source.rgb : underlay.rgb);
      total = vec4(before * float(sample_index()), 1.0);
    }
    vec3 colour = vec3(sums[4u * i], sums[4u * i + 1u], sums[4u * i + 2u]);
    float weight = float(sums[4u * i + 3u]);
    if (is_static && s.g - pixel_nearest <= max(0.01, pixel_nearest * depth_tolerance())) {
      colour += linear_of(source.rgb) * kWeightScale;
      weight += kWeightScale;
    }
    const float cover = min(weight / kWeightScale, 1.0);
    const vec3 average = weight > 0.0 ? colour / weight : vec3(0.0);
    if (mask == uvec2(0u)) {
      total.rgb += average * cover + linear_of(underlay.rgb) * (1.0 - cover);
    } else {
      const vec3 front = draw_particles(srgb_of(average), mask, p, pixel_nearest);
      const vec3 behind =
          draw_particles(positive_finite(s.g) ? underlay.rgb : source.rgb, mask, p, pixel_nearest);
      total.rgb += linear_of(front) * cover + linear_of(behind) * (1.0 - cover);
    }
    integral[i] = total;
    if (last) {
      const bool unblurred = shows_source || (mask == uvec2(0u) && !moving);
      const vec3 result = srgb_of(clamp(total.rgb / float(sample_count()), 0.0, 1.0));
      imageStore(outputColour, p, unblurred ? source : vec4(result, source.a));
    }
  }
  nearest[i] = s.own_nearest;
  for (uint c = 0u; c < 4u; ++c) sums[4u * i + c] = 0u;
}

void main() {
  const ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  if (!inside(p)) return;
  const uint i = index_of(p);
  const uint n = pixel_count();
  const vec4 source = texelFetch(sourceColour, p, 0);
  const PixelState s = pixel_state(p, source.a);
  if (stage_number() == 0u) {
    nearest[i] = s.own_nearest;
    nearest[n + i] = 0u;
    for (uint c = 0u; c < 4u; ++c) sums[4u * i + c] = 0u;
    integral[i] = vec4(0.0);
    if (particle_count() > 0u) {
      const uvec2 mask = particle_mask(p);
      nearest[2u * n + i] = mask.x;
      nearest[3u * n + i] = mask.y;
    }
  } else if (stage_number() == 1u || stage_number() == 2u) {
    if (!s.valid || s.v == vec2(0.0)) return;
    if (stage_number() == 1u) atomicOr(nearest[n + i], 1u);
    splat(p, s, linear_of(source.rgb));
  } else {
    resolve(p, s, source);
  }
}
