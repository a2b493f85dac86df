#version 450
#extension GL_GOOGLE_include_directive : require
// Native transform with the poses in a buffer (stage 2). CPU reference:
// render/software/model_points.cpp:rotate (exact form) and explosion_offset.
layout(local_size_x = 64) in;

// {x, y, z, pose index}, the coordinates sign-extended words.
layout(set = 0, binding = 0, std430) readonly buffer Vertices {
  ivec4 vertices[];
};
// NativeTransformPose records, five ivec4 each.
layout(set = 0, binding = 1, std430) readonly buffer Poses {
  ivec4 pose_words[];
};
// SourcePoint records: {camera x, y, z, 0}, {vanish x, y, 0, 0}.
layout(set = 1, binding = 0, std430) writeonly buffer Transformed {
  ivec4 transformed[];
};
layout(set = 2, binding = 0, std140) uniform Stage {
  uint count;
  uint pose_count;
};

#define NATIVE_POSE(i)                                                                  \
  NativeTransformPose(pose_words[5u * (i)], pose_words[5u * (i) + 1u],                  \
                      pose_words[5u * (i) + 2u], pose_words[5u * (i) + 3u],              \
                      pose_words[5u * (i) + 4u])
#include "native_transform.glsl"

void main() {
  const uint index = gl_GlobalInvocationID.x;
  if (index < count) native_transform(index);
}
