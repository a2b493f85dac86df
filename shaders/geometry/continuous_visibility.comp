#version 450
#extension GL_GOOGLE_include_directive : require
// Continuous visibility (stage 4): which visibility records face the viewer, from the continuous
// stage's camera points, one thread per record. CPU reference:
// render/software/face_order.cpp:faces_viewer (its continuous form: the triple product of the
// three camera points against a tolerance of 1e-12 times the cube of their largest coordinate,
// in doubles).
layout(local_size_x = 64) in;

#include "emulated_double.glsl"

// ContinuousPoint records: camera {x, y, z, w}, screen {x, y, z, w}.
layout(set = 0, binding = 0, std430) readonly buffer Points {
  vec4 points[];
};
// {a, b, c, kind}: kind 1 always visible, 2 visible when all three points are usable, 3 the
// single point a, else the triple-product test.
layout(set = 0, binding = 1, std430) readonly buffer Faces {
  uvec4 faces[];
};
layout(set = 1, binding = 0, std430) writeonly buffer Visible {
  uint visible[];
};
layout(set = 2, binding = 0, std140) uniform Stage {
  uint count;
  uint point_count;
};

// The double 1e-12 (0x3D719799812DEA11).
const uvec2 kTolerance = uvec2(0x812DEA11u, 0x3D719799u);

bool face_visible(uvec4 face) {
  if (face.w == 1u) return true;
  if (face.w == 3u) return face.x < point_count && points[2u * face.x + 1u].w > 0.0;
  if (face.x >= point_count || face.y >= point_count || face.z >= point_count) return false;
  const vec4 a = points[2u * face.x];
  const vec4 b = points[2u * face.y];
  const vec4 c = points[2u * face.z];
  if (a.w < 0.0 || b.w < 0.0 || c.w < 0.0) return false;
  if (face.w == 2u) return true;
  float largest = 1.0;
  for (int i = 0; i < 3; ++i) largest = max(largest, max(abs(a[i]), max(abs(b[i]), abs(c[i]))));
  // a.x (b.y c.z - b.z c.y) + a.y (b.z c.x - b.x c.z) + a.z (b.x c.y - b.y c.x), in that order;
  // written once in a loop the software device cannot unroll (its compile time grows with code).
  const uint axes = 3u + (count >> 31);
  uvec2 triple = D64_ZERO;
  for (uint i = 0u; i < axes; ++i) {
    const uint j = i == 2u ? 0u : i + 1u;
    const uint k = i == 0u ? 2u : i - 1u;
    const uvec2 minor = d64_sub(d64_mul(d64_from_float(b[j]), d64_from_float(c[k])),
                                d64_mul(d64_from_float(b[k]), d64_from_float(c[j])));
    const uvec2 term = d64_mul(d64_from_float(a[i]), minor);
    triple = i == 0u ? term : d64_add(triple, term);
  }
  uvec2 tolerance = kTolerance;
  for (uint i = 0u; i < axes; ++i) tolerance = d64_mul(tolerance, d64_from_float(largest));
  return d64_less_equal(triple, tolerance);
}

void main() {
  const uint index = gl_GlobalInvocationID.x;
  if (index >= count) return;
  visible[index] = face_visible(faces[index]) ? 1u : 0u;
}
