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

void main() {
  combined_traversal[0] = uvec2(0u, 1u);
  const uint slots = capacity + face_count;
  // Blocks of 32: the software device's loop limit counts every entry of a loop.
  for (uint block = 0u; block < slots; block += 32u) {
    for (uint k = 0u; k < 32u; ++k) {
      if (block + k < slots) {
        combined_descriptors[block + k] = kWarpNone;
        combined_order[block + k] = kWarpNone;
      }
    }
  }
  const uvec2 tree = traversal[0];
  if (tree.y != 0u || tree.x > capacity) return;
  for (uint k = 0u; k < tree.x; ++k) {
    if (ordered[k] >= face_count) return;
  }
  uint carry = 0u;
  uint value = seed & 0xFFFFu;
  for (uint face = 0u; face < face_count; ++face) {
    combined_order[face] = face;
    combined_descriptors[face] = warp_next(carry, value);
  }
  for (uint k = 0u; k < tree.x; ++k) {
    combined_order[face_count + k] = ordered[k];
    combined_descriptors[face_count + k] = descriptors[k];
  }
  combined_traversal[0] = uvec2(face_count + tree.x, 0u);
}
