#version 450
#extension GL_GOOGLE_include_directive : require
// Colour warp: one descriptor per painter-order slot, drawn from the generator for every visible
// ordered face (every ordered face when bit 31 of the seed is set), in painting order, so that
// the generator advances as the software face loop advances it. CPU reference:
// render/software/colour_warp.h:ColourWarp::next and model_faces.cpp:draw_face.
layout(local_size_x = 1) in;

layout(set = 0, binding = 0, std430) readonly buffer Ordered {
  uint ordered[];
};
// (count, status) of the tree
layout(set = 0, binding = 1, std430) readonly buffer Traversal {
  uvec2 traversal[];
};
// {first corner, corner count, visibility flag, flags}
layout(set = 0, binding = 2, std430) readonly buffer Polygons {
  uvec4 polygons[];
};
layout(set = 0, binding = 3, std430) readonly buffer Visibility {
  uint visibility_flags[];
};
layout(set = 1, binding = 0, std430) writeonly buffer Descriptors {
  uint descriptors[];
};
layout(set = 1, binding = 1, std430) writeonly buffer Record {
  uvec2 record[];
};
layout(set = 2, binding = 0, std140) uniform Settings {
  uint capacity;
  uint face_count;
  uint visibility_count;
  uint seed;
};

#include "warp_generator.glsl"

void main() {
  record[0] = uvec2(0u, 1u);
  // The software device ends a loop after 65,535 iterations counted over all its entries: the
  // slots are filled in blocks of 32 (the inner loop is unrolled).
  for (uint block = 0u; block < capacity; block += 32u) {
    for (uint k = 0u; k < 32u; ++k) {
      if (block + k < capacity) descriptors[block + k] = kWarpNone;
    }
  }
  const uvec2 tree = traversal[0];
  if (tree.y != 0u || tree.x > capacity) return;
  for (uint k = 0u; k < tree.x; ++k) {
    if (ordered[k] >= face_count) return;
  }
  const bool every_face = (seed & 0x80000000u) != 0u;
  uint carry = 0u;
  uint value = seed & 0xFFFFu;
  for (uint k = 0u; k < tree.x; ++k) {
    const uint flag = polygons[ordered[k]].z;
    const bool visible = flag < visibility_count && visibility_flags[flag] != 0u;
    if (every_face || visible) descriptors[k] = warp_next(carry, value);
  }
  record[0] = uvec2(tree.x, 0u);
}
