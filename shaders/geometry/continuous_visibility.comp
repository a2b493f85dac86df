#version 450
#extension GL_GOOGLE_include_directive : require
// Continuous visibility (stage 4): which visibility records face the viewer, from the continuous
// stage's camera points, one thread per record. CPU reference:
// render/software/face_order.cpp:faces_viewer (its continuous form: the triple product of the
// three camera points against a tolerance of 1e-12 times the cube of their largest coordinate,
// in doubles).
layout(local_size_x = 64) in;

// ContinuousPoint records: camera {x, y, z, w}, screen {x, y, z, w}.
layout(set = 0, binding = 0, std430) readonly buffer Points {
  vec4 points[];
};
// {a, b, c, kind}: kind 1 always visible, 2 visible when all three points are usable, 3 the
// single point a, else the triple-product test.
layout(set = 0, binding = 1, std430) readonly buffer Faces {
  uvec4 faces[];
};
layout(set = 1, binding = 0, std430) writeonly buffer Visible {
  uint visible[];
};
layout(set = 2, binding = 0, std140) uniform Stage {
  uint count;
  uint point_count;
};

#define CONTINUOUS_CAMERA(i) points[2u * (i)]
#define CONTINUOUS_SCREEN(i) points[2u * (i) + 1u]
#define CONTINUOUS_POINT_COUNT point_count
#define CONTINUOUS_UNROLL_GUARD (gl_NumWorkGroups.y >> 31)
#include "continuous_facing.glsl"

void main() {
  const uint index = gl_GlobalInvocationID.x;
  if (index >= count) return;
  visible[index] = continuous_face_visible(faces[index]) ? 1u : 0u;
}
