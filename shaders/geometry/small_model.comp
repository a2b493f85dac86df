#version 450
#extension GL_GOOGLE_include_directive : require
// Bounded pass of one small continuous model: the 64 threads project its vertices (at most 128)
// as the continuous projection stage does, test its visibility records against the points, and
// thread 0 walks its tree. CPU references: render/software/model_points.cpp:rotate and
// project_point (double forms), render/software/face_order.cpp:faces_viewer and ordered_faces.
layout(local_size_x = 64) in;

// ContinuousTransformVertex: float x, y, z and the pose index.
layout(set = 0, binding = 0, std430) readonly buffer Vertices {
  uvec4 vertices[];
};
// ContinuousTransformPose records, five vec4 each.
layout(set = 0, binding = 1, std430) readonly buffer Poses {
  vec4 pose_words[];
};
layout(set = 0, binding = 2, std430) readonly buffer Nodes {
  uvec4 nodes[];
};
layout(set = 0, binding = 3, std430) readonly buffer VisibilityFaces {
  uvec4 visibility_faces[];
};
layout(set = 0, binding = 4, std430) readonly buffer FaceList {
  uint face_list[];
};
layout(set = 0, binding = 5, std430) readonly buffer Trees {
  uvec4 trees[];
};
// ContinuousPoint records: camera, screen.
layout(set = 1, binding = 0, std430) coherent buffer OutputPoints {
  vec4 output_points[];
};
layout(set = 1, binding = 1, std430) writeonly buffer OutputResiduals {
  vec4 output_residuals[];
};
layout(set = 1, binding = 2, std430) coherent buffer Visibility {
  uint visibility_flags[];
};
layout(set = 1, binding = 3, std430) writeonly buffer Ordered {
  uint ordered[];
};
layout(set = 1, binding = 4, std430) writeonly buffer Results {
  uvec2 results[];
};
layout(set = 2, binding = 0, std140) uniform Stage {
  uint count;
  uint pose_count;
  uint keep_residuals;
  uint padding;
  uint node_count;
  uint visibility_count;
  uint face_count;
  uint output_count;
};

uint continuous_pose_count() {
  return pose_count;
}

#define CONTINUOUS_POSE(i)                                                                 \
  ContinuousTransformPose(pose_words[5u * (i)], pose_words[5u * (i) + 1u],                 \
                          pose_words[5u * (i) + 2u], pose_words[5u * (i) + 3u],             \
                          pose_words[5u * (i) + 4u])
#include "continuous_projection.glsl"

#define CONTINUOUS_CAMERA(i) output_points[2u * (i)]
#define CONTINUOUS_SCREEN(i) output_points[2u * (i) + 1u]
#define CONTINUOUS_POINT_COUNT count
#define CONTINUOUS_UNROLL_GUARD (gl_NumWorkGroups.y >> 31)
#include "continuous_facing.glsl"

#include "bsp_walk.glsl"

void main() {
  const uint thread = gl_LocalInvocationID.x;
  for (uint index = thread; index < count; index += 64u) {
    const uvec4 vertex = vertices[index];
    const ContinuousPoint point =
        continuous_project(uintBitsToFloat(vertex.xyz), vertex.w, keep_residuals);
    output_points[2u * index] = point.camera;
    output_points[2u * index + 1u] = point.screen;
    output_residuals[2u * index] = point.camera_residual;
    output_residuals[2u * index + 1u] = point.screen_residual;
  }
  memoryBarrierBuffer();
  barrier();
  for (uint face = thread; face < visibility_count; face += 64u) {
    visibility_flags[face] = continuous_face_visible(visibility_faces[face]) ? 1u : 0u;
  }
  memoryBarrierBuffer();
  barrier();
  if (thread == 0u) results[0] = bsp_walk(trees[0]);
}
