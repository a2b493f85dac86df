// The continuous transform and projection of one model vertex in IEEE double precision (emulated
// in 32-bit words), rounded to float only at the end: the software renderer's continuous point
// operations (render/software/model_points.cpp:rotate, project_point and explosion_offset), so
// that the float rounding of its double results comes out of the GPU unchanged. Shared by the
// continuous projection stages and the bounded small-model pass.
//
// The including shader defines CONTINUOUS_POSE(i), the ContinuousTransformPose of index i below
// `continuous_pose_count()`, which it defines too.
#ifndef CONTINUOUS_PROJECTION_GLSL
#define CONTINUOUS_PROJECTION_GLSL

#include "console_words.glsl"
#include "emulated_double.glsl"

struct ContinuousTransformPose {
  vec4 row0;  // {m00, m01, m02, fragment normal x}
  vec4 row1;
  vec4 row2;
  vec4 translation;  // {x, y, z, focal length} (a fragment pose: {0, 0, 0, explosion phase})
  vec4 vanish;       // {x, y, fragment pose + 1 or 0, completion: 1 low parts, 2 Euler rebuild}
};

struct ContinuousPoint {
  vec4 camera;  // {x, y, z, 1}, or {0, 0, 0, -1} for no point
  vec4 screen;  // {x, y, camera z, 1 in front or 0}
  vec4 camera_residual;
  vec4 screen_residual;
};

const ContinuousPoint kNoContinuousPoint =
    ContinuousPoint(vec4(0, 0, 0, -1), vec4(0, 0, 0, -1), vec4(0, 0, 0, -1), vec4(0, 0, 0, -1));

uvec2 d64_sum_of(float high, float low) {
  return d64_add(d64_from_float(high), d64_from_float(low));
}

uvec2 d64_sum_of(float high, float low, float second_low) {
  return d64_add(d64_sum_of(high, low), d64_from_float(second_low));
}

// (a x b + c x d) + e x f, in the CPU's order.
uvec2 d64_dot3(uvec2 a, uvec2 b, uvec2 c, uvec2 d, uvec2 e, uvec2 f) {
  return d64_add(d64_add(d64_mul(a, b), d64_mul(c, d)), d64_mul(e, f));
}

// Nearest integer, halves away from zero (render/software/rounding.h:round_to_integer), for the
// small values of a turned face normal.
int d64_round_half_away(uvec2 value) {
  const int whole = d64_to_int(value);
  const uvec2 fraction = d64_sub(value, d64_from_int(whole));
  const uvec2 one_half = d64_from_float(0.5);
  if (d64_less_equal(one_half, fraction)) return whole + 1;
  if (d64_less_equal(fraction, d64_negate(one_half))) return whole - 1;
  return whole;
}

// render/software/model_points.cpp:interpolate_exact.
uvec2 d64_interpolate_exact(uvec2 lo, uvec2 hi, uvec2 f) {
  const bool lo_negative = d64_less(lo, D64_ZERO);
  const bool hi_negative = d64_less(hi, D64_ZERO);
  const uvec2 one = d64_from_int(1);
  if (lo_negative != hi_negative || d64_is_zero(lo) || d64_is_zero(hi)) {
    return d64_add(d64_mul(hi, f), d64_mul(d64_sub(one, f), lo));
  }
  if (d64_equal(f, one)) return hi;
  const uvec2 value = d64_add(lo, d64_mul(f, d64_sub(hi, lo)));
  if (d64_less(lo, hi)) return d64_less(hi, value) ? hi : value;
  return d64_less(value, hi) ? hi : value;
}

// The displacement of an exploding face: the normal (-x, y, -z) of fragment pose `f` turned by
// its rotation (Q15 words when its vanish w is 1, else doubles with the low parts of `low`),
// always up the screen, times the phase / 4 between the phase's two whole neighbours.
void fragment_offset(ContinuousTransformPose f, ContinuousTransformPose low, out uvec2 offset[3]) {
  int turned[3];
  if (f.vanish.w == 1.0) {
    const ivec3 n = ivec3(-int(f.row0.w), int(f.row1.w), -int(f.row2.w));
    for (int axis = 0; axis < 3; ++axis) {
      turned[axis] = wrap16(multiply_q15(n.x, int(f.row0[axis])) +
                            multiply_q15(n.y, int(f.row1[axis])) +
                            multiply_q15(n.z, int(f.row2[axis])));
    }
  } else {
    const uvec2 nx = d64_negate(d64_from_float(f.row0.w));
    const uvec2 ny = d64_from_float(f.row1.w);
    const uvec2 nz = d64_negate(d64_from_float(f.row2.w));
    for (int axis = 0; axis < 3; ++axis) {
      turned[axis] = d64_round_half_away(d64_dot3(nx, d64_sum_of(f.row0[axis], low.row0[axis]),
                                                  ny, d64_sum_of(f.row1[axis], low.row1[axis]),
                                                  nz, d64_sum_of(f.row2[axis], low.row2[axis])));
    }
  }
  turned[1] = -abs(turned[1]);
  const float phase = f.translation.w;
  const int lo_phase = int(floor(phase));
  const int hi_phase = int(ceil(phase));
  const uvec2 fraction = d64_sub(d64_from_float(phase), d64_from_float(floor(phase)));
  for (int axis = 0; axis < 3; ++axis) {
    offset[axis] = d64_interpolate_exact(d64_from_int((lo_phase * turned[axis]) >> 2),
                                         d64_from_int((hi_phase * turned[axis]) >> 2), fraction);
  }
}

// The model point turned as the Euler angles of poses 4 and 5 turn it, one axis after another,
// scaled by `scale`.
void euler_turn(vec3 point, uvec2 scale, out uvec2 turned[3]) {
  const ContinuousTransformPose high = CONTINUOUS_POSE(4u);
  const ContinuousTransformPose low = CONTINUOUS_POSE(5u);
  uvec2 c[3];
  uvec2 s[3];
  for (int i = 0; i < 3; ++i) {
    c[i] = d64_sum_of(high.row0[i], low.row0[i], high.translation[i]);
    s[i] = d64_sum_of(high.row1[i], low.row1[i], low.translation[i]);
  }
  const uvec2 p0 = d64_mul(d64_from_float(point.x), scale);
  const uvec2 p1 = d64_mul(d64_from_float(point.y), scale);
  const uvec2 p2 = d64_mul(d64_from_float(point.z), scale);
  const uvec2 y1 = d64_sub(d64_mul(p1, c[0]), d64_mul(p2, s[0]));
  const uvec2 z1 = d64_add(d64_mul(p1, s[0]), d64_mul(p2, c[0]));
  const uvec2 x2 = d64_add(d64_mul(p0, c[1]), d64_mul(z1, s[1]));
  turned[2] = d64_sub(d64_mul(z1, c[1]), d64_mul(p0, s[1]));
  turned[0] = d64_sub(d64_mul(x2, c[2]), d64_mul(y1, s[2]));
  turned[1] = d64_add(d64_mul(x2, s[2]), d64_mul(y1, c[2]));
}

bool d64_finite(uvec2 value) {
  return d64_exponent_field(value) != 0x7FF;
}

// `keep_residuals`: 0 none, 1 the camera's low parts and the screen position as high and low
// parts, 2 the exact double camera position (low words, w 3; high words, w 0).
ContinuousPoint continuous_project(vec3 point, uint pose_index, uint keep_residuals) {
  const uint pose_count = continuous_pose_count();
  if (pose_index >= pose_count) return kNoContinuousPoint;
  const ContinuousTransformPose pose = CONTINUOUS_POSE(pose_index);
  const bool with_low = pose_index + 2u < pose_count;
  const bool euler = pose.vanish.w == 2.0 && pose_count >= 6u;
  const bool low_parts = (pose.vanish.w == 1.0 || euler) && with_low;
  ContinuousTransformPose low;
  if (low_parts) low = CONTINUOUS_POSE(pose_index + 2u);

  uvec2 camera[3];
  if (euler) {
    const ContinuousTransformPose scales = CONTINUOUS_POSE(4u);
    const ContinuousTransformPose scale_lows = CONTINUOUS_POSE(5u);
    const uint slot = min(pose_index, 1u);
    euler_turn(point, d64_sum_of(scales.row2[slot], scale_lows.row2[slot]), camera);
  } else {
    const uvec2 x = d64_from_float(point.x);
    const uvec2 y = d64_from_float(point.y);
    const uvec2 z = d64_from_float(point.z);
    for (int axis = 0; axis < 3; ++axis) {
      uvec2 r0 = d64_from_float(pose.row0[axis]);
      uvec2 r1 = d64_from_float(pose.row1[axis]);
      uvec2 r2 = d64_from_float(pose.row2[axis]);
      if (low_parts) {
        r0 = d64_add(r0, d64_from_float(low.row0[axis]));
        r1 = d64_add(r1, d64_from_float(low.row1[axis]));
        r2 = d64_add(r2, d64_from_float(low.row2[axis]));
      }
      camera[axis] = d64_dot3(x, r0, y, r1, z, r2);
    }
  }
  for (int axis = 0; axis < 3; ++axis) {
    const uvec2 origin = low_parts ? d64_sum_of(pose.translation[axis], low.translation[axis],
                                                 low.vanish[axis])
                                   : d64_from_float(pose.translation[axis]);
    camera[axis] = d64_add(origin, camera[axis]);
  }
  const uint fragment = uint(pose.vanish.z);
  const bool exploding = pose.vanish.z > 0.0 && fragment < pose_count;
  if (exploding) {
    uvec2 offset[3];
    fragment_offset(CONTINUOUS_POSE(fragment - 1u), CONTINUOUS_POSE(fragment), offset);
    for (int axis = 0; axis < 3; ++axis) camera[axis] = d64_add(camera[axis], offset[axis]);
  }

  const uvec2 focal = d64_from_float(pose.translation.w);
  const uvec2 depth = d64_is_zero(camera[2]) ? d64_from_int(1) : camera[2];
  const uvec2 screen_x =
      d64_add(d64_from_float(pose.vanish.x), d64_div(d64_mul(focal, camera[0]), depth));
  const uvec2 screen_y =
      d64_add(d64_from_float(pose.vanish.y), d64_div(d64_mul(focal, camera[1]), depth));
  if (!d64_finite(camera[0]) || !d64_finite(camera[1]) || !d64_finite(camera[2]) ||
      !d64_finite(screen_x) || !d64_finite(screen_y)) {
    return kNoContinuousPoint;
  }
  ContinuousPoint result;
  const vec3 camera_high =
      vec3(d64_to_float(camera[0]), d64_to_float(camera[1]), d64_to_float(camera[2]));
  result.camera = vec4(camera_high, 1.0);
  const vec2 screen_high = vec2(d64_to_float(screen_x), d64_to_float(screen_y));
  result.screen = vec4(screen_high, camera_high.z, d64_less(camera[2], D64_ZERO) ? 0.0 : 1.0);
  result.camera_residual = vec4(0);
  result.screen_residual = vec4(0);
  if (keep_residuals == 1u) {
    const float completed = euler || exploding ? 2.0 : 1.0;
    result.camera_residual =
        vec4(d64_to_float(d64_sub(camera[0], d64_from_float(camera_high.x))),
             d64_to_float(d64_sub(camera[1], d64_from_float(camera_high.y))),
             d64_to_float(d64_sub(camera[2], d64_from_float(camera_high.z))), completed);
    result.screen_residual =
        vec4(screen_high, d64_to_float(d64_sub(screen_x, d64_from_float(screen_high.x))),
             d64_to_float(d64_sub(screen_y, d64_from_float(screen_high.y))));
  } else if (keep_residuals == 2u) {
    result.camera_residual = vec4(uintBitsToFloat(camera[0].x), uintBitsToFloat(camera[1].x),
                                  uintBitsToFloat(camera[2].x), 3.0);
    result.screen_residual = vec4(uintBitsToFloat(camera[0].y), uintBitsToFloat(camera[1].y),
                                  uintBitsToFloat(camera[2].y), 0.0);
  }
  return result;
}

#endif
