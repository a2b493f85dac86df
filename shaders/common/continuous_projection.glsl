// The continuous transform and projection of one model vertex in IEEE double precision (emulated
// in 32-bit words), rounded to float only at the end: the software renderer's continuous point
// operations (render/software/model_points.cpp:rotate, project_point and explosion_offset), so
// that the float rounding of its double results comes out of the GPU unchanged. Shared by the
// continuous projection stages and the bounded small-model pass.
//
// The including shader defines CONTINUOUS_POSE(i), the ContinuousTransformPose of index i below
// `continuous_pose_count()`, which it defines too.
//
// The software device inlines every call and unrolls every loop whose trip count it knows, and
// its compile time grows with the code that makes: each double operation is therefore written
// once, in a loop whose bound (continuous_loop_bound) it cannot fold.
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

uvec2 d64_sum_of(float high, float low, float second_low) {
  return d64_add(d64_add(d64_from_float(high), d64_from_float(low)), d64_from_float(second_low));
}

// `count`, in a form the compiler cannot fold (a pose count never reaches 2^31).
uint continuous_loop_bound(uint count) {
  return count + (continuous_pose_count() >> 31);
}

vec4 pose_row(ContinuousTransformPose pose, uint row) {
  return row == 0u ? pose.row0 : (row == 1u ? pose.row1 : pose.row2);
}

// Nearest integer, halves away from zero (render/software/rounding.h:round_to_integer), for the
// small values of a turned face normal.
int d64_round_half_away(uvec2 value) {
  const int whole = d64_to_int(value);
  const uvec2 fraction = d64_sub(value, d64_from_int(whole));
  const uvec2 one_half = uvec2(0u, 0x3FE00000u);
  if (d64_less_equal(one_half, fraction)) return whole + 1;
  if (d64_less_equal(fraction, d64_negate(one_half))) return whole - 1;
  return whole;
}

// render/software/model_points.cpp:interpolate_exact.
uvec2 d64_interpolate_exact(uvec2 lo, uvec2 hi, uvec2 f) {
  const uvec2 one = uvec2(0u, 0x3FF00000u);
  const bool straddles = d64_less(lo, D64_ZERO) != d64_less(hi, D64_ZERO) || d64_is_zero(lo) ||
                         d64_is_zero(hi);
  if (!straddles && d64_equal(f, one)) return hi;
  // Straddling: hi f + (1 - f) lo; else lo + f (hi - lo), kept from passing hi.
  const uvec2 first = straddles ? hi : f;
  const uvec2 second = straddles ? f : d64_sub(hi, lo);
  const uvec2 scaled = d64_mul(first, second);
  const uvec2 other = straddles ? d64_mul(d64_sub(one, f), lo) : lo;
  const uvec2 value = d64_add(scaled, other);
  if (straddles) return value;
  if (d64_less(lo, hi)) return d64_less(hi, value) ? hi : value;
  return d64_less(value, hi) ? hi : value;
}

// One axis of the displacement of an exploding face: the normal (-x, y, -z) of fragment pose
// `f` turned by its rotation (Q15 words when its vanish w is 1, else doubles with the low parts
// of `low`), always up the screen, times the phase / 4 between the phase's whole neighbours.
uvec2 fragment_offset(ContinuousTransformPose f, ContinuousTransformPose low, uint axis) {
  const vec3 normal = vec3(-f.row0.w, f.row1.w, -f.row2.w);
  int turned;
  if (f.vanish.w == 1.0) {
    turned = 0;
    for (uint row = 0u; row < 3u; ++row) {
      turned += multiply_q15(int(normal[row]), int(pose_row(f, row)[axis]));
    }
    turned = wrap16(turned);
  } else {
    uvec2 sum = D64_ZERO;
    for (uint row = 0u; row < continuous_loop_bound(3u); ++row) {
      const uvec2 entry = d64_sum_of(pose_row(f, row)[axis], pose_row(low, row)[axis], 0.0);
      const uvec2 term = d64_mul(d64_from_float(normal[row]), entry);
      sum = row == 0u ? term : d64_add(sum, term);
    }
    turned = d64_round_half_away(sum);
  }
  if (axis == 1u) turned = -abs(turned);
  const float phase = f.translation.w;
  const uvec2 fraction = d64_sub(d64_from_float(phase), d64_from_float(floor(phase)));
  return d64_interpolate_exact(d64_from_int((int(floor(phase)) * turned) >> 2),
                               d64_from_int((int(ceil(phase)) * turned) >> 2), fraction);
}

// The Euler turn as the software renderer makes it, one axis after another, of the point scaled
// by `scale`: registers 0-2 the scaled point, 3-5 the cosines, 6-8 the sines, 9-11 the negated
// sines, then y1, z1, x2, z2, x3, y3, each a x b + c x d of earlier registers.
const uvec4 kEulerSteps[6] = uvec4[6](uvec4(1, 3, 2, 9), uvec4(1, 6, 2, 3), uvec4(0, 4, 13, 7),
                                      uvec4(13, 4, 0, 10), uvec4(14, 5, 12, 11),
                                      uvec4(14, 8, 12, 5));

void euler_turn(uvec2 point[3], uvec2 scale, out uvec2 turned[3]) {
  const ContinuousTransformPose high = CONTINUOUS_POSE(4u);
  const ContinuousTransformPose low = CONTINUOUS_POSE(5u);
  uvec2 registers[18];
  for (uint i = 0u; i < continuous_loop_bound(3u); ++i) {
    registers[i] = d64_mul(point[i], scale);
    registers[3u + i] = d64_sum_of(high.row0[i], low.row0[i], high.translation[i]);
    registers[6u + i] = d64_sum_of(high.row1[i], low.row1[i], low.translation[i]);
    registers[9u + i] = d64_negate(registers[6u + i]);
  }
  for (uint step = 0u; step < continuous_loop_bound(6u); ++step) {
    const uvec4 at = kEulerSteps[step];
    registers[12u + step] = d64_add(d64_mul(registers[at.x], registers[at.y]),
                                    d64_mul(registers[at.z], registers[at.w]));
  }
  turned[0] = registers[16];
  turned[1] = registers[17];
  turned[2] = registers[15];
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
  const bool euler = pose.vanish.w == 2.0 && pose_count >= 6u;
  const bool low_parts = (pose.vanish.w == 1.0 || euler) && pose_index + 2u < pose_count;
  ContinuousTransformPose low = ContinuousTransformPose(vec4(0), vec4(0), vec4(0), vec4(0), vec4(0));
  if (low_parts) low = CONTINUOUS_POSE(pose_index + 2u);
  const uint fragment = uint(max(pose.vanish.z, 0.0));
  const bool exploding = pose.vanish.z > 0.0 && fragment < pose_count;
  ContinuousTransformPose fragment_pose = low;
  ContinuousTransformPose fragment_low = low;
  if (exploding) {
    fragment_pose = CONTINUOUS_POSE(fragment - 1u);
    fragment_low = CONTINUOUS_POSE(fragment);
  }

  uvec2 coordinate[3];
  for (uint axis = 0u; axis < 3u; ++axis) coordinate[axis] = d64_from_float(point[axis]);
  uvec2 camera[3];
  if (euler) {
    const ContinuousTransformPose scales = CONTINUOUS_POSE(4u);
    const ContinuousTransformPose scale_lows = CONTINUOUS_POSE(5u);
    const uint slot = min(pose_index, 1u);
    euler_turn(coordinate, d64_sum_of(scales.row2[slot], scale_lows.row2[slot], 0.0), camera);
  } else {
    // ((x r0 + y r1) + z r2), each row entry its high and low parts.
    for (uint axis = 0u; axis < continuous_loop_bound(3u); ++axis) {
      uvec2 sum = D64_ZERO;
      for (uint row = 0u; row < continuous_loop_bound(3u); ++row) {
        const uvec2 entry = d64_sum_of(pose_row(pose, row)[axis], pose_row(low, row)[axis], 0.0);
        const uvec2 term = d64_mul(coordinate[row], entry);
        sum = row == 0u ? term : d64_add(sum, term);
      }
      camera[axis] = sum;
    }
  }
  for (uint axis = 0u; axis < continuous_loop_bound(3u); ++axis) {
    const uvec2 origin =
        d64_sum_of(pose.translation[axis], low.translation[axis], low.vanish[axis]);
    camera[axis] = d64_add(origin, camera[axis]);
    if (exploding) {
      camera[axis] = d64_add(camera[axis], fragment_offset(fragment_pose, fragment_low, axis));
    }
  }

  // Screen = vanish + focal x camera / depth (a depth of 0 divides by 1).
  const uvec2 focal = d64_from_float(pose.translation.w);
  const uvec2 depth = d64_is_zero(camera[2]) ? uvec2(0u, 0x3FF00000u) : camera[2];
  uvec2 values[5] = uvec2[5](camera[0], camera[1], camera[2], D64_ZERO, D64_ZERO);
  bool finite = true;
  for (uint axis = 0u; axis < continuous_loop_bound(2u); ++axis) {
    values[3u + axis] = d64_add(d64_from_float(pose.vanish[axis]),
                                d64_div(d64_mul(focal, camera[axis]), depth));
  }
  float high[5];
  float rest[5];
  for (uint i = 0u; i < continuous_loop_bound(5u); ++i) {
    finite = finite && d64_finite(values[i]);
    high[i] = d64_to_float(values[i]);
    rest[i] = d64_to_float(d64_sub(values[i], d64_from_float(high[i])));
  }
  if (!finite) return kNoContinuousPoint;
  ContinuousPoint result;
  result.camera = vec4(high[0], high[1], high[2], 1.0);
  result.screen = vec4(high[3], high[4], high[2], d64_less(camera[2], D64_ZERO) ? 0.0 : 1.0);
  result.camera_residual = vec4(0);
  result.screen_residual = vec4(0);
  if (keep_residuals == 1u) {
    result.camera_residual = vec4(rest[0], rest[1], rest[2], euler || exploding ? 2.0 : 1.0);
    result.screen_residual = vec4(high[3], high[4], rest[3], rest[4]);
  } else if (keep_residuals == 2u) {
    result.camera_residual = vec4(uintBitsToFloat(camera[0].x), uintBitsToFloat(camera[1].x),
                                  uintBitsToFloat(camera[2].x), 3.0);
    result.screen_residual = vec4(uintBitsToFloat(camera[0].y), uintBitsToFloat(camera[1].y),
                                  uintBitsToFloat(camera[2].y), 0.0);
  }
  return result;
}

#endif
