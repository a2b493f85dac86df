#version 450
#extension GL_GOOGLE_include_directive : require
// The dust points turned by the camera and projected in doubles, one thread per point. CPU
// reference: render/overlays/dust_renderer.cpp:draw_points.
layout(local_size_x = 64) in;

#include "emulated_double.glsl"

// The point's offset from the eye, wrapped as the world wraps (doubles), and 8 zero bytes.
struct DustPoint {
  uvec2 x;
  uvec2 y;
  uvec2 z;
  uvec2 padding;
};
layout(set = 0, binding = 0, std430) readonly buffer Points {
  DustPoint points[];
};
// "STAR_COLS": 4 twinkle phases x 16 depth bands, a byte per word.
layout(set = 0, binding = 1, std430) readonly buffer Colours {
  uint colours[];
};
// (x, y, colour, 1, or 3 with a second pixel), or zeros.
layout(set = 1, binding = 0, std430) writeonly buffer Projected {
  ivec4 projected[];
};
// render/gpu/geometry/projection_records.h: DustSettings.
layout(set = 2, binding = 0, std140) uniform Settings {
  ivec4 row_x;  // the Q15 camera matrix's columns
  ivec4 row_y;
  ivec4 row_z;
  ivec4 viewport;  // logical width, height, screen offset x, y
  uint count;
  float eye_x;
  float convergence;
  uint padding;
};

const int kNearestDepth = 256;
const int kFarthestDepth = 4095;
const int kTwoPixelDepth = 1024;
const uint kStarColourBase = 112u;

// ((x m.x + y m.y) + z m.z) / 32768.
uvec2 turned(DustPoint p, ivec4 m) {
  uvec2 sum = d64_add(d64_mul(p.x, d64_from_int(m.x)), d64_mul(p.y, d64_from_int(m.y)));
  return d64_div(d64_add(sum, d64_mul(p.z, d64_from_int(m.z))), d64_from_int(32768));
}

bool finite_double(uvec2 a) {
  return d64_exponent_field(a) != 0x7FF;
}

void main() {
  uint index = gl_GlobalInvocationID.x;
  if (index >= count) return;
  projected[index] = ivec4(0);
  DustPoint p = points[index];
  uvec2 depth = turned(p, row_z);
  if (!d64_valid(depth) || d64_sign(depth) != 0u || d64_less(depth, d64_from_int(kNearestDepth))) {
    return;
  }
  uvec2 far = d64_from_int(kFarthestDepth);
  uvec2 w = d64_less(far, depth) ? far : depth;
  uvec2 cx = turned(p, row_x);
  uvec2 cy = turned(p, row_y);
  if (!finite_double(cx) || !finite_double(cy)) return;
  uvec2 k = d64_from_int(256);
  uvec2 sx = d64_div(d64_mul(cx, k), w);
  if (eye_x != 0.0 && convergence > 0.0) {
    uvec2 one = d64_from_int(1);
    uvec2 parallax = d64_sub(d64_div(one, d64_from_float(convergence)), d64_div(one, w));
    sx = d64_add(sx, d64_mul(d64_from_float(256.0 * eye_x), parallax));
  }
  uvec2 sy = d64_div(d64_mul(cy, k), w);
  int x = viewport.x / 2 + viewport.z + d64_to_int(sx);
  int y = viewport.y / 2 + viewport.w + d64_to_int(sy);
  if (x < 0 || y < 0 || x >= viewport.x || y >= viewport.y) return;
  int band = clamp(d64_to_int(w) >> 8, 0, 15);
  uint colour = (kStarColourBase + colours[((count - index) & 3u) * 16u + uint(band)]) & 0xFFu;
  projected[index] = ivec4(x, y, int(colour), d64_less(depth, d64_from_int(kTwoPixelDepth)) ? 3 : 1);
}
