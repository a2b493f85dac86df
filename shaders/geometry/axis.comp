#version 450
#extension GL_GOOGLE_include_directive : require
// Axis means: the two ends of a model drawn as one line, each the mean of a group of projected
// points (group 0 the farthest points by model z, group 1 the nearest), one thread per group.
// CPU reference: render/software/line_model.cpp:draw_line_model (the means, and the crossing of
// the eye plane of render/software/model_points.cpp:near_intersection for word input).
layout(local_size_x = 2) in;

#include "console_words.glsl"
#include "emulated_double.glsl"

// ContinuousPoint records, or SourcePoint records for word input (fractional 2).
layout(set = 0, binding = 0, std430) readonly buffer Points {
  vec4 points[];
};
layout(set = 0, binding = 1, std430) readonly buffer Indices {
  uint indices[];
};
// The continuous stage's residuals (its low parts), or the points again when there are none.
layout(set = 0, binding = 2, std430) readonly buffer Residuals {
  vec4 residuals[];
};
layout(set = 1, binding = 0, std430) writeonly buffer Centres {
  vec4 centres[];
};
layout(set = 1, binding = 1, std430) writeonly buffer CentreResiduals {
  vec4 centre_residuals[];
};
layout(set = 2, binding = 0, std140) uniform Stage {
  uint point_count;
  uint index_count;
  uint fractional;  // 0 integer and 1 float coordinates (continuous points), 2 words
  uint has_residuals;
  uvec4 ranges;     // {first index, count} of group 0, then of group 1
  vec4 projection;  // {vanishing point x, y, focal length, 0}
};

const uint kGroupLimit = 65536u;

bool finite3(vec3 v) {
  return !any(isnan(v)) && !any(isinf(v));
}

bool group_range(uint group, out uint first, out uint count) {
  first = ranges[2u * group];
  count = ranges[2u * group + 1u];
  return count != 0u && count <= kGroupLimit && first <= index_count &&
         count <= index_count - first;
}

// ---- continuous points ----------------------------------------------------------------------

// Adds the camera point (and its residual) of index entry `entry` to `sum`; false for an index
// out of range or an unusable point.
bool add_point(uint entry, inout uvec2 sum[3]) {
  const uint index = indices[entry];
  if (index >= point_count) return false;
  const vec4 camera = points[2u * index];
  if (camera.w < 0.0 || !finite3(camera.xyz)) return false;
  vec3 low = vec3(0);
  if (has_residuals != 0u) low = residuals[2u * index].xyz;
  for (uint axis = 0u; axis < 3u; ++axis) {
    sum[axis] = d64_add(sum[axis], d64_add(d64_from_float(camera[axis]), d64_from_float(low[axis])));
  }
  return true;
}

void continuous_mean(uint group) {
  const vec4 none = vec4(0, 0, 0, -1);
  centres[2u * group] = none;
  centres[2u * group + 1u] = none;
  centre_residuals[2u * group] = none;
  centre_residuals[2u * group + 1u] = none;
  uint first;
  uint count;
  if (!group_range(group, first, count)) return;
  uvec2 sum[3] = uvec2[3](D64_ZERO, D64_ZERO, D64_ZERO);
  // The software device ends a loop once its iterations, counted over every entry, pass
  // 65,535, and a group holds up to 65,536 points: blocks of 256, two points a step.
  for (uint block = 0u; block < count; block += 256u) {
    const uint end = min(count, block + 256u);
    for (uint k = block; k < end; k += 2u) {
      if (!add_point(first + k, sum)) return;
      if (k + 1u < end && !add_point(first + k + 1u, sum)) return;
    }
  }
  const uvec2 n = d64_from_uint(count);
  const uvec2 depth = d64_is_zero(sum[2]) ? n : sum[2];
  uvec2 values[5];
  for (uint axis = 0u; axis < 3u + (count >> 31); ++axis) values[axis] = d64_div(sum[axis], n);
  for (uint axis = 0u; axis < 2u + (count >> 31); ++axis) {
    values[3u + axis] = d64_add(d64_from_float(projection[axis]),
                                d64_div(d64_mul(sum[axis], d64_from_float(projection.z)), depth));
  }
  float high[5];
  float rest[5];
  for (uint i = 0u; i < 5u + (count >> 31); ++i) {
    if (d64_exponent_field(values[i]) == 0x7FF) return;
    high[i] = d64_to_float(values[i]);
    rest[i] = d64_to_float(d64_sub(values[i], d64_from_float(high[i])));
  }
  centres[2u * group] = vec4(high[0], high[1], high[2], 1.0);
  centres[2u * group + 1u] =
      vec4(high[3], high[4], high[2], d64_less(values[2], D64_ZERO) ? 0.0 : 1.0);
  centre_residuals[2u * group] = vec4(rest[0], rest[1], rest[2], 1.0);
  centre_residuals[2u * group + 1u] = vec4(high[3], high[4], rest[3], rest[4]);
}

// ---- words ----------------------------------------------------------------------------------

// Nearest integer of sum / count, halves away from zero.
int rounded_mean(int sum, uint count) {
  const uint magnitude = (2u * uint(abs(sum)) + count) / (2u * count);
  return sum < 0 ? -int(magnitude) : int(magnitude);
}

// Nearest integer, halves away from zero, wrapped to a word.
int rounded_word(float value) {
  const float whole = trunc(value);
  const float fraction = value - whole;
  return wrap16(int(whole) + (fraction >= 0.5 ? 1 : 0) - (fraction <= -0.5 ? 1 : 0));
}

// render/software/model_points.cpp:near_intersection, exact form.
ivec3 eye_plane_crossing(ivec3 a, ivec3 b) {
  const bool a_behind = a.z < 0 && b.z >= 0;
  ivec3 behind = a_behind ? a : b;
  ivec3 front = a_behind ? b : a;
  for (int step = 0; step < 32; ++step) {
    ivec3 mid;
    for (int c = 0; c < 3; ++c) {
      const int sum = wrap16(front[c] + behind[c]);
      mid[c] = sum == -1 ? 0 : wrap16(sum >> 1);
    }
    if (mid.z == 0) return mid;
    if (mid.z > 0) {
      if (mid == front) break;
      front = mid;
    } else {
      if (mid == behind) break;
      behind = mid;
    }
  }
  if (front.z == 0) return front;
  if (behind.z == 0) return behind;
  // t = front z / (front z - behind z) in doubles, each end moved by t and truncated.
  const uvec2 t = front.z == behind.z ? D64_ZERO
                                      : d64_div(d64_from_int(front.z),
                                                d64_from_int(front.z - behind.z));
  ivec3 crossing = ivec3(0);
  for (int c = 0; c < 2; ++c) {
    const uvec2 moved = d64_add(d64_from_int(front[c]),
                                d64_mul(d64_from_int(behind[c] - front[c]), t));
    crossing[c] = d64_to_int(moved);
  }
  return crossing;
}

// Adds the word point of index entry `entry` to `sum`; false for an index out of range or no
// point.
bool add_word(uint entry, inout ivec3 sum) {
  const uint index = indices[entry];
  if (index >= point_count) return false;
  const ivec4 point = floatBitsToInt(points[2u * index]);
  if (point.w != 0 || any(lessThan(point.xyz, ivec3(-32768))) ||
      any(greaterThan(point.xyz, ivec3(32767)))) {
    return false;
  }
  sum += point.xyz;
  return true;
}

void word_means() {
  const ivec4 vanish = ivec4(rounded_word(projection.x), rounded_word(projection.y), 0, 0);
  for (uint group = 0u; group < 2u; ++group) {
    centres[2u * group] = intBitsToFloat(ivec4(0, 0, 0, 1));
    centres[2u * group + 1u] = vec4(0);
  }
  ivec3 means[2];
  bool behind[2];
  for (uint group = 0u; group < 2u; ++group) {
    uint first;
    uint count;
    if (!group_range(group, first, count)) return;
    ivec3 sum = ivec3(0);
    for (uint block = 0u; block < count; block += 256u) {
      const uint end = min(count, block + 256u);
      for (uint k = block; k < end; k += 2u) {
        if (!add_word(first + k, sum)) return;
        if (k + 1u < end && !add_word(first + k + 1u, sum)) return;
      }
    }
    // Behind by the exact mean, as the CPU decides it; the crossing works on rounded words.
    behind[group] = sum.z < 0;
    means[group] = ivec3(wrap16(rounded_mean(sum.x, count)), wrap16(rounded_mean(sum.y, count)),
                         wrap16(rounded_mean(sum.z, count)));
  }
  if (behind[0] && behind[1]) return;
  if (behind[0] || behind[1]) {
    // Always crossed from the nearest end (group 1) to the farthest.
    const ivec3 crossing = eye_plane_crossing(means[1], means[0]);
    means[behind[1] ? 1 : 0] = crossing;
  }
  for (uint group = 0u; group < 2u; ++group) {
    centres[2u * group] = intBitsToFloat(ivec4(means[group], 0));
    centres[2u * group + 1u] = intBitsToFloat(vanish);
  }
}

void main() {
  const uint group = gl_LocalInvocationID.x;
  if (fractional == 2u) {
    if (group == 0u) word_means();
    return;
  }
  continuous_mean(group);
}
