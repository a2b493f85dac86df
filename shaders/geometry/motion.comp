#version 450
#extension GL_GOOGLE_include_directive : require
// Motion vectors: per vertex (width 0) from the continuous points of the previous and the
// current frame, or per pixel (width set) from a surface of geometry depths and the transform
// from the current camera space to the previous one. No CPU twin: the test reference is written
// from the same rules (tests/render/gpu/geometry/motion_reference.cpp).
layout(local_size_x = 64) in;

// ContinuousPoint records (camera, screen), or, per pixel, the depth surface (one float per
// pixel) bound as both.
layout(set = 0, binding = 0, std430) readonly buffer CurrentPoints {
  vec4 current_points[];
};
layout(set = 0, binding = 1, std430) readonly buffer PreviousPoints {
  vec4 previous_points[];
};
layout(set = 1, binding = 0, std430) writeonly buffer Motion {
  vec4 motion[];
};
// render/gpu/geometry/projection_records.h: MotionBlock.
layout(set = 2, binding = 0, std140) uniform Stage {
  uint count;
  uint reset_history;
  float scale_x;
  float scale_y;
  uint width;  // 0: per vertex
  uint height;
  uint surface_reset;
  uint dispatch_row_stride;
  vec4 current_projection;  // {scale x, scale y, offset x, offset y}
  vec4 previous_projection;
  vec4 previous_row0;
  vec4 previous_row1;
  vec4 previous_row2;
  float jitter_x;
  float jitter_y;
  float previous_near;
};

bool finite(float value) {
  return !isnan(value) && !isinf(value);
}

bool finite4(vec4 value) {
  return finite(value.x) && finite(value.y) && finite(value.z) && finite(value.w);
}

vec4 vertex_motion(uint index) {
  const vec4 camera = current_points[2u * index];
  const vec4 screen = current_points[2u * index + 1u];
  const vec4 previous_camera = previous_points[2u * index];
  const vec4 previous_screen = previous_points[2u * index + 1u];
  if (reset_history != 0u || !finite4(camera) || !finite4(screen) ||
      !finite4(previous_camera) || !finite4(previous_screen)) {
    return vec4(0);
  }
  if (!(camera.w > 0.0 && previous_camera.w > 0.0 && camera.z > 0.0 &&
        previous_camera.z > 0.0 && screen.w > 0.0 && previous_screen.w > 0.0)) {
    return vec4(0);
  }
  if (!finite(scale_x) || !finite(scale_y) || !(scale_x > 0.0) || !(scale_y > 0.0)) {
    return vec4(0);
  }
  precise const vec2 moved = (previous_screen.xy - screen.xy) * vec2(scale_x, scale_y);
  return vec4(moved, camera.z, 1.0);
}

// ((r.x c.x + r.y c.y) + r.z c.z) + r.w c.w, in that order.
float row_dot(vec4 row, vec4 c) {
  precise float sum = row.x * c.x + row.y * c.y;
  sum = sum + row.z * c.z;
  sum = sum + row.w * c.w;
  return sum;
}

vec4 pixel_motion(uint index) {
  const float depth = current_points[index >> 2][index & 3u];
  if (reset_history != 0u || surface_reset != 0u || !finite(depth) || !(depth > 0.0)) {
    return vec4(0);
  }
  precise const vec2 pixel =
      vec2(float(index % width) + 0.5, float(index / width) + 0.5) - vec2(jitter_x, jitter_y);
  precise const vec2 plane = (pixel - current_projection.zw) / current_projection.xy * depth;
  const vec4 camera = vec4(plane, depth, 1.0);
  precise const vec3 previous =
      vec3(row_dot(previous_row0, camera), row_dot(previous_row1, camera),
           row_dot(previous_row2, camera));
  if (!finite(previous.x) || !finite(previous.y) || !finite(previous.z) ||
      !(previous.z > previous_near)) {
    return vec4(0);
  }
  precise const vec2 moved =
      previous.xy / previous.z * previous_projection.xy + previous_projection.zw - pixel;
  if (!finite(moved.x) || !finite(moved.y)) return vec4(0);
  return vec4(moved, depth, 1.0);
}

void main() {
  const uint index = gl_GlobalInvocationID.x + gl_WorkGroupID.y * dispatch_row_stride;
  if (index >= count) return;
  motion[index] = width == 0u ? vertex_motion(index) : pixel_motion(index);
}
