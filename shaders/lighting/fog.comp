#version 450
#extension GL_GOOGLE_include_directive : require
// Volumetric fog per pixel: where the view ray ends (the nearest caster, the ground or the
// medium's reach), then the march through the medium with the sun tested per step. The same
// model as the CPU fog (render/raylight/volumetric_integration.cpp: integrate_volumetric_fog),
// in f32; writes in-scattered light R, G, B and the transmittance.
layout(local_size_x = 8, local_size_y = 8) in;

#include "ray_scene.glsl"

layout(set = 1, binding = 0, std430) writeonly buffer FogOutput {
  vec4 fog_output[];
};

layout(set = 2, binding = 0, std140) uniform FogParameters {
  vec4 extent;      // width, height, node count, steps
  vec4 projection;  // focal x, focal y, centre x, centre y
  vec4 medium;      // density, anisotropy, max distance, 1 with a ground
  vec4 albedo;
  vec4 ambient;
  vec4 sunlight;
  vec4 light;  // unit sun direction; w 1: integrate to the reach without searching the scene
  vec4 groundPoint;
  vec4 groundNormal;
  vec4 eyeOrigin;
};

const float kSunNear = 0.01;
const float kSunFar = 65536.0;

// 1 - exp(-x), with the series where the difference would lose its digits.
float one_minus_exp(float x) {
  return x < 0.001 ? x * (1.0 - x * (0.5 - x / 6.0)) : 1.0 - exp(-x);
}

void main() {
  const uvec2 pixel = gl_GlobalInvocationID.xy;
  const uint width = uint(extent.x);
  if (pixel.x >= width || pixel.y >= uint(extent.y)) return;
  const uint index = pixel.y * width + pixel.x;
  const float density = medium.x;
  if (density == 0.0) {
    fog_output[index] = vec4(0.0, 0.0, 0.0, 1.0);
    return;
  }

  const vec3 d = vec3((vec2(pixel) + 0.5 - projection.zw) / projection.xy, 1.0);
  const float reach = length(d);
  const vec3 ray = d / reach;
  const float far = medium.z / reach;
  const uint node_count = uint(extent.z);
  float t = far;
  if (light.w == 0.0 && node_count != 0u) {
    bool hit;
    t = ray_nearest_hit(eyeOrigin.xyz, d, 0.0, far, kRayWidenedBounds, hit);
  }
  float distance = t * reach;
  if (medium.w != 0.0) {
    const float facing = dot(ray, groundNormal.xyz);
    if (abs(facing) > 1e-12) {
      const float g = dot(groundPoint.xyz - eyeOrigin.xyz, groundNormal.xyz) / facing;
      if (g > 0.0) distance = min(distance, g);
    }
  }

  const float g = medium.y;
  const float base = (1.0 + g * g) - 2.0 * g * clamp(dot(ray, light.xyz), -1.0, 1.0);
  const float phase = (1.0 - g * g) / (base * sqrt(base));
  vec3 inscatter = vec3(0.0);
  if (node_count == 0u || sunlight.xyz == vec3(0.0)) {
    inscatter = albedo.xyz * (ambient.xyz + sunlight.xyz * phase) * one_minus_exp(density * distance);
  } else {
    const int steps = int(extent.w);
    const float step_length = distance / float(steps);
    const float step_transmittance = exp(-density * step_length);
    const float step_extinction = one_minus_exp(density * step_length);
    float transmittance = 1.0;
    for (int i = 0; i < steps; ++i) {
      const vec3 point = eyeOrigin.xyz + ray * ((float(i) + 0.5) * step_length);
      const bool blocked = ray_occluded(point, light.xyz, kSunNear, kSunFar, kRayWidenedBounds);
      inscatter += albedo.xyz * (ambient.xyz + (blocked ? vec3(0.0) : sunlight.xyz * phase)) *
                   (transmittance * step_extinction);
      transmittance *= step_transmittance;
    }
  }
  fog_output[index] = vec4(inscatter, exp(-density * distance));
}
