#version 450
#extension GL_GOOGLE_include_directive : require
// Native visibility (stage 1): which visibility records face the viewer, from the native
// projection's screen words, one thread per record. CPU reference:
// render/software/face_order.cpp:faces_viewer (its exact form).
layout(local_size_x = 64) in;

layout(set = 0, binding = 0, std430) readonly buffer Projected {
  ivec4 projected[];
};
// {a, b, c, kind}: kind 1 always visible, 3 the single point a, else the winding test.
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

#define WORD_POINT(i) projected[i]
#define WORD_POINT_COUNT point_count
#include "word_facing.glsl"

void main() {
  const uint index = gl_GlobalInvocationID.x;
  if (index >= count) return;
  visible[index] = word_face_visible(faces[index]) ? 1u : 0u;
}
