#version 450
#extension GL_GOOGLE_include_directive : require
// Ray material resolution: one 64-byte record per triangle (its texture window, colours and
// corner texture coordinates), or the no-material record (only `reserved` = 1) when anything
// about the triangle's material is out of range. No CPU twin: the test support holds a
// reference written from the same rules.
layout(local_size_x = 64) in;

struct MaterialCommand {
  ivec4 bounds;
  uvec4 colour;   // even, odd, dither
  uvec4 texture;  // first texel, u mask, v mask, colour base
  ivec4 uv;
  vec4 surface;
  uvec4 flags;  // y: textured; z, w: texture scroll
};

layout(set = 0, binding = 0, std430) readonly buffer Topology {
  uvec4 topology[];  // corners; w a material, or with bit 31 a face number
};
layout(set = 0, binding = 1, std430) readonly buffer Corners {
  uvec4 corners[];  // y, z: texture u, v; w: face number + 1 of the face beginning here
};
layout(set = 0, binding = 2, std430) readonly buffer Polygons {
  uvec4 polygons[];  // first corner, corner count
};
layout(set = 0, binding = 3, std430) readonly buffer Commands {
  MaterialCommand commands[];
};
layout(set = 0, binding = 4, std430) readonly buffer FaceLookup {
  uint face_lookup[];
};
layout(set = 1, binding = 0, std430) writeonly buffer Records {
  uvec4 records[];
};

layout(set = 2, binding = 0, std140) uniform Settings {
  uint triangleCount;
  uint cornerCount;
  uint materialCount;
  uint texelCount;
  uint texelBase;
  uint outputBase;  // in 16-byte units
  uint rejectAll;
  uint lookupCount;
};

const uint kFaceNumber = 0x80000000u;
const uint kMaxMask = 4095u;
const uint kMaxTextureCoordinate = 100000000u;

// A polygon of at least three corners wholly inside the corner list.
bool usable_polygon(uint p) {
  const uvec2 polygon = polygons[p].xy;
  return polygon.y >= 3u && polygon.x < cornerCount && polygon.y <= cornerCount - polygon.x;
}

bool texture_mask(uint mask) {
  return mask <= kMaxMask && (mask & (mask + 1u)) == 0u;
}

// corner + scroll exactly, rounded once to the nearest float; false beyond 1e8 in magnitude.
bool texture_coordinate(uint corner, int scroll, out float value) {
  const uint low = corner + uint(scroll);
  const bool carry = low < corner;
  // The sum as a 33-bit signed number: the high word is the scroll's sign plus the carry.
  const bool negative = scroll < 0 ? !carry : false;
  const bool beyond = scroll >= 0 && carry;
  if (beyond) return false;
  if (negative) {
    const uint magnitude = 0u - low;
    if (magnitude > kMaxTextureCoordinate) return false;
    value = -float(magnitude);
  } else {
    if (low > kMaxTextureCoordinate) return false;
    value = float(low);
  }
  return true;
}

void main() {
  const uint i = gl_GlobalInvocationID.x;
  if (i >= triangleCount) return;
  const uint out_index = outputBase + 4u * i;
  records[out_index] = uvec4(0u);
  records[out_index + 1u] = uvec4(0u);
  records[out_index + 2u] = uvec4(0u);
  records[out_index + 3u] = uvec4(0u, 0u, 0u, 1u);
  if (rejectAll != 0u) return;

  uvec4 t = topology[i];
  if ((t.w & kFaceNumber) != 0u) {
    const uint face = t.w & ~kFaceNumber;
    const uint key = face + 1u;
    uint p = 0u;
    if (lookupCount > 0u) {
      if (key > lookupCount) return;
      const uint slot = face_lookup[face];
      if (slot < 1u || slot > materialCount) return;
      p = slot - 1u;
      if (!usable_polygon(p) || corners[polygons[p].x].w != key) return;
    } else {
      // The last polygon whose face begins with this key.
      bool found = false;
      for (uint c = materialCount; c > 0u && !found; --c) {
        if (usable_polygon(c - 1u) && corners[polygons[c - 1u].x].w == key) {
          p = c - 1u;
          found = true;
        }
      }
      if (!found) return;
    }
    const uvec2 polygon = polygons[p].xy;
    if (t.x >= polygon.y || t.y >= polygon.y || t.z >= polygon.y) return;
    t = uvec4(t.xyz + polygon.x, p);
  }

  if (t.w >= materialCount) return;
  const uvec2 polygon = polygons[t.w].xy;
  if (polygon.x > cornerCount || polygon.y > cornerCount - polygon.x) return;
  for (int k = 0; k < 3; ++k) {
    if (t[k] < polygon.x || t[k] - polygon.x >= polygon.y) return;
  }

  const MaterialCommand command = commands[t.w];
  const uint textured = command.flags.y;
  if (textured > 1u || command.colour.x > 255u || command.colour.y > 255u ||
      command.texture.w > 255u) {
    return;
  }
  if (textured != 0u) {
    if (!texture_mask(command.texture.y) || !texture_mask(command.texture.z) ||
        command.texture.x > texelCount ||
        (command.texture.y + 1u) * (command.texture.z + 1u) > texelCount - command.texture.x) {
      return;
    }
  }

  vec2 uv[3] = vec2[3](vec2(0.0), vec2(0.0), vec2(0.0));
  if (textured != 0u) {
    for (int k = 0; k < 3; ++k) {
      const uvec4 corner = corners[t[k]];
      if (!texture_coordinate(corner.y, int(command.flags.z), uv[k].x) ||
          !texture_coordinate(corner.z, int(command.flags.w), uv[k].y)) {
        return;
      }
    }
  }

  records[out_index] = floatBitsToUint(vec4(uv[0], uv[1]));
  records[out_index + 1u] = uvec4(floatBitsToUint(uv[2]), textured, command.colour.z);
  records[out_index + 2u] = uvec4(command.colour.x, command.colour.y, command.texture.w, t.w);
  records[out_index + 3u] = textured != 0u
                                ? uvec4(command.texture.x + texelBase, command.texture.y,
                                        command.texture.z, 0u)
                                : uvec4(0u);
}
