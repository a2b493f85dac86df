#version 450
// Warp materials: each slot's descriptor resolved into the palette colours of its two dither
// cells, the dither flag and a texture, as the software renderer decides a face's colour. Every
// table index is bounded by the table's size. CPU reference:
// render/software/face_colour.cpp:face_material.
layout(local_size_x = 64) in;

layout(set = 0, binding = 0, std430) readonly buffer Descriptors {
  uint descriptors[];
};
layout(set = 0, binding = 1, std430) readonly buffer Order {
  uint order[];
};
// {x, y, z, -} per face
layout(set = 0, binding = 2, std430) readonly buffer Normals {
  ivec4 normals[];
};
// Byte tables packed four to a word, lowest byte first.
layout(set = 0, binding = 3, std430) readonly buffer Diffuse {
  uint diffuse[];
};
layout(set = 0, binding = 4, std430) readonly buffer DepthColours {
  uint depth_colours[];
};
layout(set = 0, binding = 5, std430) readonly buffer TextureLookup {
  uint texture_lookup[];
};
// {even, odd, dither, texture}
layout(set = 1, binding = 0, std430) writeonly buffer Resolved {
  uvec4 resolved[];
};
layout(set = 2, binding = 0, std140) uniform Settings {
  uint count;
  uint face_count;
  uint depth_band;
  uint flags;
  ivec4 light;
  uvec4 shade_counts;
  uint colour_base;
  uint override_colour;
  uint forced_colour;
  uint padding;
  uint lookup_count;
  uint diffuse_bytes;
  uint depth_colour_bytes;
};

const uint kNone = 0xFFFFFFFFu;

uint diffuse_byte(uint index) {
  return (diffuse[index >> 2] >> ((index & 3u) * 8u)) & 0xFFu;
}

uint depth_colour_byte(uint index) {
  return (depth_colours[index >> 2] >> ((index & 3u) * 8u)) & 0xFFu;
}

// A colour entry below 0x4000: a lit shade row, a depth colour or the colour byte itself.
uint colour_byte(uint face, uint descriptor) {
  const uint band = min(depth_band, 3u);
  const uint shade = descriptor >> 8;
  if (shade < 62u && (flags & 4u) != 0u && shade < shade_counts[band]) {
    const ivec3 n = normals[face].xyz;
    const int dot = n.x * light.x + n.y * light.y + n.z * light.z;
    const uint level = uint(clamp(dot >> 10, 6, 15)) - 6u;
    const uint index = (band * 62u + shade) * 10u + level;
    return index < diffuse_bytes ? diffuse_byte(index) : descriptor & 0xFFu;
  }
  if (shade == 62u && (flags & 8u) != 0u) {
    const uint index = band * 32u + (descriptor & 31u);
    return index < depth_colour_bytes ? depth_colour_byte(index) : descriptor & 0xFFu;
  }
  return descriptor & 0xFFu;
}

void main() {
  const uint slot = gl_GlobalInvocationID.x;
  if (slot >= count) return;
  const uint descriptor = descriptors[slot];
  // Slots without a descriptor are never looked up in the order (past the painter order's
  // count the order buffer may be shorter than the slots).
  const uint face = descriptor > 0xFFFFu ? kNone : order[slot];
  if (face >= face_count) {
    resolved[slot] = uvec4(0u, 0u, 0u, 0xFFFFFFFEu);
    return;
  }
  uint low;
  uint high;
  uint texture = kNone;
  if ((flags & 1u) != 0u) {
    low = (override_colour - colour_base) & 0xFFu;
    high = low;
  } else if ((flags & 2u) != 0u) {
    low = forced_colour & 15u;
    high = (forced_colour >> 4) & 15u;
  } else if ((descriptor & 0xC000u) == 0x4000u) {
    if ((flags & 16u) == 0u && descriptor < lookup_count) texture = texture_lookup[descriptor];
    low = 15u;
    high = 15u;
  } else if ((descriptor & 0xC000u) == 0xC000u) {
    low = descriptor & 15u;
    high = low;
  } else {
    const uint byte = colour_byte(face, descriptor);
    low = byte & 15u;
    high = byte >> 4;
  }
  resolved[slot] = uvec4((low + colour_base) & 0xFFu, (high + colour_base) & 0xFFu,
                         low != high ? 1u : 0u, texture);
}
