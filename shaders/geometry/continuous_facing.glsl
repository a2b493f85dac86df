// Whether a visibility record faces the viewer, from continuous camera points: the triple
// product of the three points against a tolerance of 1e-12 times the cube of their largest
// coordinate, in emulated doubles. The including shader defines CONTINUOUS_CAMERA(i) and
// CONTINUOUS_SCREEN(i) (the vec4 halves of point i), CONTINUOUS_POINT_COUNT, and
// CONTINUOUS_UNROLL_GUARD, a value known only at run time to be 0 (not a uniform: the software
// device inlines loop-bounding uniforms and compiles again at each dispatch). CPU reference:
// render/software/face_order.cpp:faces_viewer (its continuous form).
#ifndef CONTINUOUS_FACING_GLSL
#define CONTINUOUS_FACING_GLSL

#include "emulated_double.glsl"

// The double 1e-12 (0x3D719799812DEA11).
const uvec2 kTolerance = uvec2(0x812DEA11u, 0x3D719799u);

// {a, b, c, kind}: kind 1 always visible, 2 visible when all three points are usable, 3 the
// single point a, else the triple-product test.
bool continuous_face_visible(uvec4 face) {
  if (face.w == 1u) return true;
  if (face.w == 3u) return face.x < CONTINUOUS_POINT_COUNT && CONTINUOUS_SCREEN(face.x).w > 0.0;
  if (face.x >= CONTINUOUS_POINT_COUNT || face.y >= CONTINUOUS_POINT_COUNT ||
      face.z >= CONTINUOUS_POINT_COUNT) {
    return false;
  }
  const vec4 a = CONTINUOUS_CAMERA(face.x);
  const vec4 b = CONTINUOUS_CAMERA(face.y);
  const vec4 c = CONTINUOUS_CAMERA(face.z);
  if (a.w < 0.0 || b.w < 0.0 || c.w < 0.0) return false;
  if (face.w == 2u) return true;
  float largest = 1.0;
  for (int i = 0; i < 3; ++i) largest = max(largest, max(abs(a[i]), max(abs(b[i]), abs(c[i]))));
  // a.x (b.y c.z - b.z c.y) + a.y (b.z c.x - b.x c.z) + a.z (b.x c.y - b.y c.x), in that order;
  // written once in a loop the software device cannot unroll (its compile time grows with code).
  const uint axes = 3u + CONTINUOUS_UNROLL_GUARD;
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

#endif
