#version 450
#extension GL_GOOGLE_include_directive : require
// Native transform with its one pose in the uniform block (stage 5). CPU reference:
// render/software/model_points.cpp:rotate (exact form) and explosion_offset.
layout(local_size_x = 64) in;

layout(set = 0, binding = 0, std430) readonly buffer Vertices {
  ivec4 vertices[];
};
layout(set = 1, binding = 0, std430) writeonly buffer Transformed {
  ivec4 transformed[];
};
layout(set = 2, binding = 0, std140) uniform Stage {
  uint count;
  uint pose_count;
  uint padding0;
  uint padding1;
  ivec4 inline_pose[5];
};

#define NATIVE_POSE(i)                                                                 \
  NativeTransformPose(inline_pose[0], inline_pose[1], inline_pose[2], inline_pose[3],  \
                      inline_pose[4])
#include "native_transform.glsl"

void main() {
  const uint index = gl_GlobalInvocationID.x;
  if (index < count) native_transform(index);
}
