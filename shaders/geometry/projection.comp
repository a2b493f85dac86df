#version 450
#extension GL_GOOGLE_include_directive : require
// Native projection (stage 0): camera points in the coprocessor's 16-bit words to screen words,
// one thread per point. CPU reference: render/software/model_points.cpp:project_point (its exact
// form, focal length 256).
layout(local_size_x = 64) in;

#include "console_words.glsl"

// SourcePoint: the camera coordinate {x, y, z, w} (w non-zero: no point) and the vanishing
// point {x, y, 0, 0}.
layout(set = 0, binding = 0, std430) readonly buffer Points {
  ivec4 points[];
};
// {screen x, screen y, z, 1 in front (z >= 0) or 0}; {0, 0, 0, -1} for no point.
layout(set = 1, binding = 0, std430) writeonly buffer Projected {
  ivec4 projected[];
};
layout(set = 2, binding = 0, std140) uniform Stage {
  uint count;
};

void main() {
  const uint index = gl_GlobalInvocationID.x;
  if (index >= count) return;
  const ivec4 point = points[2u * index];
  const ivec4 vanish = points[2u * index + 1u];
  if (point.w != 0) {
    projected[index] = ivec4(0, 0, 0, -1);
    return;
  }
  const int x = wrap16(point.x);
  const int y = wrap16(point.y);
  const int z = wrap16(point.z);
  // The coprocessor divides magnitudes and pins offsets that would not fit 14 bits.
  const uint ax = uint(abs(x));
  const uint ay = uint(abs(y));
  const uint d = max(1u, uint(abs(z)));
  const uint m = max(ax, ay);
  uint ox = 0u;
  uint oy = 0u;
  if (m != 0u) {
    if ((m << 8) / d < 0x4000u) {
      ox = (ax << 8) / d;
      oy = (ay << 8) / d;
    } else if (ax < ay) {
      oy = 0x3FFFu;
      ox = ax * 0x3FFFu / ay;
    } else {
      ox = 0x3FFFu;
      oy = ay * 0x3FFFu / ax;
    }
  }
  const bool behind = z < 0;
  const int sx = (x < 0) != behind ? -int(ox) : int(ox);
  const int sy = (y < 0) != behind ? -int(oy) : int(oy);
  projected[index] = ivec4(wrap16(sx + wrap16(vanish.x)), wrap16(sy + wrap16(vanish.y)), z,
                           behind ? 0 : 1);
}
