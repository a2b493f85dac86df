#version 450
#extension GL_GOOGLE_include_directive : require
// Console background layer 2 in two phases: phase 0 (one thread) prepares what the whole draw
// shares (the darkest colour, the tunnel wall colour, the column-offset line fitted in binary64);
// phase 1 draws one logical column a thread, top to bottom, with every rule of the software
// layer-2 road: per-line scroll, mosaic, mode-2 column offsets, the tunnel margins, clamps,
// regions, terrain scatter, single rows, sky and surface rows and floor memory.
// CPU reference: render/layers/layer2_draw.cpp:draw_pixel_rows (BackgroundRenderer::draw_bg2),
// with render/layers/layer2_frame.cpp, column_offsets.cpp and tunnel_margin.cpp.
layout(local_size_x = 64) in;

#include "emulated_double.glsl"
#include "unfolded_uniforms.glsl"

layout(set = 0, binding = 0, std430) readonly buffer Upload {
  uint upload_words[];
};
layout(set = 1, binding = 0, std430) buffer Pixels {
  uint pixels[];
};
layout(set = 1, binding = 1, std430) buffer Scratch {
  uint scratch[];
};

// render/gpu/geometry/background_upload.h: Background2Uniforms.
struct Layer2Values {
  uint width;  // output, physical
  uint height;
  uint scale;
  uint phase;
  uint map_base;
  uint char_base;
  uint tiles_wide;
  uint tiles_high;
  int scroll_x;  // where no per-line scroll was captured
  int scroll_y;
  int origin_x;
  int clip_left;  // drawn logical columns [clip_left, clip_right)
  int clip_right;
  uint mosaic;
  uint tile_edge;
  uint priority;
  uint tag;
  uint enabled;
  uint transparent_black;
  uint flags;  // LAYER2_* below
  uint single_rows;
  uint region_count;
  int register_x;  // layer 2's scroll registers
  int register_y;
  uint terrain_first;
  uint terrain_last;
  uint logical_width;
  uint logical_height;
  vec2 raster_jitter;
  uint sky_source_min;
  float stereo_sky_source_x;
  uint surface_first;
  uint surface_last;
  uint zero0;
  uint zero1;
};
// Read at an index the software device cannot fold (unfolded_uniforms.glsl): the phase, the
// scrolls and the counts steer the control flow and change from pass to pass and frame to frame.
layout(set = 2, binding = 0, std140) uniform Layer2 {
  Layer2Values layer2_rows[1];
};
// The block as main reads it.
uint width;
uint height;
uint scale;
uint phase;
uint map_base;
uint char_base;
uint tiles_wide;
uint tiles_high;
int scroll_x;
int scroll_y;
int origin_x;
int clip_left;
int clip_right;
uint mosaic;
uint tile_edge;
uint priority;
uint tag;
uint enabled;
uint transparent_black;
uint flags;
uint single_rows;
uint region_count;
int register_x;
int register_y;
uint terrain_first;
uint terrain_last;
uint logical_width;
uint logical_height;
vec2 raster_jitter;
uint sky_source_min;
float stereo_sky_source_x;
uint surface_first;
uint surface_last;
uint zero0;
uint zero1;

void load_layer2_values() {
  const Layer2Values v = layer2_rows[unfolded_uniform_row()];
  width = v.width;
  height = v.height;
  scale = v.scale;
  phase = v.phase;
  map_base = v.map_base;
  char_base = v.char_base;
  tiles_wide = v.tiles_wide;
  tiles_high = v.tiles_high;
  scroll_x = v.scroll_x;
  scroll_y = v.scroll_y;
  origin_x = v.origin_x;
  clip_left = v.clip_left;
  clip_right = v.clip_right;
  mosaic = v.mosaic;
  tile_edge = v.tile_edge;
  priority = v.priority;
  tag = v.tag;
  enabled = v.enabled;
  transparent_black = v.transparent_black;
  flags = v.flags;
  single_rows = v.single_rows;
  region_count = v.region_count;
  register_x = v.register_x;
  register_y = v.register_y;
  terrain_first = v.terrain_first;
  terrain_last = v.terrain_last;
  logical_width = v.logical_width;
  logical_height = v.logical_height;
  raster_jitter = v.raster_jitter;
  sky_source_min = v.sky_source_min;
  stereo_sky_source_x = v.stereo_sky_source_x;
  surface_first = v.surface_first;
  surface_last = v.surface_last;
  zero0 = v.zero0;
  zero1 = v.zero1;
}

#include "background_upload.glsl"

// render/gpu/geometry/background_upload.h: the layer-2 flag bits.
const uint LAYER2_FULL_WIDTH = 1u << 0;
const uint LAYER2_WRAP = 1u << 1;
const uint LAYER2_COLUMN_OFFSETS = 1u << 2;
const uint LAYER2_LINE_HORIZONTAL = 1u << 3;
const uint LAYER2_LINE_VERTICAL = 1u << 4;
const uint LAYER2_TUNNEL = 1u << 5;
const uint LAYER2_TERRAIN_SCATTER = 1u << 7;
const uint LAYER2_TERRAIN_SCATTER_ALL = 1u << 8;
const uint LAYER2_MARGINS = 1u << 11;
const uint LAYER2_WIDE_TUNNEL_CLAMP = 1u << 12;
const uint LAYER2_CEILING_PAGE = 1u << 13;
const uint LAYER2_SURFACE_BAND = 1u << 14;
const uint LAYER2_FLOOR_MEMORY = 1u << 15;
const uint LAYER2_MODE1_EDGE_CLAMP = 1u << 16;
const uint LAYER2_WIDE_COLUMN_OFFSETS = 1u << 17;
const uint LAYER2_TUNNEL_WIDE = 1u << 18;
const uint LAYER2_BAND_VALID = 1u << 19;

// Scratch words written by phase 0.
const uint SCRATCH_DARKEST = 0u;
const uint SCRATCH_BORDER = 1u;
const uint SCRATCH_SLOPE = 2u;      // and 3: binary64
const uint SCRATCH_INTERCEPT = 4u;  // and 5
const uint SCRATCH_DIFFERENCE = 6u;
const uint SCRATCH_DISTANCE = 7u;
const uint SCRATCH_LEAST_SQUARES = 8u;
const uint SCRATCH_CEILING = 9u;

const int GAME_WIDTH = 256;
const int CAPTURED_LINES = 224;
const int SKY_ROWS = 144;
const int FLOOR_ROW = 144;
const int NO_OFFSET = -1;
const uint COLUMN_TABLE = 24384u;  // VRAM bytes of mode 2's 32 column offsets

bool flag(uint bit) {
  return (flags & bit) != 0u;
}

int map_width() {
  return int(tiles_wide * tile_edge);
}

int map_height() {
  return int(tiles_high * tile_edge);
}

int sign_extend13(int value) {
  return ((value & 0x1FFF) ^ 0x1000) - 0x1000;
}

// ---- the map ----------------------------------------------------------------------------------

uint entry_at(int mx, int my) {
  return map_entry(map_base, tiles_wide, uint(mx) / tile_edge, uint(my) / tile_edge);
}

uint index_of(uint entry, int mx, int my) {
  uint edge = tile_edge;
  return palette_index(
             entry, tile_value(char_base, 4u, entry, uint(mx) % edge, uint(my) % edge, edge), 4u) &
         0xFFu;
}

// The palette index at map pixel (mx, my), both inside the map, whatever its priority.
uint index_at(int mx, int my) {
  return index_of(entry_at(mx, my), mx, my);
}

bool pass_accepts(uint pass, uint entry) {
  return pass == 0u || ((entry & 0x2000u) != 0u) == (pass == 2u);
}

// ---- scrolls and the tunnel margins -------------------------------------------------------------

int horizontal_scroll(int y) {
  if (y >= 0 && y < CAPTURED_LINES && flag(LAYER2_LINE_HORIZONTAL)) {
    return int(upload_words[HORIZONTAL_TABLE_WORD + uint(y)]);
  }
  return scroll_x;
}

int vertical_scroll(int y) {
  int ceiling = int(scratch[SCRATCH_CEILING]);
  if (ceiling != 0 && y >= 0 && y <= 9) return ceiling;
  if (y >= 0 && y < CAPTURED_LINES && flag(LAYER2_LINE_VERTICAL)) {
    return int(upload_words[VERTICAL_TABLE_WORD + uint(y)]);
  }
  return scroll_y;
}

uint margin_word(uint index) {
  return upload_words[MARGIN_WORD + index];
}

uint tunnel_variant(int row, bool lower_part) {
  return (row >= 112 ? 1u : 0u) | (lower_part ? 2u : 0u);
}

bool row_fit_valid(int y) {
  if (!flag(LAYER2_MARGINS) || y < 0 || y >= CAPTURED_LINES) return false;
  return ((margin_word(0u) >> tunnel_variant(y, vertical_scroll(y) == 280)) & 1u) != 0u;
}

bool row_takes_margin_colour(int y) {
  int scroll = vertical_scroll(y);
  return (scroll == 24 || scroll == 280) && row_fit_valid(y);
}

// The centre colour, replaced by each fit whose edge the pixel lies beyond: |column - 255.5| at
// least slope x |row + 0.5 - horizon|, both sides doubled to whole numbers (exact in binary64).
uint margin_colour(int y, int map_column) {
  bool lower = vertical_scroll(y) == 280;
  uint variant = tunnel_variant(y, lower);
  uvec2 twice_w = d64_from_int(abs(2 * map_column - 511));
  uvec2 twice_a = d64_from_int(abs(2 * y + 1 - (y >= 112 ? 223 : 225)));
  uint colour = margin_word((lower ? 264u : 40u) + uint(y)) & 0xFFu;
  uint fits = margin_word(1u + variant);
  for (uint k = 0u; k < fits && k < 3u; ++k) {
    uvec2 slope = d64_from_float_bits(margin_word(8u + 8u * variant + 2u * k));
    if (d64_less_equal(d64_mul(slope, twice_a), twice_w)) {
      colour = margin_word(9u + 8u * variant + 2u * k) & 0xFFu;
    }
  }
  return colour;
}

// ---- mode 2's column offsets ------------------------------------------------------------------

uint column_entry(uint j) {
  return vram_byte(COLUMN_TABLE + 2u * j) | (vram_byte(COLUMN_TABLE + 2u * j + 1u) << 8);
}

bool column_applies(uint j) {
  return (column_entry(j) & 0x4000u) != 0u;
}

int column_raw(uint j) {
  return int(column_entry(j) & 0x1FFFu);
}

// Rounds half away from zero (a value far below 2^31 in magnitude).
int round_away(uvec2 value, out bool negative_half) {
  int whole = d64_to_int(value);
  uvec2 fraction = d64_sub(value, d64_from_int(whole));
  const uvec2 HALF = uvec2(0u, 0x3FE00000u);
  negative_half = d64_equal(fraction, d64_negate(HALF));
  if (d64_less_equal(HALF, fraction)) return whole + 1;
  if (d64_less_equal(fraction, d64_negate(HALF))) return whole - 1;
  return whole;
}

// The offset (0..8191) for column k, or NO_OFFSET. Only the k the software road tabulates for
// the draw have one.
int column_offset(int k) {
  if (!flag(LAYER2_COLUMN_OFFSETS)) return NO_OFFSET;
  int first = min(clip_left - origin_x - 16, 0);
  int end = max(clip_right - origin_x, GAME_WIDTH) + 8;
  if (k < first || k >= end) return NO_OFFSET;
  // The binary64 line only where the draw can have one: the uniform flag lets the software
  // device skip it elsewhere.
  if (flag(LAYER2_WIDE_COLUMN_OFFSETS) && scratch[SCRATCH_LEAST_SQUARES] != 0u) {
    uvec2 slope = uvec2(scratch[SCRATCH_SLOPE], scratch[SCRATCH_SLOPE + 1u]);
    uvec2 intercept = uvec2(scratch[SCRATCH_INTERCEPT], scratch[SCRATCH_INTERCEPT + 1u]);
    uvec2 exact = d64_add(d64_div(d64_mul(slope, d64_from_int(k)), d64_from_int(8)), intercept);
    bool negative_half;
    int rounded = round_away(exact, negative_half);
    bool terrain = flag(LAYER2_TERRAIN_SCATTER) || flag(LAYER2_TERRAIN_SCATTER_ALL);
    if (!terrain && d64_less(exact, D64_ZERO) && negative_half) rounded += 1;
    return floor_modulo(rounded, 8192);
  }
  int t = floor_divide(k, 8);
  int difference = int(scratch[SCRATCH_DIFFERENCE]);
  int distance = int(scratch[SCRATCH_DISTANCE]);
  bool wide = flag(LAYER2_WIDE_COLUMN_OFFSETS);
  if (t >= 1 && t <= 32) return column_applies(uint(t - 1)) ? column_raw(uint(t - 1)) : NO_OFFSET;
  if (t <= 0) {
    if (!column_applies(0u)) return NO_OFFSET;
    int n = wide ? t - 1 : (t < -1 ? t + 1 : 0);
    return floor_modulo(column_raw(0u) + (distance == 0 ? 0 : difference * n / distance), 8192);
  }
  if (!column_applies(31u)) return NO_OFFSET;
  return floor_modulo(column_raw(31u) + (distance == 0 ? 0 : difference * (t - 32) / distance),
                      8192);
}

// ---- phase 0 ------------------------------------------------------------------------------------

// The first palette index with the smallest 77 R + 150 G + 29 B.
uint darkest_palette_index() {
  uint best = 0xFFFFFFFFu;
  uint index = 0u;
  for (uint i = 0u; i < 256u; ++i) {
    uint c = cgram(i);
    uint luma = 77u * (c & 31u) + 150u * ((c >> 5) & 31u) + 29u * ((c >> 10) & 31u);
    if (luma < best) {
      best = luma;
      index = i;
    }
    if (luma == 0u) break;
  }
  return index;
}

// The wall colour a tunnel shows at its middle row (transparent as the darkest colour).
uint tunnel_wall_index(uint darkest) {
  int line = 112;
  int horizontal = flag(LAYER2_LINE_HORIZONTAL)
                       ? int(upload_words[HORIZONTAL_TABLE_WORD + uint(line)])
                       : register_x;
  int vertical =
      flag(LAYER2_LINE_VERTICAL) ? int(upload_words[VERTICAL_TABLE_WORD + uint(line)]) : register_y;
  uint index =
      index_at(floor_modulo(horizontal, map_width()), floor_modulo(line + vertical, map_height()));
  return index == 0u ? darkest : index;
}

// The least-squares line over (entry + 1, unwrapped value), in the software road's operations.
void fit_column_line(uint applying) {
  bool terrain = flag(LAYER2_TERRAIN_SCATTER) || flag(LAYER2_TERRAIN_SCATTER_ALL);
  int range = terrain ? 8192 : map_height();
  uvec2 n = D64_ZERO, sx = D64_ZERO, sy = D64_ZERO, sxx = D64_ZERO, sxy = D64_ZERO;
  const uvec2 ONE = d64_from_int(1);
  int previous_raw = 0;
  int y = 0;
  bool first = true;
  for (uint j = 0u; j < 32u; ++j) {
    if (!column_applies(j)) continue;
    int raw = column_raw(j);
    if (first) {
      y = flag(LAYER2_BAND_VALID) ? sign_extend13(raw) : floor_modulo(raw, range);
    } else {
      y += floor_modulo(raw - previous_raw + range / 2, range) - range / 2;
    }
    first = false;
    previous_raw = raw;
    uvec2 x = d64_add(d64_from_int(int(j)), ONE);
    uvec2 dy = d64_from_int(y);
    n = d64_add(n, ONE);
    sx = d64_add(sx, x);
    sy = d64_add(sy, dy);
    sxx = d64_add(sxx, d64_mul(x, x));
    sxy = d64_add(sxy, d64_mul(x, dy));
  }
  uvec2 denominator = d64_sub(d64_mul(n, sxx), d64_mul(sx, sx));
  uvec2 slope = D64_ZERO;
  if (applying >= 2u && !d64_is_zero(denominator)) {
    slope = d64_div(d64_sub(d64_mul(n, sxy), d64_mul(sx, sy)), denominator);
  }
  uvec2 intercept = d64_div(d64_sub(sy, d64_mul(slope, sx)), n);
  scratch[SCRATCH_SLOPE] = slope.x;
  scratch[SCRATCH_SLOPE + 1u] = slope.y;
  scratch[SCRATCH_INTERCEPT] = intercept.x;
  scratch[SCRATCH_INTERCEPT + 1u] = intercept.y;
}

void prepare() {
  uint darkest = darkest_palette_index();
  scratch[SCRATCH_DARKEST] = darkest;
  scratch[SCRATCH_BORDER] = flag(LAYER2_TUNNEL) ? tunnel_wall_index(darkest) : darkest;
  scratch[SCRATCH_CEILING] =
      flag(LAYER2_CEILING_PAGE) ? upload_words[VERTICAL_TABLE_WORD + 10u] & 0xFFFFu : 0u;
  uint applying = 0u;
  int first = -1;
  int last = -1;
  for (uint j = 0u; j < 32u; ++j) {
    if (!column_applies(j)) continue;
    ++applying;
    if (first < 0) first = int(j);
    last = int(j);
  }
  int difference = 0;
  int distance = 0;
  if (applying >= 2u) {
    difference = sign_extend13(column_raw(uint(last)) - column_raw(uint(first)));
    distance = last - first;
  }
  scratch[SCRATCH_DIFFERENCE] = uint(difference);
  scratch[SCRATCH_DISTANCE] = uint(distance);
  bool least_squares = flag(LAYER2_WIDE_COLUMN_OFFSETS) && applying > 0u;
  scratch[SCRATCH_LEAST_SQUARES] = least_squares ? 1u : 0u;
  if (least_squares) fit_column_line(applying);
}

// ---- phase 1 ------------------------------------------------------------------------------------

// Terrain scatter: margins beyond the map show 32 x 32 blocks picked from the map by a hash of
// the block position.
void scatter(inout int column, int source_row, out int row) {
  uint k = (uint(column) / 32u) * 0x9E3779B9u ^ uint(floor_divide(source_row, 32)) * 0x85EBCA6Bu;
  k ^= k >> 16;
  k *= 0x7FEB352Du;
  k ^= k >> 15;
  column = int(uint(column) % 32u + 32u * (k % 8u));
  int block;
  if (flag(LAYER2_TERRAIN_SCATTER_ALL)) {
    uint pick = (k >> 3) % 3u;
    block = pick == 0u ? 0 : (pick == 1u ? 160 : 192);
  } else {
    block = 32 * int((k >> 3) % 4u);
  }
  row = floor_modulo(source_row, 32) + block;
}

uint apply_regions(uint index, int mx, int my, int unwrapped, bool outside) {
  for (uint r = 0u; r < region_count; ++r) {
    uint at = REGION_WORD + 8u * r;
    int left = int(upload_words[at]);
    int top = int(upload_words[at + 1u]);
    int right = int(upload_words[at + 2u]);
    int bottom = int(upload_words[at + 3u]);
    if (mx < left || mx >= right || my < top || my >= bottom) continue;
    if (index < upload_words[at + 4u] || index > upload_words[at + 5u]) continue;
    uint fill = upload_words[at + 6u];
    uint offset = upload_words[at + 7u];
    bool always = (offset & 0xA0000000u) == 0x20000000u;
    bool outside_only = (offset & 0xC0000000u) == 0x40000000u;
    bool beyond_map = unwrapped < 0 || unwrapped >= map_width();
    if (!always && !(outside && (outside_only || beyond_map))) continue;
    int shift = int((offset & 0x80000000u) != 0u ? offset | 0x60000000u : offset & ~0x60000000u);
    if (shift == 0) return fill;
    uint moved = index_at(floor_modulo(mx + shift, map_width()), my);
    return moved != 0u ? moved : fill;
  }
  return index;
}

// What a column remembers down the floor in floor-memory mode.
struct FloorColumn {
  int row;
  bool has_row;
  bool wrapped;
  int colour;
};

// The colour of logical pixel (x, y), or -1 where nothing is written.
int layer2_pixel(int x, int y, inout FloorColumn memory) {
  bool high_only = priority == 2u;
  bool tunnel_wide = flag(LAYER2_TUNNEL_WIDE);
  uint accepted_pass = tunnel_wide && priority == 1u ? 0u : priority;
  int mosaic_size = int(mosaic);
  int mw = map_width();
  int mh = map_height();
  int written = -1;

  int ym = y - y % mosaic_size;
  int scroll_h = horizontal_scroll(ym);
  int scroll_v = vertical_scroll(ym);
  int fine = scroll_h & 7;
  bool fitted = row_fit_valid(ym);
  bool fitted_colours = row_takes_margin_colour(ym);

  int dx = x - origin_x;
  if (mosaic_size > 1) dx = floor_divide(dx, mosaic_size) * mosaic_size;
  bool outside = dx < 0 || dx >= GAME_WIDTH;
  int unwrapped = scroll_h + dx;
  bool inside_map = unwrapped >= 0 && unwrapped < mw;
  if (flag(LAYER2_MARGINS) && outside && !high_only && fitted_colours && !inside_map) {
    return int(margin_colour(ym, unwrapped));
  }
  if (tunnel_wide) {
    if (outside) {
      if (high_only) return -1;
      written = int(scratch[SCRATCH_BORDER]);
    }
    if (flag(LAYER2_WIDE_TUNNEL_CLAMP) || (!high_only && !(fitted && inside_map))) {
      dx = clamp(dx, 0, GAME_WIDTH - 1);
    }
  }

  int offset = scroll_v;
  int column = column_offset(dx + fine);
  if (column != NO_OFFSET) offset = column;
  int map_row;
  if (flag(LAYER2_SURFACE_BAND)) {
    offset = sign_extend13(offset);
    map_row = clamp(ym + offset, 0, int(surface_last) - 1);
  } else {
    map_row = (ym + offset) & (mh - 1);
  }
  if (flag(LAYER2_WIDE_COLUMN_OFFSETS) && ym < SKY_ROWS && outside && int(sky_source_min) < mh) {
    map_row = max(map_row, int(sky_source_min));
  }

  bool floor_memory = flag(LAYER2_FLOOR_MEMORY);
  if (floor_memory) {
    if (ym >= FLOOR_ROW && memory.has_row && memory.row - map_row > mh / 2) memory.wrapped = true;
    memory.row = map_row;
    memory.has_row = true;
    if (memory.wrapped) return memory.colour >= 0 ? memory.colour : written;
  }

  int map_column = scroll_h + dx;
  if (outside && (flag(LAYER2_WIDE_TUNNEL_CLAMP) || flag(LAYER2_MODE1_EDGE_CLAMP))) {
    map_column = clamp(floor_modulo(scroll_h + 128, mw) + dx - 128, 0, mw - 1);
  }
  bool beyond_map = map_column < 0 || map_column >= mw;
  if (flag(LAYER2_FULL_WIDTH) && outside &&
      (flag(LAYER2_TERRAIN_SCATTER_ALL) || (flag(LAYER2_TERRAIN_SCATTER) && beyond_map))) {
    scatter(map_column, ym + offset, map_row);
    map_row &= mh - 1;
  }
  if (map_column < 0 || map_column >= mw) {
    if (y < int(single_rows) && outside) return int(scratch[SCRATCH_DARKEST]);
    if (!flag(LAYER2_WRAP)) return written;
  }
  int mx = map_column & (mw - 1);

  uint entry = entry_at(mx, map_row);
  uint index = 0u;
  if (pass_accepts(accepted_pass, entry)) index = index_of(entry, mx, map_row);
  if (index == 0u) {
    if (floor_memory && ym >= FLOOR_ROW && memory.colour >= 0) return memory.colour;
    return written;
  }
  if (region_count != 0u) index = apply_regions(index, mx, map_row, map_column, outside);
  if (transparent_black != 0u && black(index)) return written;
  if (floor_memory) memory.colour = int(index);
  return int(index);
}

// The first output position whose logical position is at least `logical`.
uint first_output(uint logical, uint logical_size, uint size, float jitter, bool jittered) {
  if (logical == 0u) return 0u;
  if (logical >= logical_size) return size;
  uint at = min(logical * size / logical_size, size);
  while (at > 0u &&
         logical_position(at - 1u, logical_size, size, jitter, jittered) >= int(logical)) {
    --at;
  }
  while (at < size && logical_position(at, logical_size, size, jitter, jittered) < int(logical)) {
    ++at;
  }
  return at;
}

// ---- the stereo parallax ------------------------------------------------------------------------
// A stereo eye sees the layer moved sideways: output pixel x shows what the mono frame shows at
// x + parallax_shift (the horizontal parallax in logical pixels, rounded to output pixels). Positions
// beyond the frame continue the logical grid evenly; split as whole frames plus a rest so that no
// product leaves 32 bits.

int parallax_shift() {
  return int(roundEven(stereo_sky_source_x * float(width) / float(logical_width)));
}

// The logical column shown at (unclamped) output position p.
int parallax_column(int p, bool jittered) {
  if (p >= 0 && p < int(width)) {
    return logical_position(uint(p), logical_width, width, raster_jitter.x, jittered);
  }
  int frames = floor_divide(p, int(width));
  int rest = p - frames * int(width);
  return frames * int(logical_width) + rest * int(logical_width) / int(width);
}

// The first (unclamped) output position whose column is at least `column`.
int parallax_first_output(int column, bool jittered) {
  if (column >= 0 && column <= int(logical_width)) {
    return int(first_output(uint(column), logical_width, width, raster_jitter.x, jittered));
  }
  int frames = floor_divide(column, int(logical_width));
  int rest = column - frames * int(logical_width);
  return frames * int(width) + (rest * int(width) + int(logical_width) - 1) / int(logical_width);
}

void main() {
  load_layer2_values();
  if (phase == 0u) {
    if (gl_GlobalInvocationID.x == 0u) prepare();
    return;
  }
  // One thread a logical column of the layer; with a parallax the columns are those the shifted
  // output shows, from the one at its left edge on.
  bool jittered = raster_jitter != vec2(0.0);
  int shift = parallax_shift();
  int first_column = parallax_column(shift, jittered);
  int lx = first_column + int(gl_GlobalInvocationID.x);
  if (lx > parallax_column(int(width) - 1 + shift, jittered)) return;
  uint x0 = uint(clamp(parallax_first_output(lx, jittered) - shift, 0, int(width)));
  uint x1 = uint(clamp(parallax_first_output(lx + 1, jittered) - shift, 0, int(width)));
  // A full-width layer goes on past the frame's edges; any other keeps its window.
  bool in_window = flag(LAYER2_FULL_WIDTH) ? true : (lx >= clip_left && lx < clip_right);
  bool drawn = enabled != 0u && in_window;
  FloorColumn memory = FloorColumn(0, false, false, -1);
  uint row = 0u;
  for (uint ly = 0u; ly < logical_height && row < height; ++ly) {
    int colour = drawn ? layer2_pixel(lx, int(ly), memory) : -1;
    uint word = colour >= 0 ? background_word(uint(colour), tag) : 0u;
    for (; row < height &&
           logical_position(row, logical_height, height, raster_jitter.y, jittered) == int(ly);
         ++row) {
      for (uint x = x0; x < x1; ++x) pixels[row * width + x] = word;
    }
  }
}
