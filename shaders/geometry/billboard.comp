#version 450
#extension GL_GOOGLE_include_directive : require
// A whole-object billboard as row spans: one scaled-texture command per physical row of the
// frame for the rows the square covers, an empty command for the others. The square is worked
// out in emulated double precision exactly as the CPU places it. CPU reference:
// render/software/sprite_square.h:sprite_model_square (drawn by
// render/software/model_sprites.cpp:draw_sprite_model).
layout(local_size_x = 64) in;

#include "emulated_double.glsl"
#include "raster_command.glsl"

layout(set = 1, binding = 0, std430) writeonly buffer Spans {
  Command spans[];
};
// render/gpu/geometry/gpu_billboard_pass.h: BillboardUniforms. Doubles as {low, high} words.
layout(set = 2, binding = 0, std140) uniform Billboard {
  uvec4 camera_lo;  // x, y, z, focal length
  uvec4 camera_hi;
  uvec4 view_lo;  // vanish x, vanish y, billboard size, render scale
  uvec4 view_hi;
  ivec4 bounds;     // clip left, clip right, physical width, rows
  uvec4 material;   // u mask, v mask, colour base, colour override word
};

const int BILLBOARD_LARGEST_SIDE = 240;  // the coprocessor's sprite buffer
const uint BILLBOARD_SCALED_KIND = 2u;   // the rasteriser's scaled image
const uint BILLBOARD_PLANE_SURFACE = 2u;  // geometry plane 1, no surface sample

shared bool square_visible;
shared int square_side;
shared int square_left;
shared int square_top;
shared int square_scale;

// Nearest integer, halves away from zero: 0.49999999999999994 (the double just below one half)
// added with the value's sign, then truncated. Exact for the checked magnitudes (at most 10^6).
int billboard_round(uvec2 value) {
  uvec2 almost_half = uvec2(0xFFFFFFFFu, 0x3FDFFFFFu);
  if (d64_sign(value) != 0u) almost_half = d64_negate(almost_half);
  return d64_to_int(d64_add(value, almost_half));
}

void billboard_square() {
  const uvec2 z = uvec2(camera_lo.z, camera_hi.z);
  const uvec2 focal = uvec2(camera_lo.w, camera_hi.w);
  square_scale = d64_to_int(uvec2(view_lo.w, view_hi.w));
  square_visible = false;
  square_side = 0;
  square_left = 0;
  square_top = 0;
  // z finite, positive and at least 128 (a NaN compares false).
  if (d64_exponent_field(z) == 0x7FF || !d64_less_equal(d64_from_int(128), z)) return;
  // trunc(value x focal / z) for the size (the side in pixels, saturated when huge), x and y
  // (the projected offsets). One division in a loop: the software device compiles it once.
  uvec2 values[3] = uvec2[3](uvec2(view_lo.z, view_hi.z), uvec2(camera_lo.x, camera_hi.x),
                             uvec2(camera_lo.y, camera_hi.y));
  int projected[3];
  for (int k = 0; k < 3; ++k) projected[k] = d64_to_int(d64_div(d64_mul(values[k], focal), z));
  if (projected[0] < 1) return;
  square_side = min(projected[0], BILLBOARD_LARGEST_SIDE);
  const int half_side = square_side / 2;
  square_left = billboard_round(uvec2(view_lo.x, view_hi.x)) + projected[1] - half_side;
  square_top = billboard_round(uvec2(view_lo.y, view_hi.y)) + projected[2] - half_side;
  square_visible = true;
}

Command billboard_empty_command() {
  return Command(0, 0, 0, 0, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0u, 0, 0, 0, 0, vec4(0.0), 0u, 0u, 0u,
                 0u);
}

void main() {
  if (gl_LocalInvocationID.x == 0u) billboard_square();
  barrier();
  const uint row = gl_GlobalInvocationID.x;
  if (bounds.w <= 0 || row >= uint(bounds.w)) return;
  Command command = billboard_empty_command();
  if (square_visible) {
    // The columns [left, left + side), cut to the clip columns when they are a range.
    int start = square_left;
    int end = square_left + square_side;
    if (bounds.y > bounds.x) {
      start = max(start, bounds.x);
      end = min(end, bounds.y);
    }
    const int scale = square_scale;
    const int i = int(row);
    if (start < end && square_top * scale <= i && i < (square_top + square_side) * scale) {
      command.left = start * scale;
      command.top = i;
      command.right = end * scale;
      command.bottom = i + 1;
      command.tag = 1u;
      command.u_mask = material.x;
      command.v_mask = material.y;
      command.colour_base = material.z;
      command.u = square_left * scale;
      command.v = square_top * scale;
      command.du = square_side;
      command.dv = scale;
      command.has_surface = BILLBOARD_PLANE_SURFACE;
      command.textured = BILLBOARD_SCALED_KIND;
      command.scroll_x = material.w;
    }
  }
  spans[row] = command;
}
