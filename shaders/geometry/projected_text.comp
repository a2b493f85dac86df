#version 450
#extension GL_GOOGLE_include_directive : require
// Text placed in the 3D scene, drawn straight into pixel words: stage 0 (one thread) sizes and
// places the text in doubles, stage 1 (one thread per output pixel) draws its glyphs. CPU
// reference: render/text/projected_text.cpp:ScaledTextRenderer::draw_projected.
layout(local_size_x = 64) in;

#include "dispatch_rows.glsl"
#include "wide_integers.glsl"

// Sixteen rows per glyph, bit 15 the leftmost column.
layout(set = 0, binding = 0, std430) readonly buffer Glyphs {
  uint glyph_rows[];
};
// Words 0-3: {origin x, origin y, glyph size in pixels, valid}; then one word per output pixel.
layout(set = 1, binding = 0, std430) buffer Work {
  int work[];
};
// render/gpu/geometry/projection_records.h: TextBlock.
layout(set = 2, binding = 0, std140) uniform Text {
  uvec2 owner_x;  // doubles
  uvec2 owner_y;
  uvec2 owner_z;
  uint width;  // output pixels
  uint height;
  uint scale;
  uint count;  // glyphs
  int character_size;
  uint colour;
  float eye_x;
  float convergence;
  uint stage;
  uint tag;
  uint reference_width;
  uint reference_height;
  vec2 raster_jitter;
};

const uint kHeaderWords = 4u;
const uint kDrawnBit = 0x04000000u;

void place() {
  work[0] = 0;
  work[1] = 0;
  work[2] = 0;
  work[3] = 0;
  uvec2 z = owner_z;
  if (!d64_valid(z) || d64_sign(z) != 0u || d64_less(z, d64_from_int(128))) return;
  if (character_size <= 0 || count == 0u) return;
  float focal = float(256u * scale);
  uvec2 f = d64_from_float(focal);
  int size = d64_to_int(d64_div(d64_mul(d64_from_float(float(character_size)), f), z));
  if (size <= 0) return;
  uvec2 px = d64_div(d64_mul(owner_x, f), z);
  if (eye_x != 0.0) {
    uvec2 one = d64_from_int(1);
    uvec2 parallax = d64_sub(d64_div(one, d64_from_float(convergence)), d64_div(one, z));
    px = d64_add(px, d64_mul(d64_from_float(focal * eye_x), parallax));
  }
  uvec2 py = d64_div(d64_mul(owner_y, f), z);
  work[0] = int(reference_width / 2u) + d64_to_int(px) - (size * int(count)) / 2;
  work[1] = int(reference_height / 2u) + d64_to_int(py) - size / 2;
  work[2] = size;
  work[3] = 1;
}

uint pixel_word(uint x, uint y) {
  if (work[3] == 0) return 0u;
  int size = work[2];
  int rx;
  int ry;
  if (raster_jitter != vec2(0.0)) {
    rx = jittered_position(x, raster_jitter.x, reference_width, width);
    ry = jittered_position(y, raster_jitter.y, reference_height, height);
    if (rx < 0 || ry < 0) return 0u;
  } else {
    rx = int(x * reference_width / width);
    ry = int(y * reference_height / height);
  }
  rx -= work[0];
  ry -= work[1];
  if (ry < 0 || ry >= size || rx < 0 || uint(rx / size) >= count) return 0u;
  uint row = glyph_rows[uint(rx / size) * 16u + uint(ry * 16 / size)];
  int column = ((rx % size) * 16) / size;
  if (((row >> uint(15 - column)) & 1u) == 0u) return 0u;
  return colour | (tag << 8) | kDrawnBit;
}

void main() {
  if (stage == 0u) {
    if (gl_GlobalInvocationID.x == 0u && gl_GlobalInvocationID.y == 0u) place();
    return;
  }
  uint pixel = row_dispatch_index();
  if (pixel >= width * height) return;
  work[kHeaderWords + pixel] = int(pixel_word(pixel % width, pixel / width));
}
