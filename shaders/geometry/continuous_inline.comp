#version 450
#extension GL_GOOGLE_include_directive : require
// Continuous transform and projection with up to six poses in the uniform block (stage 6). CPU
// reference: render/software/model_points.cpp:rotate, project_point and explosion_offset (their double
// forms), through shaders/common/continuous_projection.glsl.
layout(local_size_x = 64) in;

// ContinuousTransformVertex: float x, y, z and the pose index.
layout(set = 0, binding = 0, std430) readonly buffer Vertices {
  uvec4 vertices[];
};
// ContinuousPoint records: camera, screen.
layout(set = 1, binding = 0, std430) writeonly buffer OutputPoints {
  vec4 output_points[];
};
layout(set = 1, binding = 1, std430) writeonly buffer OutputResiduals {
  vec4 output_residuals[];
};
layout(set = 2, binding = 0, std140) uniform Stage {
  uint count;
  uint pose_count;
  uint keep_residuals;
  uint padding;
  vec4 inline_poses[30];
};

uint continuous_pose_count() {
  return pose_count;
}

#define CONTINUOUS_POSE(i)                                                                 \
  ContinuousTransformPose(inline_poses[5u * (i)], inline_poses[5u * (i) + 1u],             \
                          inline_poses[5u * (i) + 2u], inline_poses[5u * (i) + 3u],         \
                          inline_poses[5u * (i) + 4u])
#include "continuous_projection.glsl"

void main() {
  const uint index = gl_GlobalInvocationID.x;
  if (index >= count) return;
  const uvec4 vertex = vertices[index];
  const ContinuousPoint point =
      continuous_project(uintBitsToFloat(vertex.xyz), vertex.w, keep_residuals);
  output_points[2u * index] = point.camera;
  output_points[2u * index + 1u] = point.screen;
  if (keep_residuals != 0u) {
    output_residuals[2u * index] = point.camera_residual;
    output_residuals[2u * index + 1u] = point.screen_residual;
  }
}
