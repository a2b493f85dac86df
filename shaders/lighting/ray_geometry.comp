#version 450
#extension GL_GOOGLE_include_directive : require
// Ray triangle expansion: each model triangle becomes three world-space vertices (x, y, z, 1),
// or four zeros for all three when a corner is missing, hidden or not finite in world space.
// No CPU twin: the test support holds a reference written from the same rules.
layout(local_size_x = 64) in;

#include "double_words.glsl"

struct ProjectedPoint {
  uvec4 camera;
  uvec4 screen;
};

layout(set = 0, binding = 0, std430) readonly buffer Points {
  ProjectedPoint points[];
};
layout(set = 0, binding = 1, std430) readonly buffer Residuals {
  ProjectedPoint residuals[];
};
layout(set = 0, binding = 2, std430) readonly buffer Triangles {
  uvec4 triangles[];
};
layout(set = 1, binding = 0, std430) writeonly buffer Vertices {
  vec4 vertices[];
};

layout(set = 2, binding = 0, std140) uniform Settings {
  uint triangleCount;
  uint pointCount;
  uint mode;  // 0 integer points, 1 float points, 2 float points with residuals
  uint firstVertex;
  vec4 row0;
  vec4 row1;
  vec4 row2;
};

const float kExactResidual = 3.0;

bool finite3(vec3 v) {
  return !any(isnan(v)) && !any(isinf(v));
}

void main() {
  const uint i = gl_GlobalInvocationID.x;
  if (i >= triangleCount) return;
  bool valid = true;
  vec3 world[3];
  for (int k = 0; k < 3; ++k) {
    world[k] = vec3(0.0);
    const uint p = triangles[i][k];
    if (p >= pointCount) {
      valid = false;
      continue;
    }
    const uvec4 camera = points[p].camera;
    vec3 position;
    bool visible;
    if (mode == 0u) {
      position = vec3(ivec3(camera.xyz));
      visible = camera.w == 0u;
    } else {
      position = uintBitsToFloat(camera.xyz);
      visible = uintBitsToFloat(camera.w) > 0.0;
    }
    if (mode == 2u) {
      const ProjectedPoint residual = residuals[p];
      if (uintBitsToFloat(residual.camera.w) == kExactResidual) {
        // The position itself, as a double split over the two records' words.
        for (int c = 0; c < 3; ++c) {
          position[c] = double_words_to_float(residual.camera[c], residual.screen[c]);
        }
      } else {
        position += uintBitsToFloat(residual.camera.xyz);
      }
    }
    const vec4 point = vec4(position, 1.0);
    precise const vec3 transformed = vec3(dot(row0, point), dot(row1, point), dot(row2, point));
    world[k] = transformed;
    valid = valid && visible && finite3(transformed);
  }
  for (int k = 0; k < 3; ++k) {
    vertices[firstVertex + 3u * i + uint(k)] = valid ? vec4(world[k], 1.0) : vec4(0.0);
  }
}
