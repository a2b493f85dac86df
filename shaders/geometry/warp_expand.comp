#version 450
// Warp expansion: slot i of the painter order becomes polygon i of a new list, its corners
// copied into the slot's 32 (with the texture's coordinates when textured) and its span-command
// template given the resolved colours and texture. Bad input leaves the slot empty. CPU
// reference: render/gpu/packing/packed_faces.cpp:pack_faces (the same records packed on the CPU)
// and render/software/model_draw.cpp:model_layer (the tag of untextured pixels).
layout(local_size_x = 32) in;

layout(set = 0, binding = 0, std430) readonly buffer Order {
  uint order[];
};
layout(set = 0, binding = 1, std430) readonly buffer Traversal {
  uvec2 traversal[];
};
// {first corner, corner count, visibility flag, flags}
layout(set = 0, binding = 2, std430) readonly buffer Polygons {
  uvec4 polygons[];
};
// {point, u, v, -}
layout(set = 0, binding = 3, std430) readonly buffer Corners {
  uvec4 corners[];
};
// 24 words per face
layout(set = 0, binding = 4, std430) readonly buffer Materials {
  uint materials[];
};
layout(set = 0, binding = 5, std430) readonly buffer Resolved {
  uvec4 resolved[];
};
// {texel offset, u mask, v mask, first coordinate}
layout(set = 0, binding = 6, std430) readonly buffer Textures {
  uvec4 textures[];
};
layout(set = 0, binding = 7, std430) readonly buffer Coordinates {
  uvec2 coordinates[];
};
layout(set = 1, binding = 0, std430) writeonly buffer ExpandedPolygons {
  uvec4 expanded_polygons[];
};
layout(set = 1, binding = 1, std430) writeonly buffer ExpandedCorners {
  uvec4 expanded_corners[];
};
layout(set = 1, binding = 2, std430) writeonly buffer ExpandedMaterials {
  uint expanded_materials[];
};
layout(set = 2, binding = 0, std140) uniform Settings {
  uint count;
  uint face_count;
  uint corner_count;
  uint texture_count;
  uint coordinate_count;
  uint colour_base;
  uint scroll_x;
  uint scroll_y;
};

const uint kNone = 0xFFFFFFFFu;
const uint kCommandWords = 24u;
// Command words.
const uint kEven = 4u;
const uint kTag = 7u;
const uint kTextureOffset = 8u;
const uint kColourBase = 11u;
const uint kTextured = 21u;
const uint kScrollX = 22u;
const uint kScrollY = 23u;

// first + size > limit, without wrapping.
bool range_outside(uint first, uint size, uint limit) {
  return first > limit || size > limit - first;
}

void main() {
  const uint slot = gl_GlobalInvocationID.x;
  if (slot >= count) return;
  expanded_polygons[slot] = uvec4(0u);
  for (uint w = 0u; w < kCommandWords; ++w) expanded_materials[slot * kCommandWords + w] = 0u;
  const uvec2 tree = traversal[0];
  if (tree.y != 0u || tree.x > count || slot >= tree.x) return;
  const uint face = order[slot];
  if (face >= face_count) return;
  const uvec4 colour = resolved[slot];
  if (colour.w == 0xFFFFFFFEu) return;
  const uvec4 polygon = polygons[face];
  if (polygon.y > 32u || range_outside(polygon.x, polygon.y, corner_count)) return;
  const bool textured = colour.w != kNone;
  uvec4 texture = uvec4(0u);
  if (textured) {
    if (colour.w >= texture_count) return;
    texture = textures[colour.w];
    if (range_outside(texture.w, 4u, coordinate_count)) return;
  }

  for (uint j = 0u; j < polygon.y; ++j) {
    const uvec2 coordinate = textured ? coordinates[texture.w + (j & 3u)] : uvec2(0u);
    expanded_corners[32u * slot + j] =
        uvec4(corners[polygon.x + j].x, coordinate.x, coordinate.y, face + 1u);
  }
  // Bit 0: the polygon may be cut at the eye plane, unless its resolved colour is a texture
  // (points always may).
  const bool near_clip = !textured || (polygon.w & 4u) != 0u;
  expanded_polygons[slot] =
      uvec4(32u * slot, polygon.y, polygon.z, (polygon.w & ~1u) | (near_clip ? 1u : 0u));

  uint command[kCommandWords];
  for (uint w = 0u; w < kCommandWords; ++w) command[w] = materials[face * kCommandWords + w];
  command[kEven] = colour.x;
  command[kEven + 1u] = colour.y;
  command[kEven + 2u] = colour.z;
  if (textured) {
    command[kTag] = (polygon.w & 4u) != 0u ? 1u : ((polygon.w & 2u) != 0u ? 0u : 4u);
    command[kTextureOffset] = texture.x;
    command[kTextureOffset + 1u] = texture.y;
    command[kTextureOffset + 2u] = texture.z;
    command[kColourBase] = colour_base;
    command[kTextured] = 1u;
    command[kScrollX] = scroll_x;
    command[kScrollY] = scroll_y;
  } else {
    // The template's tag is the pose's layer (model, dust or alternate), which the software
    // renderer gives every untextured pixel of the draw.
    command[kTextured] = 0u;
  }
  for (uint w = 0u; w < kCommandWords; ++w) expanded_materials[slot * kCommandWords + w] = command[w];
}
