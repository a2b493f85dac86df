// Whether a raster command draws a pixel, and with which colour, dither pair and tag: the rules
// of the CPU replay (render/software/raster_replay.cpp), kind by kind, with the same 64-bit
// arithmetic where the CPU computes in 64 bits. Every read of the side data is checked, so a
// damaged command draws what the CPU draws for it (mostly nothing).
//
// The includer declares `texel_words` (the side data, four bytes a word, little-endian) and
// defines RASTER_TEXEL_BYTES (its size in bytes).
#ifndef RASTER_KINDS_GLSL
#define RASTER_KINDS_GLSL

#include "raster_command.glsl"
#include "wide_integers.glsl"

struct Drawn {
  uint colour;  // low 8 bits stored
  uint pair;    // kind 5: the pair-plane entry (bit 0x100: a pair)
  uint tag;
};

uint texel_byte(uint index) {
  return (texel_words[index >> 2] >> ((index & 3u) * 8u)) & 0xFFu;
}

// `count` bytes from `offset` lie inside the side data.
bool texels_fit(uint offset, uvec2 count) {
  uint size = RASTER_TEXEL_BYTES;
  if (offset > size) return false;
  return !u64_less(uvec2(size - offset, 0u), count);
}

// (position - origin) / step, truncated toward zero, for step > 0 and a position below 2^31:
// the difference's magnitude fits 32 bits either way.
uvec2 step_cell(uint position, int origin, int step) {
  if (int(position) >= origin) return wide_from_uint((position - uint(origin)) / uint(step));
  return wide_negate(wide_from_uint((uint(origin) - position) / uint(step)));
}

// 0 <= cell < limit.
bool cell_below(uvec2 cell, uint limit) {
  return !wide_negative(cell) && cell.y == 0u && cell.x < limit;
}

Drawn plain_colour(Command c, uint x, uint y) {
  uint cell = max(c.scroll_x, 1u);
  bool second = c.dither != 0u && (((x / cell) ^ (y / cell)) & 1u) != 0u;
  return Drawn(second ? c.odd : c.even, 0u, c.tag);
}

// The texel at row x (u_mask + 1) + column + texture_offset, signed 64-bit as the CPU adds it;
// false on an overflow, outside the data or for texel 0.
bool texture_texel(Command c, uvec2 row, uvec2 column, out uint texel) {
  texel = 0u;
  uvec2 index;
  if (wide_multiply_overflows(row, u64_add(wide_from_uint(c.u_mask), uvec2(1u, 0u)), index)) {
    return false;
  }
  if (wide_add_overflows(index, column, index)) return false;
  if (wide_add_overflows(index, wide_from_uint(c.texture_offset), index)) return false;
  if (index.y != 0u || index.x >= RASTER_TEXEL_BYTES) return false;
  texel = texel_byte(index.x);
  return texel != 0u;
}

bool solid_draws(Command c, uint x, uint y, out Drawn drawn) {
  drawn = Drawn(0u, 0u, 0u);
  if ((c.scroll_y & SOLID_COLUMNS_ONLY) != 0u && int(x) != c.u && int(x) != c.v) return false;
  if ((c.scroll_y & SOLID_MASKED) != 0u) {
    // v_mask rows of u_mask bytes (a multiple of 4) of one-bit masks in absolute coordinates.
    if (c.u_mask == 0u || (c.u_mask & 3u) != 0u || (c.texture_offset & 3u) != 0u) return false;
    if (c.texture_offset > RASTER_TEXEL_BYTES) return false;
    if ((RASTER_TEXEL_BYTES - c.texture_offset) / c.u_mask < c.v_mask) return false;
    if (y >= c.v_mask || x / 32u >= c.u_mask / 4u) return false;
    uint word = c.texture_offset + y * c.u_mask + (x / 32u) * 4u;
    if (((texel_words[word >> 2] >> (x & 31u)) & 1u) == 0u) return false;
  }
  drawn = plain_colour(c, x, y);
  return true;
}

bool affine_draws(Command c, uint x, out Drawn drawn) {
  drawn = Drawn(0u, 0u, 0u);
  // Only bits 8-15 of the 8.8 coordinates count: 32-bit wrapping keeps them.
  uint dx = x - uint(c.left);
  uint column = ((((uint(c.u) + uint(c.du) * dx) >> 8) & 0xFFu) + c.scroll_x) & c.u_mask;
  uint row = ((((uint(c.v) + uint(c.dv) * dx) >> 8) & 0xFFu) + c.scroll_y) & c.v_mask;
  uint texel;
  if (!texture_texel(c, wide_from_uint(row), wide_from_uint(column), texel)) return false;
  drawn = Drawn((texel + c.colour_base) & 0xFFu, 0u, c.tag);
  return true;
}

// ((position - origin) / step) x (mask + 1) / size, or false when the product leaves 64 bits.
bool scaled_coordinate(uint position, int origin, int step, uint mask, int size, out uvec2 at) {
  at = uvec2(0u);
  uvec2 product;
  if (wide_multiply_overflows(step_cell(position, origin, step),
                              u64_add(wide_from_uint(mask), uvec2(1u, 0u)), product)) {
    return false;
  }
  at = wide_divide(product, uint(size));
  return true;
}

bool scaled_draws(Command c, uint x, uint y, out Drawn drawn) {
  drawn = Drawn(0u, 0u, 0u);
  if (c.du <= 0 || c.dv <= 0) return false;
  uvec2 column, row;
  if (!scaled_coordinate(x, c.u, c.dv, c.u_mask, c.du, column)) return false;
  if (!scaled_coordinate(y, c.v, c.dv, c.v_mask, c.du, row)) return false;
  uint texel;
  if (!texture_texel(c, row, column, texel)) return false;
  bool silhouette = (c.scroll_x & 0x100u) != 0u;
  drawn = Drawn(silhouette ? c.scroll_x & 0xFFu : (texel + c.colour_base) & 0xFFu, 0u, c.tag);
  return true;
}

bool stepped_draws(Command c, uint x, uint y, out Drawn drawn) {
  drawn = Drawn(0u, 0u, 0u);
  if (c.dv <= 0) return false;
  // One 8.8 step per logical pixel; again only bits 8-15 count.
  uint steps_x = step_cell(x, c.left, c.dv).x;
  uint steps_y = step_cell(y, c.top, c.dv).x;
  uint column = ((uint(c.u) + uint(c.du) * steps_x) >> 8) & 0xFFu;
  uint row = ((uint(c.v) + uint(c.du) * steps_y) >> 8) & 0xFFu;
  if (column > c.u_mask || row > c.v_mask) return false;
  uint texel;
  if (!texture_texel(c, wide_from_uint(row), wide_from_uint(column), texel)) return false;
  drawn = Drawn((texel + c.colour_base) & 0xFFu, 0u, c.tag);
  return true;
}

// A 4bpp planar value: bit `bit` of the bytes at +0, +1, +16 and +17 of a tile row.
uint planar_value(uint row, uint bit) {
  return ((texel_byte(row) >> bit) & 1u) | (((texel_byte(row + 1u) >> bit) & 1u) << 1) |
         (((texel_byte(row + 16u) >> bit) & 1u) << 2) |
         (((texel_byte(row + 17u) >> bit) & 1u) << 3);
}

bool sprite_draws(Command c, uint x, uint y, out Drawn drawn) {
  drawn = Drawn(0u, 0u, 0u);
  if (c.du <= 0 || c.dv <= 0 || !texels_fit(c.texture_offset, uvec2(0x10000u, 0u))) return false;
  uvec2 cx = step_cell(x, c.u, c.du);
  uvec2 cy = step_cell(y, c.v, c.du);
  if (!cell_below(cx, uint(c.dv)) || !cell_below(cy, uint(c.dv))) return false;
  uint fx = (c.scroll_y & 1u) != 0u ? uint(c.dv) - 1u - cx.x : cx.x;
  uint fy = (c.scroll_y & 2u) != 0u ? uint(c.dv) - 1u - cy.x : cy.x;
  // Tile memory wraps at 64 KiB: the low 16 bits of the address are all that count.
  uint base = (fy / 8u) * 512u + (fx / 8u) * 32u + (fy % 8u) * 2u + c.scroll_x;
  uint bit = 7u - fx % 8u;
  uint value = ((texel_byte(c.texture_offset + (base & 0xFFFFu)) >> bit) & 1u) |
               (((texel_byte(c.texture_offset + ((base + 1u) & 0xFFFFu)) >> bit) & 1u) << 1) |
               (((texel_byte(c.texture_offset + ((base + 16u) & 0xFFFFu)) >> bit) & 1u) << 2) |
               (((texel_byte(c.texture_offset + ((base + 17u) & 0xFFFFu)) >> bit) & 1u) << 3);
  if (value == 0u) return false;
  drawn = Drawn((value + c.colour_base) & 0xFFu, 0u, c.tag);
  return true;
}

// (logical - anchor) mod block, the non-negative remainder.
uint mosaic_remainder(uint logical, int anchor, uint block) {
  uvec2 distance = u64_sub(wide_from_uint(logical), wide_from_int(anchor));
  uint remainder = wide_magnitude(distance).x % block;  // |distance| stays below 2^32
  return wide_negative(distance) && remainder != 0u ? block - remainder : remainder;
}

// One axis of a layer command: the source texel under physical `position`, or false outside.
bool layer_texel(uint position, int anchor, int origin, uint texels, uint du, uint dv, uint block,
                 out uint texel) {
  texel = 0u;
  uint logical = position / dv;
  uint fine = position % dv;
  // The mosaic block's first logical pixel, relative to the image's origin.
  uvec2 cell = u64_sub(wide_from_uint(logical - mosaic_remainder(logical, anchor, block)),
                       wide_from_int(origin));
  if (!cell_below(cell, texels / du)) return false;
  // The centre of the pixel's sub-cell in the source.
  uint high, low;
  umulExtended(du, 2u * fine + 1u, high, low);
  texel = du * cell.x + wide_unsigned_divide(uvec2(low, high), 2u * dv).x;
  return true;
}

bool layer_draws(Command c, uint x, uint y, out Drawn drawn) {
  drawn = Drawn(0u, 0u, 0u);
  if (c.du <= 0 || c.dv <= 0 || c.scroll_x == 0u || c.u_mask == 0u || c.v_mask == 0u) {
    return false;
  }
  uint high, low;
  umulExtended(c.u_mask, c.v_mask, high, low);
  uvec2 count = uvec2(low, high);
  if (!texels_fit(c.texture_offset, count)) return false;
  if (c.dither != 0u && !texels_fit(c.scroll_y, count)) return false;
  if (c.colour_base != 0u && !texels_fit(c.colour_base - 1u, u64_add(count, count))) return false;
  uint column, row;
  if (!layer_texel(x, int(c.even), c.u, c.u_mask, uint(c.du), uint(c.dv), c.scroll_x, column)) {
    return false;
  }
  if (!layer_texel(y, int(c.odd), c.v, c.v_mask, uint(c.du), uint(c.dv), c.scroll_x, row)) {
    return false;
  }
  // Inside the image, so below its size (which fits the side data).
  uint k = row * c.u_mask + column;
  uint index = texel_byte(c.texture_offset + k);
  uint pair = 0u;
  if (c.colour_base != 0u) {
    uint at = c.colour_base - 1u + 2u * k;
    pair = texel_byte(at) | (texel_byte(at + 1u) << 8);
  }
  if (index == 0u && (pair & 0x100u) == 0u) return false;
  drawn = Drawn(index, pair, c.dither != 0u ? texel_byte(c.scroll_y + k) : c.tag);
  return true;
}

bool glyph16_draws(Command c, uint x, uint y, out Drawn drawn) {
  drawn = Drawn(0u, 0u, 0u);
  if (c.du <= 0 || c.dv < 2 || !texels_fit(c.texture_offset, uvec2(24u, 0u))) return false;
  uvec2 cx = step_cell(x, c.u, c.du);
  uvec2 cy = step_cell(y, c.v, c.du);
  if (!cell_below(cx, 16u) || !cell_below(cy, uint(c.dv))) return false;
  // Twelve rows stretched to dv: 11 cy / (dv - 1), whose product may pass 32 bits.
  uint high, low;
  umulExtended(11u, cy.x, high, low);
  uint row = wide_unsigned_divide(uvec2(low, high), uint(c.dv) - 1u).x;
  uint at = c.texture_offset + 2u * row;
  uint word = texel_byte(at) | (texel_byte(at + 1u) << 8);
  if (((word >> (15u - cx.x)) & 1u) == 0u) return false;
  drawn = plain_colour(c, x, y);
  return true;
}

bool glyph8_draws(Command c, uint x, uint y, out Drawn drawn) {
  drawn = Drawn(0u, 0u, 0u);
  if (c.du <= 0 || (c.dv != 8 && c.dv != 12) || !texels_fit(c.texture_offset, uvec2(8u, 0u))) {
    return false;
  }
  uvec2 cx = step_cell(x, c.u, c.du);
  uvec2 cy = step_cell(y, c.v, c.du);
  uint size = uint(c.dv);
  if (!cell_below(cx, size) || !cell_below(cy, size)) return false;
  uint bits = texel_byte(c.texture_offset + 8u * cy.x / size);
  if (((bits >> (7u - 8u * cx.x / size)) & 1u) == 0u) return false;
  drawn = plain_colour(c, x, y);
  return true;
}

bool portrait_draws(Command c, uint x, uint y, out Drawn drawn) {
  drawn = Drawn(0u, 0u, 0u);
  if (c.du <= 0 || !texels_fit(c.texture_offset, uvec2(640u, 0u))) return false;
  uvec2 cx;
  if (c.dv != 0) {
    // Drawn 7/6 as wide: (6 (x - u) + 2) / (7 du), as (6 (x - u) + 2) / du / 7.
    uvec2 offset = u64_sub(wide_from_uint(x), wide_from_int(c.u));
    uvec2 scaled;
    wide_multiply_overflows(offset, uvec2(6u, 0u), scaled);  // |offset| < 2^33: no overflow
    cx = wide_divide(wide_divide(u64_add(scaled, uvec2(2u, 0u)), uint(c.du)), 7u);
  } else {
    cx = step_cell(x, c.u, c.du);
  }
  uvec2 cy = step_cell(y, c.v, c.du);
  if (!cell_below(cx, 32u) || !cell_below(cy, 40u)) return false;
  uint row = c.texture_offset + ((cx.x / 8u) * 5u + cy.x / 8u) * 32u + (cy.x % 8u) * 2u;
  uint value = planar_value(row, 7u - cx.x % 8u);
  drawn = Drawn((value + c.colour_base) & 0xFFu, 0u, c.tag);
  return true;
}

// Whether command `c` draws physical pixel (x, y) of its list.
bool command_draws(Command c, uint x, uint y, out Drawn drawn) {
  switch (c.textured) {
    case 0u:
      return solid_draws(c, x, y, drawn);
    case 1u:
      return affine_draws(c, x, drawn);
    case 2u:
      return scaled_draws(c, x, y, drawn);
    case 3u:
      return stepped_draws(c, x, y, drawn);
    case 4u:
      return sprite_draws(c, x, y, drawn);
    case 5u:
      return layer_draws(c, x, y, drawn);
    case 6u:
      return glyph16_draws(c, x, y, drawn);
    case 7u:
      return glyph8_draws(c, x, y, drawn);
    case 8u:
      return portrait_draws(c, x, y, drawn);
  }
  drawn = Drawn(0u, 0u, 0u);
  return false;
}

// The colour part of a drawn pixel's word: the index, and the tag or, for tag 0, the second
// colour of a dither pair (kind 5's pair plane, or a dithered kind-0 fill of two colours).
uint colour_word(Command c, Drawn drawn) {
  uint word = drawn.colour & 0xFFu;
  if (drawn.tag != 0u) return word | ((drawn.tag & 0xFFu) << 8);
  uint pair = (drawn.pair & 0x100u) != 0u ? drawn.pair : 0u;
  if (c.textured == KIND_SOLID && c.dither != 0u && c.even != c.odd) {
    pair = 0x100u | ((drawn.colour == c.even ? c.odd : c.even) & 0xFFu);
  }
  return pair != 0u ? word | 0x80000000u | ((pair & 0xFFu) << 8) : word;
}

#endif  // RASTER_KINDS_GLSL
