// Area downsampling of a colour texture with its temporal inputs: each target pixel averages the
// source pixels its footprint covers, weighted by the covered area (integer arithmetic), takes
// the smallest depth of the footprint and the motion of the pixel that had it, scaled to the
// target grid.
//
// CPU reference: tests/render/gpu/effects/temporal_inputs_reference.cpp:
// temporal_resample_reference.
#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

#include "unfolded_uniforms.glsl"

layout(set = 0, binding = 0) uniform texture2D sourceColor;
layout(set = 0, binding = 1) uniform texture2D sourceDepth;
layout(set = 0, binding = 2) uniform texture2D sourceMotion;
layout(set = 1, binding = 0, rgba8) uniform writeonly image2D targetColor;
layout(set = 1, binding = 1, r32f) uniform writeonly image2D targetDepth;
layout(set = 1, binding = 2, rg32f) uniform writeonly image2D targetMotion;

struct ResampleSettings {
  uint sourceWidth;
  uint sourceHeight;
  uint targetWidth;
  uint targetHeight;
};
layout(std140, set = 2, binding = 0) uniform Settings {
  ResampleSettings settingsBlock[1];
};
// The block as main reads it (unfolded_uniforms.glsl).
ResampleSettings settings;

const float kInvalidMotion = -3.4028235e38;

void main() {
  settings = settingsBlock[unfolded_uniform_row()];
  const uvec2 p = gl_GlobalInvocationID.xy;
  if (p.x >= settings.targetWidth || p.y >= settings.targetHeight) return;
  const uvec2 source_size = uvec2(settings.sourceWidth, settings.sourceHeight);
  const uvec2 target_size = uvec2(settings.targetWidth, settings.targetHeight);
  const uvec2 a = p * source_size;
  const uvec2 b = (p + 1u) * source_size;
  const uvec2 first = a / target_size;
  const uvec2 end = (b + target_size - 1u) / target_size;

  precise vec4 colour = vec4(0.0);
  precise float total = 0.0;
  float nearest = 2.0;
  vec2 motion = vec2(kInvalidMotion);
  for (uint v = first.y; v < end.y; ++v) {
    const uint wy =
        min(b.y, (v + 1u) * settings.targetHeight) - max(a.y, v * settings.targetHeight);
    for (uint u = first.x; u < end.x; ++u) {
      const uint wx =
          min(b.x, (u + 1u) * settings.targetWidth) - max(a.x, u * settings.targetWidth);
      const float weight = float(wx * wy);
      const ivec2 q = ivec2(u, v);
      colour += texelFetch(sourceColor, q, 0) * weight;
      total += weight;
      const float depth = texelFetch(sourceDepth, q, 0).x;
      if (depth < nearest) {
        nearest = depth;
        motion = texelFetch(sourceMotion, q, 0).xy;
      }
    }
  }
  precise const vec4 average = colour / max(total, 1e-8);
  imageStore(targetColor, ivec2(p), average);
  imageStore(targetDepth, ivec2(p), vec4(min(nearest, 1.0), 0.0, 0.0, 0.0));
  if (abs(motion.x) < 1e20 && abs(motion.y) < 1e20) {
    precise const vec2 ratio = vec2(source_size) / vec2(target_size);
    precise const vec2 scaled = motion / ratio;
    motion = scaled;
  } else {
    motion = vec2(kInvalidMotion);
  }
  imageStore(targetMotion, ivec2(p), vec4(motion, 0.0, 0.0));
}
