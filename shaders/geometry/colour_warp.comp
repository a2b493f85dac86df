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

// Whether any of the first `count` ordered faces is not a face.
bool order_bad(uint count) {
  bool bad = false;
  for (uint block = 0u; block < count; block += 32u) {
    for (uint k = 0u; k < 32u; ++k) bad = bad || (block + k < count && ordered[block + k] >= face_count);
  }
  return bad;
}

// Slot k's descriptor when its face is drawn (every face with bit 31 of the seed).
void draw_slot(uint k, uint count, bool every_face) {
  if (k >= count) return;
  const uint flag = polygons[ordered[k]].z;
  const bool visible = flag < visibility_count && visibility_flags[flag] != 0u;
  if (every_face || visible) descriptors[k] = warp_next();
}

void main() {
  record[0] = uvec2(0u, 1u);
  for (uint block = 0u; block < capacity; block += 32u) {
    for (uint k = 0u; k < 32u; ++k) {
      if (block + k < capacity) descriptors[block + k] = kWarpNone;
    }
  }
  const uvec2 tree = traversal[0];
  if (tree.y != 0u || tree.x > capacity || order_bad(tree.x)) return;
  const bool every_face = (seed & 0x80000000u) != 0u;
  warp_start(seed);
  for (uint k = 0u; k < tree.x; k += 4u) {
    draw_slot(k, tree.x, every_face);
    draw_slot(k + 1u, tree.x, every_face);
    draw_slot(k + 2u, tree.x, every_face);
    draw_slot(k + 3u, tree.x, every_face);
  }
  record[0] = uvec2(tree.x, 0u);
}
