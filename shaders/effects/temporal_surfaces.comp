// Re-aligns the composed frame's pixel words and surface records to the un-jittered grid of the
// target size: a HUD pixel of the final frame (and, at another size, background artwork without
// bit 27) keeps its own word with the surface cleared; any other pixel takes the nearest source
// pixel, over a world pixel the nearest world surface among the four bilinear taps of its
// jittered position, and keeps its surface only when the surface record agrees with the word.
//
// CPU reference: tests/render/gpu/effects/temporal_aa_reference.cpp:temporal_surfaces.
#version 450
#extension GL_GOOGLE_include_directive : require

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

#include "composed_pixel.glsl"
#include "unfolded_uniforms.glsl"

layout(std430, set = 0, binding = 0) readonly buffer SourcePixels {
  uint sourcePixels[];
};
layout(std430, set = 0, binding = 1) readonly buffer SourceSurfaces {
  vec4 sourceSurfaces[];
};
layout(std430, set = 0, binding = 2) readonly buffer SourceDepth {
  float sourceDepth[];
};
layout(std430, set = 0, binding = 3) readonly buffer ProtectedPixels {
  uint protectedPixels[];
};
layout(std430, set = 1, binding = 0) writeonly buffer TargetPixels {
  uint targetPixels[];
};
layout(std430, set = 1, binding = 1) writeonly buffer TargetSurfaces {
  vec4 targetSurfaces[];
};

struct SurfaceSettings {
  uint width;  // target size
  uint height;
  vec2 jitter;
  uint sourceWidth;
  uint sourceHeight;
  uint pad0;
  uint pad1;
};
layout(std140, set = 2, binding = 0) uniform Settings {
  SurfaceSettings settingsBlock[1];
};
// The block as main reads it (unfolded_uniforms.glsl).
SurfaceSettings settings;

const uint kSurfacePresentBit = 1u << 24u;

uint source_index(ivec2 p) {
  return uint(p.y) * settings.sourceWidth + uint(p.x);
}

void write_target(uint i, uint word, vec4 surface) {
  targetPixels[i] = word;
  targetSurfaces[i] = surface;
}

// Among the four bilinear taps of j, the world pixel with the nearest finite positive depth
// (the larger weight on a tie); `fallback` when none.
ivec2 nearest_world_tap(vec2 j, ivec2 fallback) {
  const ivec2 last = ivec2(int(settings.sourceWidth) - 1, int(settings.sourceHeight) - 1);
  const vec2 base = floor(j);
  precise const vec2 f = j - base;
  float best_depth = 3.402823e38;
  float best_weight = -1.0;
  ivec2 winner = fallback;
  for (int dy = 0; dy < 2; ++dy) {
    for (int dx = 0; dx < 2; ++dx) {
      const ivec2 tap = min(ivec2(base) + ivec2(dx, dy), last);
      precise const float weight = (dx == 1 ? f.x : 1.0 - f.x) * (dy == 1 ? f.y : 1.0 - f.y);
      const uint k = source_index(tap);
      if (!(weight > 0.0) || !world_pixel(sourcePixels[k])) continue;
      const float depth = sourceDepth[k];
      if (!finite_value(depth) || !(depth > 0.0)) continue;
      if (depth < best_depth || (depth == best_depth && weight > best_weight)) {
        best_depth = depth;
        best_weight = weight;
        winner = tap;
      }
    }
  }
  return winner;
}

void main() {
  settings = settingsBlock[unfolded_uniform_row()];
  const ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  if (p.x >= int(settings.width) || p.y >= int(settings.height)) return;
  const uint i = uint(p.y) * settings.width + uint(p.x);

  const uint q = protectedPixels[i];
  const uint tag = pixel_tag(q);
  const bool resized =
      settings.sourceWidth != settings.width || settings.sourceHeight != settings.height;
  if (tag == kTagHud || (resized && tag == kTagBackground && (q & kShownFlag27) == 0u)) {
    write_target(i, q & ~kSurfaceBits, vec4(0.0));
    return;
  }

  const vec2 source_size = vec2(float(settings.sourceWidth), float(settings.sourceHeight));
  const vec2 last = source_size - 1.0;
  precise const vec2 s =
      (vec2(p) + 0.5) * source_size / vec2(float(settings.width), float(settings.height));
  ivec2 n = ivec2(clamp(s, vec2(0.0), last));
  precise const vec2 j = clamp(s - 0.5 + settings.jitter, vec2(0.0), last);
  if (world_pixel(sourcePixels[source_index(n)])) n = nearest_world_tap(j, n);

  const uint word = sourcePixels[source_index(n)];
  const vec4 surface = sourceSurfaces[source_index(n)];
  const bool kept = world_pixel(word) && (word & kSurfacePresentBit) != 0u &&
                    ((word >> 16u) & 0xFFu) == (word & 0xFFu) && finite_value(surface.x) &&
                    finite_value(surface.y) && finite_value(surface.z) &&
                    finite_value(surface.w) && surface.w > 0.0;
  write_target(i, kept ? word : word & ~kSurfaceBits, kept ? surface : vec4(0.0));
}
