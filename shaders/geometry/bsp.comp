#version 450
#extension GL_GOOGLE_include_directive : require
// BSP painter order: every packed tree walked by one thread over visibility flags computed
// earlier, its faces written in drawing order from the tree's first slot. CPU reference:
// render/software/face_order.cpp:ordered_faces (the tree walk).
layout(local_size_x = 32) in;

// Two uvec4 per node: links {visibility flag, first child, second child, first face entry},
// batch {face count, leaf flag, -, -}.
layout(set = 0, binding = 0, std430) readonly buffer Nodes {
  uvec4 nodes[];
};
layout(set = 0, binding = 1, std430) readonly buffer Visibility {
  uint visibility_flags[];
};
layout(set = 0, binding = 2, std430) readonly buffer FaceList {
  uint face_list[];
};
// {root, first slot, slot count, step budget}
layout(set = 0, binding = 3, std430) readonly buffer Trees {
  uvec4 trees[];
};
layout(set = 1, binding = 0, std430) writeonly buffer Ordered {
  uint ordered[];
};
// (faces written, status) per tree
layout(set = 1, binding = 1, std430) writeonly buffer Results {
  uvec2 results[];
};
layout(set = 2, binding = 0, std140) uniform Settings {
  uint tree_count;
  uint node_count;
  uint visibility_count;
  uint face_count;
  uint output_count;
};

#include "bsp_walk.glsl"

void main() {
  const uint tree = gl_GlobalInvocationID.x;
  if (tree >= tree_count) return;
  results[tree] = bsp_walk(trees[tree]);
}
