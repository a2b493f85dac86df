// The inputs of a temporal upscaler from the composed frame: a normalised projected depth, the
// pixel motion to the previous frame (or the invalid value) and a 1 x 1 exposure of 1.0. Where
// the frame has no usable depth but marks ground, depth and motion of a flat ground plane are
// reconstructed from the current and previous views. Every result is evaluated exactly as
// written (precise: no fused or reordered operations), so that it matches its reference bit for
// bit.
//
// CPU reference: tests/render/gpu/effects/temporal_inputs_reference.cpp:temporal_inputs_reference.
#version 450
#extension GL_GOOGLE_include_directive : require

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

#include "composed_pixel.glsl"
#include "unfolded_uniforms.glsl"

layout(std430, set = 0, binding = 0) readonly buffer CameraDepth {
  float cameraDepth[];
};
layout(std430, set = 0, binding = 1) readonly buffer SourceMotion {
  vec4 sourceMotion[];
};
layout(std430, set = 0, binding = 2) readonly buffer GroundCoverage {
  uint groundCoverage[];
};
layout(set = 1, binding = 0, r32f) uniform writeonly image2D projectedDepth;
layout(set = 1, binding = 1, rg32f) uniform writeonly image2D pixelMotion;
layout(set = 1, binding = 2, r32f) uniform writeonly image2D exposure;

struct InputSettings {
  uint width;
  uint height;
  uint reset;
  uint padding;  // hold still
  float nearPlane;
  float farPlane;
  float pad1;
  float pad2;
  uint groundEnabled;  // 0 none, 1 coverage word 1 marks ground, 2 bit 27 marks ground
  uint groundPreviousValid;
  vec2 groundJitter;
  vec4 groundPlane;
  vec4 projection;
  vec4 previousProjection;
  vec4 previousRow0;
  vec4 previousRow1;
  vec4 previousRow2;
  vec4 previousRow3;
};
layout(std140, set = 2, binding = 0) uniform Settings {
  InputSettings settingsBlock[1];
};
// The block as main reads it (unfolded_uniforms.glsl).
InputSettings settings;

const float kInvalidMotion = -3.4028235e38;

bool within_planes(float depth) {
  return finite_value(depth) && depth >= settings.nearPlane && depth <= settings.farPlane;
}

bool ground_pixel(uint i) {
  const uint word = groundCoverage[i];
  return settings.groundEnabled == 1u ? word == 1u : (word & kShownFlag27) != 0u;
}

void main() {
  settings = settingsBlock[unfolded_uniform_row()];
  const ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  if (p.x >= int(settings.width) || p.y >= int(settings.height)) return;
  const uint i = uint(p.y) * settings.width + uint(p.x);
  if (p == ivec2(0)) imageStore(exposure, ivec2(0), vec4(1.0, 0.0, 0.0, 0.0));

  precise float d = cameraDepth[i];
  precise vec4 m = settings.reset == 0u ? sourceMotion[i] : vec4(0.0);
  bool usable = within_planes(d);

  if (!usable && settings.groundEnabled != 0u && ground_pixel(i)) {
    precise const vec2 c = (vec2(p) + 0.5) - settings.groundJitter;
    precise const vec3 r = vec3((c - settings.projection.zw) / settings.projection.xy, 1.0);
    precise const float facing = settings.groundPlane.x * r.x + settings.groundPlane.y * r.y +
                                 settings.groundPlane.z * r.z;
    precise const float t = abs(facing) > 1e-7 ? -settings.groundPlane.w / facing : 0.0;
    if (within_planes(t)) {
      d = t;
      usable = true;
      m = vec4(0.0);
      if (settings.reset == 0u && settings.groundPreviousValid != 0u) {
        precise const vec3 point = r * t;
        precise const vec4 q = point.x * settings.previousRow0 + point.y * settings.previousRow1 +
                               point.z * settings.previousRow2 + settings.previousRow3;
        if (within_planes(q.z)) {
          precise const vec2 moved =
              q.xy / q.z * settings.previousProjection.xy + settings.previousProjection.zw - c;
          m = vec4(moved, t, 1.0);
        }
      }
    }
  }

  precise const float normalised =
      (1.0 - settings.nearPlane / d) / (1.0 - settings.nearPlane / settings.farPlane);
  imageStore(projectedDepth, p, vec4(usable ? clamp(normalised, 0.0, 1.0) : 1.0, 0.0, 0.0, 0.0));

  precise const float tolerance = max(0.001, 1e-5 * abs(d));
  precise const float gap = abs(m.z - d);
  const bool valid = usable && settings.reset == 0u && m.w == 1.0 && finite_value(m.x) &&
                     finite_value(m.y) && finite_value(m.z) && gap <= tolerance;
  vec2 motion = vec2(kInvalidMotion);
  if (settings.padding != 0u && settings.reset == 0u) {
    motion = vec2(0.0);
  } else if (valid) {
    motion = m.xy;
  }
  imageStore(pixelMotion, p, vec4(motion, 0.0, 0.0));
}
