// Temporal anti-aliasing: pass 0 blends the frame with the history reprojected by each pixel's
// motion, taking only history taps whose stored depth agrees with the depth the pixel had in the
// previous view and clamping the history to the frame's 3 x 3 neighbourhood; pass 1 resamples
// the accumulated, jittered frame back onto the un-jittered grid. Only world pixels (tags 0, 3,
// 4, 5) are blended; every other pixel keeps the frame's colour in both passes.
//
// CPU reference: tests/render/gpu/effects/temporal_aa_reference.cpp:temporal_aa_accumulate and
// temporal_aa_unjitter.
#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

#include "composed_pixel.glsl"
#include "unfolded_uniforms.glsl"

layout(set = 0, binding = 0) uniform texture2D currentColor;
layout(set = 0, binding = 1) uniform texture2D historyColor;
layout(set = 0, binding = 2) uniform texture2D historyMeta;
layout(std430, set = 0, binding = 3) readonly buffer CameraDepth {
  float cameraDepth[];
};
layout(std430, set = 0, binding = 4) readonly buffer SourceMotion {
  vec4 sourceMotion[];
};
layout(std430, set = 0, binding = 5) readonly buffer PackedPixels {
  uint packedPixels[];
};
layout(set = 1, binding = 0, rgba8) uniform writeonly image2D targetColor;
layout(set = 1, binding = 1, rg32f) uniform writeonly image2D targetMeta;

struct TaaSettings {
  uint width;
  uint height;
  uint resetHistory;
  uint padding;  // the pass: 0 accumulation, 1 un-jitter
  float historyWeight;
  float pad0;
  float pad1;
  float pad2;
  vec4 projection;  // focal x, y, centre x, y
  vec4 previousZ;   // previous depth = a x + b y + c z + d
  vec4 jitter;      // current x, y, previous x, y
};
layout(std140, set = 2, binding = 0) uniform Settings {
  TaaSettings settingsBlock[1];
};
// The block as main reads it (unfolded_uniforms.glsl).
TaaSettings settings;

uint pixel_index(ivec2 p) {
  return uint(p.y) * settings.width + uint(p.x);
}

ivec2 last_pixel() {
  return ivec2(int(settings.width) - 1, int(settings.height) - 1);
}

// The bilinear weight of tap (dx, dy) of a position whose fraction is f.
float tap_weight(vec2 f, int dx, int dy) {
  precise const float wx = dx == 1 ? f.x : 1.0 - f.x;
  precise const float wy = dy == 1 ? f.y : 1.0 - f.y;
  precise const float w = wx * wy;
  return w;
}

vec4 accumulate(ivec2 p, uint i, vec4 current, float z) {
  if (settings.resetHistory != 0u) return current;
  const vec4 m = sourceMotion[i];
  if (m.w < 0.5 || !finite_value(m.x) || !finite_value(m.y)) return current;
  precise const vec2 previous = vec2(p) + m.xy + settings.jitter.zw - settings.jitter.xy;
  if (previous.x < 0.0 || previous.y < 0.0 || previous.x > float(settings.width - 1u) ||
      previous.y > float(settings.height - 1u)) {
    return current;
  }
  precise const vec2 view =
      (vec2(p) + 0.5 - settings.jitter.xy - settings.projection.zw) / settings.projection.xy * z;
  precise const float zp = view.x * settings.previousZ.x + view.y * settings.previousZ.y +
                           z * settings.previousZ.z + settings.previousZ.w;
  if (zp <= 0.0 || !finite_value(zp)) return current;

  const vec2 base = floor(previous);
  precise const vec2 f = previous - base;
  precise const float tolerance = max(0.01, 0.01 * zp);
  precise float accepted = 0.0;
  precise vec3 history = vec3(0.0);
  for (int dy = 0; dy < 2; ++dy) {
    for (int dx = 0; dx < 2; ++dx) {
      const ivec2 tap = min(ivec2(base) + ivec2(dx, dy), last_pixel());
      const float weight = tap_weight(f, dx, dy);
      const vec2 meta = texelFetch(historyMeta, tap, 0).xy;
      if (meta.y < 0.5 || !finite_value(meta.x) || abs(meta.x - zp) > tolerance) continue;
      accepted += weight;
      history += texelFetch(historyColor, tap, 0).rgb * weight;
    }
  }
  if (accepted < 0.75) return current;

  vec3 low = vec3(1.0);
  vec3 high = vec3(0.0);
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const ivec2 q = clamp(p + ivec2(dx, dy), ivec2(0), last_pixel());
      if (!world_pixel(packedPixels[pixel_index(q)])) continue;
      const vec3 colour = texelFetch(currentColor, q, 0).rgb;
      low = min(low, colour);
      high = max(high, colour);
    }
  }
  precise const vec3 clamped = clamp(history / accepted, low, high);
  const float weight = clamp(settings.historyWeight, 0.0, 0.95);
  precise const vec3 blended = current.rgb * (1.0 - weight) + clamped * weight;
  return vec4(blended, current.a);
}

void accumulation_pass(ivec2 p, uint i) {
  const vec4 current = texelFetch(currentColor, p, 0);
  const float z = cameraDepth[i];
  const bool valid = world_pixel(packedPixels[i]) && z > 0.0 && finite_value(z);
  imageStore(targetMeta, p, vec4(valid ? z : 0.0, valid ? 1.0 : 0.0, 0.0, 0.0));
  imageStore(targetColor, p, valid ? accumulate(p, i, current, z) : current);
}

void unjitter_pass(ivec2 p, uint i) {
  const vec4 centre = texelFetch(currentColor, p, 0);
  if (!world_pixel(packedPixels[i])) {
    imageStore(targetColor, p, centre);
    return;
  }
  precise const vec2 s = clamp(vec2(p) + settings.jitter.xy, vec2(0.0), vec2(last_pixel()));
  const vec2 base = floor(s);
  precise const vec2 f = s - base;
  precise vec4 sum = vec4(0.0);
  bool usable = false;
  for (int dy = 0; dy < 2; ++dy) {
    for (int dx = 0; dx < 2; ++dx) {
      const ivec2 tap = min(ivec2(base) + ivec2(dx, dy), last_pixel());
      const float weight = tap_weight(f, dx, dy);
      const uint j = pixel_index(tap);
      const bool world = world_pixel(packedPixels[j]);
      sum += (world ? texelFetch(currentColor, tap, 0) : centre) * weight;
      if (weight > 0.0 && world && cameraDepth[j] > 0.0) usable = true;
    }
  }
  imageStore(targetColor, p, usable ? sum : centre);
}

void main() {
  settings = settingsBlock[unfolded_uniform_row()];
  const ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  if (p.x >= int(settings.width) || p.y >= int(settings.height)) return;
  const uint i = pixel_index(p);
  if (settings.padding == 0u) {
    accumulation_pass(p, i);
  } else {
    unjitter_pass(p, i);
  }
}
