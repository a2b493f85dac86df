#version 450
// Surface records: each polygon's span-command template copied with its surface sample (the
// face normal turned like the model, normalised, and the mean camera depth of its corners) and,
// when asked, the plane of its corners in camera space. CPU reference:
// render/software/model_faces.cpp:surface_sample.
layout(local_size_x = 32) in;

// Two uvec4 per point; the first is the camera point: words {x, y, z, w} (w 0 when valid) or,
// with fractional_camera, float bits (w negative when invalid).
layout(set = 0, binding = 0, std430) readonly buffer Points {
  uvec4 points[];
};
// {point, u, v, -}
layout(set = 0, binding = 1, std430) readonly buffer Corners {
  uvec4 corners[];
};
// {first corner, corner count, -, -}
layout(set = 0, binding = 2, std430) readonly buffer Polygons {
  uvec4 polygons[];
};
// 24 words per polygon
layout(set = 0, binding = 3, std430) readonly buffer Materials {
  uint materials[];
};
layout(set = 0, binding = 4, std430) readonly buffer Normals {
  ivec4 normals[];
};
layout(set = 1, binding = 0, std430) writeonly buffer SurfaceMaterials {
  uint surface_materials[];
};
// {unit normal, distance} per polygon
layout(set = 1, binding = 1, std430) writeonly buffer Planes {
  vec4 planes[];
};
layout(set = 2, binding = 0, std140) uniform Settings {
  uint count;
  uint point_count;
  uint corner_count;
  uint fractional_camera;
  ivec4 row0;
  ivec4 row1;
  ivec4 row2;
  uint fractional_normal;
  uint want_geometry;
};

const uint kCommandWords = 24u;
const uint kSurface = 16u;  // float4, then has_surface
const uint kHasSurface = 20u;

int word16(int value) {
  return (value << 16) >> 16;
}

// The coprocessor's Q15 product of two words.
int product_q15(int a, int b) {
  return word16((word16(a) * word16(b)) >> 15);
}

vec3 turned_normal(ivec3 n) {
  if (fractional_normal != 0u) {
    return float(n.x) * intBitsToFloat(row0.xyz) + float(n.y) * intBitsToFloat(row1.xyz) +
           float(n.z) * intBitsToFloat(row2.xyz);
  }
  ivec3 turned;
  for (int j = 0; j < 3; ++j) {
    const int sum = word16(product_q15(n.x, row0[j]) + product_q15(n.y, row1[j]));
    turned[j] = word16(sum + product_q15(n.z, row2[j]));
  }
  return vec3(turned);
}

// The camera point of a corner, or false when it is not valid.
bool camera_point(uint corner, out vec3 camera) {
  const uint point = corners[corner].x;
  if (point >= point_count) return false;
  const uvec4 words = points[2u * point];
  if (fractional_camera != 0u) {
    camera = uintBitsToFloat(words.xyz);
    return !isnan(camera.z) && !isinf(camera.z) && !(uintBitsToFloat(words.w) < 0.0);
  }
  camera = vec3(ivec3(words.xyz));
  return words.w == 0u;
}

bool finite3(vec3 v) {
  return !any(isnan(v)) && !any(isinf(v));
}

// The plane of the corners when they lie on one: the fan triangle from corner 0 with the
// largest cross product gives the normal.
void write_plane(uint slot, uint first, uint corner_total) {
  vec3 origin;
  camera_point(first, origin);
  precise vec3 best = vec3(0.0);
  precise float best_length = 0.0;
  vec3 previous;
  camera_point(first + 1u, previous);
  for (uint k = 2u; k < corner_total; ++k) {
    vec3 next;
    camera_point(first + k, next);
    precise vec3 cross_product = cross(previous - origin, next - origin);
    precise float squared = dot(cross_product, cross_product);
    if (squared > best_length) {
      best = cross_product;
      best_length = squared;
    }
    previous = next;
  }
  if (!(best_length > 1e-12)) return;
  const vec3 normal = best / sqrt(best_length);
  const float distance = dot(normal, origin);
  for (uint k = 1u; k < corner_total; ++k) {
    vec3 corner;
    camera_point(first + k, corner);
    const float off = abs(dot(normal, corner) - distance);
    if (!(off <= 0.001 + 2e-6 * length(corner - origin))) return;
  }
  planes[slot] = vec4(normal, distance);
}

void main() {
  const uint slot = gl_GlobalInvocationID.x;
  if (slot >= count) return;
  const uint base = slot * kCommandWords;
  for (uint w = 0u; w < kCommandWords; ++w) surface_materials[base + w] = materials[base + w];
  surface_materials[base + kSurface] = floatBitsToUint(0.0);
  surface_materials[base + kSurface + 1u] = floatBitsToUint(0.0);
  surface_materials[base + kSurface + 2u] = floatBitsToUint(1.0);
  surface_materials[base + kSurface + 3u] = floatBitsToUint(0.0);
  surface_materials[base + kHasSurface] = 0u;
  if (want_geometry != 0u) planes[slot] = vec4(0.0);

  const uvec4 polygon = polygons[slot];
  if (polygon.y < 3u || polygon.y > 32u || polygon.x > corner_count ||
      polygon.y > corner_count - polygon.x) {
    return;
  }
  // Depth: the mean of the corners' z, summed with each addition's rounding error kept apart.
  precise float sum = 0.0;
  precise float error = 0.0;
  bool finite = true;
  for (uint k = 0u; k < polygon.y; ++k) {
    vec3 camera;
    if (!camera_point(polygon.x + k, camera)) return;
    finite = finite && finite3(camera);
    precise float total = sum + camera.z;
    precise float part = total - sum;
    error += (sum - (total - part)) + (camera.z - part);
    sum = total;
  }
  precise float depth = (sum + error) / float(polygon.y);

  const vec3 turned = turned_normal(normals[slot].xyz);
  const float size = length(turned);
  if (isnan(size) || isinf(size)) return;
  const vec3 normal = size > 0.0001 ? turned / size : vec3(0.0, 0.0, 1.0);
  surface_materials[base + kSurface] = floatBitsToUint(normal.x);
  surface_materials[base + kSurface + 1u] = floatBitsToUint(normal.y);
  surface_materials[base + kSurface + 2u] = floatBitsToUint(normal.z);
  surface_materials[base + kSurface + 3u] = floatBitsToUint(depth);
  surface_materials[base + kHasSurface] = want_geometry != 0u ? 1u | ((slot + 1u) << 1) : 1u;
  if (want_geometry != 0u && finite) write_plane(slot, polygon.x, polygon.y);
}
