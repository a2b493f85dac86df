// Native transform (stages 2 and 5): model vertices in 16-bit words turned by a Q15 pose and
// moved to its origin, ready for the native projection. The including shader defines
// NATIVE_POSE(index) (a NativeTransformPose) and declares `vertices`, `transformed`, `count`
// and `pose_count`. CPU reference: render/software/model_points.cpp:rotate (its exact form) and,
// for the explosion copies the model driver writes, explosion_offset.
#include "console_words.glsl"

struct NativeTransformPose {
  ivec4 row0;  // {m00, m01, m02, normal x}
  ivec4 row1;
  ivec4 row2;
  ivec4 translation;
  ivec4 vanish;  // {x, y, explosion phase, explosion marker}
};

// "EXP" in the vanish's fourth word marks a pose copy that carries a face's explosion.
const int kExplosionMarker = 0x455850;

int turned_axis(ivec3 p, NativeTransformPose pose, int axis) {
  return wrap16(multiply_q15(p.x, pose.row0[axis]) + multiply_q15(p.y, pose.row1[axis]) +
                multiply_q15(p.z, pose.row2[axis]));
}

void native_transform(uint index) {
  const ivec4 vertex = vertices[index];
  if (vertex.w < 0 || uint(vertex.w) >= pose_count) {
    transformed[2u * index] = ivec4(0, 0, 0, 1);
    transformed[2u * index + 1u] = ivec4(0);
    return;
  }
  const NativeTransformPose pose = NATIVE_POSE(uint(vertex.w));
  const ivec3 p = ivec3(wrap16(vertex.x), wrap16(vertex.y), wrap16(vertex.z));
  ivec3 camera;
  for (int axis = 0; axis < 3; ++axis) {
    camera[axis] = wrap16(turned_axis(p, pose, axis) + wrap16(pose.translation[axis]));
  }
  if (pose.vanish.w == kExplosionMarker && pose.vanish.z >= 0 && pose.vanish.z <= 255) {
    // The face normal (-x, y, -z) turned by the pose, always up the screen, times phase / 4.
    ivec3 offset;
    for (int axis = 0; axis < 3; ++axis) {
      offset[axis] = wrap16(wrap16((-pose.row0.w * pose.row0[axis]) >> 15) +
                            wrap16((pose.row1.w * pose.row1[axis]) >> 15) +
                            wrap16((-pose.row2.w * pose.row2[axis]) >> 15));
    }
    offset.y = -abs(offset.y);
    camera += (offset * pose.vanish.z) >> 2;
  }
  transformed[2u * index] = ivec4(camera, 0);
  transformed[2u * index + 1u] = ivec4(pose.vanish.xy, 0, 0);
}
