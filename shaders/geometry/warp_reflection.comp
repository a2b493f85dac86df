#version 450
#extension GL_GOOGLE_include_directive : require
// Reflection form of the colour warp: every face of the model in index order, each with a
// descriptor of its own (the generator restarted from the seed, every face drawn), followed by
// the painter order with the descriptors colour_warp gave it. CPU reference:
// render/software/colour_warp.h:ColourWarp::next.
layout(local_size_x = 1) in;

layout(set = 0, binding = 0, std430) readonly buffer Descriptors {
  uint descriptors[];
};
layout(set = 0, binding = 1, std430) readonly buffer Traversal {
  uvec2 traversal[];
};
layout(set = 0, binding = 2, std430) readonly buffer Ordered {
  uint ordered[];
};
layout(set = 1, binding = 0, std430) writeonly buffer CombinedDescriptors {
  uint combined_descriptors[];
};
layout(set = 1, binding = 1, std430) writeonly buffer CombinedTraversal {
  uvec2 combined_traversal[];
};
layout(set = 1, binding = 2, std430) writeonly buffer CombinedOrder {
  uint combined_order[];
};
layout(set = 2, binding = 0, std140) uniform Settings {
  uint capacity;
  uint face_count;
  uint seed;
};

#include "warp_generator.glsl"

// Whether any of the first `count` ordered faces is not a face.
bool order_bad(uint count) {
  bool bad = false;
  for (uint block = 0u; block < count; block += 32u) {
    for (uint k = 0u; k < 32u; ++k) bad = bad || (block + k < count && ordered[block + k] >= face_count);
  }
  return bad;
}

void draw_face(uint face) {
  if (face >= face_count) return;
  combined_order[face] = face;
  combined_descriptors[face] = warp_next();
}

void main() {
  combined_traversal[0] = uvec2(0u, 1u);
  const uint slots = capacity + face_count;
  for (uint block = 0u; block < slots; block += 32u) {
    for (uint k = 0u; k < 32u; ++k) {
      if (block + k < slots) {
        combined_descriptors[block + k] = kWarpNone;
        combined_order[block + k] = kWarpNone;
      }
    }
  }
  const uvec2 tree = traversal[0];
  if (tree.y != 0u || tree.x > capacity || order_bad(tree.x)) return;
  warp_start(seed);
  for (uint face = 0u; face < face_count; face += 4u) {
    draw_face(face);
    draw_face(face + 1u);
    draw_face(face + 2u);
    draw_face(face + 3u);
  }
  for (uint block = 0u; block < tree.x; block += 32u) {
    for (uint k = 0u; k < 32u; ++k) {
      if (block + k < tree.x) {
        combined_order[face_count + block + k] = ordered[block + k];
        combined_descriptors[face_count + block + k] = descriptors[block + k];
      }
    }
  }
  combined_traversal[0] = uvec2(face_count + tree.x, 0u);
}
