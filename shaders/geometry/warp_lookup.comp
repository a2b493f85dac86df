#version 450
// Warp lookup (reflection form): for every face the last expanded slot that draws it, plus one
// (0: none). Slots run in order, so a face of the painter order wins over the all-faces prefix.
// CPU reference: none on the software road (the reflection source of the GPU model road).
layout(local_size_x = 1) in;

layout(set = 0, binding = 0, std430) readonly buffer ExpandedPolygons {
  uvec4 expanded_polygons[];
};
// {point, u, v, face + 1}
layout(set = 0, binding = 1, std430) readonly buffer ExpandedCorners {
  uvec4 expanded_corners[];
};
layout(set = 1, binding = 0, std430) writeonly buffer FaceLookup {
  uint face_lookup[];
};
layout(set = 2, binding = 0, std140) uniform Settings {
  uint count;
  uint face_count;
  uint corner_limit;
};

void main() {
  // Blocks of 32 whose inner loops the software device unrolls: its loop limit (65,535
  // iterations) counts the loops of a shader together.
  for (uint block = 0u; block < face_count; block += 32u) {
    for (uint k = 0u; k < 32u; ++k) {
      if (block + k < face_count) face_lookup[block + k] = 0u;
    }
  }
  for (uint block = 0u; block < count; block += 32u) {
    for (uint k = 0u; k < 32u; ++k) {
      const uint slot = block + k;
      const uvec4 polygon = slot < count ? expanded_polygons[slot] : uvec4(0u);
      if (polygon.y >= 3u && polygon.x <= corner_limit && polygon.y <= corner_limit - polygon.x) {
        const uint face = expanded_corners[polygon.x].w;
        if (face >= 1u && face <= face_count) face_lookup[face - 1u] = slot + 1u;
      }
    }
  }
}
