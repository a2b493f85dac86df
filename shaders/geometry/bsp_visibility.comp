#version 450
#extension GL_GOOGLE_include_directive : require
// Fused visibility and painter order of one model: the 64 threads test its visibility records
// against its projected points (words or continuous), then thread 0 walks its tree. CPU
// references: render/software/face_order.cpp:faces_viewer and ordered_faces (the tree walk).
layout(local_size_x = 64) in;

// Two uvec4 per node: links {visibility flag, first child, second child, first face entry},
// batch {face count, leaf flag, -, -}.
layout(set = 0, binding = 0, std430) readonly buffer Nodes {
  uvec4 nodes[];
};
// Word points {x, y, z, w} (signed), or continuous points as two vec4: camera, screen.
layout(set = 0, binding = 1, std430) readonly buffer Points {
  uvec4 point_words[];
};
// {a, b, c, kind}
layout(set = 0, binding = 2, std430) readonly buffer VisibilityFaces {
  uvec4 visibility_faces[];
};
layout(set = 0, binding = 3, std430) readonly buffer FaceList {
  uint face_list[];
};
// {root, first slot, slot count, step budget}
layout(set = 0, binding = 4, std430) readonly buffer Trees {
  uvec4 trees[];
};
layout(set = 1, binding = 0, std430) coherent buffer Visibility {
  uint visibility_flags[];
};
layout(set = 1, binding = 1, std430) writeonly buffer Ordered {
  uint ordered[];
};
layout(set = 1, binding = 2, std430) writeonly buffer Results {
  uvec2 results[];
};
layout(set = 2, binding = 0, std140) uniform Settings {
  uint tree_count;
  uint node_count;
  uint visibility_count;
  uint face_count;
  uint output_count;
  uint point_count;
  uint continuous;
};

#define WORD_POINT(i) ivec4(point_words[i])
#define WORD_POINT_COUNT point_count
#include "word_facing.glsl"

#define CONTINUOUS_CAMERA(i) uintBitsToFloat(point_words[2u * (i)])
#define CONTINUOUS_SCREEN(i) uintBitsToFloat(point_words[2u * (i) + 1u])
#define CONTINUOUS_POINT_COUNT point_count
#define CONTINUOUS_UNROLL_GUARD (gl_NumWorkGroups.y >> 31)
#include "continuous_facing.glsl"

#include "bsp_walk.glsl"

void main() {
  const uint thread = gl_LocalInvocationID.x;
  for (uint face = thread; face < visibility_count; face += 64u) {
    const uvec4 record = visibility_faces[face];
    const bool visible =
        continuous != 0u ? continuous_face_visible(record) : word_face_visible(record);
    visibility_flags[face] = visible ? 1u : 0u;
  }
  memoryBarrierBuffer();
  barrier();
  if (thread == 0u) results[0] = bsp_walk(trees[0]);
}
