#version 450
#extension GL_GOOGLE_include_directive : require
// Native visibility (stage 1): which visibility records face the viewer, from the native
// projection's screen words, one thread per record. CPU reference:
// render/software/face_order.cpp:faces_viewer (its exact form).
layout(local_size_x = 64) in;

#include "console_words.glsl"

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

bool face_visible(uvec4 face) {
  if (face.w == 1u) return true;
  if (face.w == 3u) return face.x < point_count && projected[face.x].w > 0;
  if (face.x >= point_count || face.y >= point_count || face.z >= point_count) return false;
  const ivec4 a = projected[face.x];
  const ivec4 b = projected[face.y];
  const ivec4 c = projected[face.z];
  if (a.w < 0 || b.w < 0 || c.w < 0) return false;
  // The winding's sign, flipped once for every corner behind the eye (the projection mirrors
  // those).
  const int dx1 = wrap16(b.x - a.x);
  const int dy1 = wrap16(b.y - a.y);
  const int dx2 = wrap16(c.x - a.x);
  const int dy2 = wrap16(c.y - a.y);
  bool facing = dx1 * dy2 - dy1 * dx2 < 0;
  facing = facing != (a.z < 0);
  facing = facing != (b.z < 0);
  return facing != (c.z < 0);
}

void main() {
  const uint index = gl_GlobalInvocationID.x;
  if (index >= count) return;
  visible[index] = face_visible(faces[index]) ? 1u : 0u;
}
