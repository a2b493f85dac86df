#version 450
#extension GL_GOOGLE_include_directive : require
// The shadow mask per pixel: the visible receiver (the nearest caster or the ground plane) and
// how many light samples toward it are blocked, 160 x blocked / samples. The CPU mask
// (render/raylight/shadow_mask.cpp: render_mask with f32 light samples) is its reference.
layout(local_size_x = 8, local_size_y = 8) in;

#include "ray_scene.glsl"

layout(set = 1, binding = 0, std430) writeonly buffer ShadowMask {
  uint shadow_mask[];
};

layout(set = 2, binding = 0, std140) uniform Settings {
  vec4 camera;   // width, height, focal x, centre x
  vec4 options;  // centre y, 1 with a receiver plane, focal y, 1 for the ground alone
  vec4 groundPoint;
  vec4 groundNormal;
  vec4 lights[16];  // unit sample directions; lights[0].w: the sample count
};

const float kPrimaryNear = 1.0;
const float kPrimaryFar = 65536.0;
const float kShadowFar = 65536.0;
const uint kFullShadow = 160u;

void main() {
  const uvec2 pixel = gl_GlobalInvocationID.xy;
  const uint width = uint(camera.x);
  if (pixel.x >= width || pixel.y >= uint(camera.y)) return;
  const vec3 d = vec3((float(pixel.x) + 0.5 - camera.w) / camera.z,
                      (float(pixel.y) + 0.5 - options.x) / options.z, 1.0);

  bool received = false;
  float depth = kPrimaryFar;
  if (options.y != 0.0) {
    const float facing = dot(d, groundNormal.xyz);
    if (abs(facing) > 1e-10) {
      const float t = dot(groundPoint.xyz, groundNormal.xyz) / facing;
      if (t > kPrimaryNear && t < kPrimaryFar) {
        depth = t;
        received = true;
      }
    }
  }
  if (options.w == 0.0) {
    bool hit;
    depth = ray_nearest_hit(vec3(0.0), d, kPrimaryNear, depth, kRayExactBounds, hit);
    received = received || hit;
  }

  uint value = 0u;
  if (received) {
    const vec3 origin = d * depth;
    const float bias = max(0.1, depth * 1e-5);
    const uint samples = uint(lights[0].w);
    uint blocked = 0u;
    for (uint i = 0u; i < samples; ++i) {
      if (ray_occluded(origin, lights[i].xyz, bias, kShadowFar, kRayExactBounds)) ++blocked;
    }
    value = kFullShadow * blocked / samples;
  }
  shadow_mask[pixel.y * width + pixel.x] = value;
}
