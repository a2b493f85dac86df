#version 450
#extension GL_GOOGLE_include_directive : require
// The raster pass: one thread per output pixel finds the topmost command (or row span) that
// draws it and writes the pixel word, the surface sample and the geometry depth. CPU reference:
// render/software/raster_replay.cpp:replay_raster_commands (the coverage and colour rules), with
// the row-span roads of render/gpu/geometry/raster_row_spans.cpp on top.
layout(local_size_x = 64) in;

#include "dispatch_rows.glsl"
#include "raster_command.glsl"

layout(set = 0, binding = 0, std430) readonly buffer Commands {
  Command commands[];
};
layout(set = 0, binding = 1, std430) readonly buffer Rows {
  uint rows[];
};
layout(set = 0, binding = 2, std430) readonly buffer Indices {
  uint indices[];
};
layout(set = 0, binding = 3, std430) readonly buffer Texels {
  uint texel_words[];
};
layout(set = 0, binding = 4, std430) readonly buffer BackPixels {
  uint back_pixels[];
};
layout(set = 0, binding = 5, std430) readonly buffer BackSurfaces {
  vec4 back_surfaces[];
};
layout(set = 0, binding = 6, std430) readonly buffer GeometryPlanes {
  vec4 geometry_planes[];
};
layout(set = 0, binding = 7, std430) readonly buffer BackDepth {
  float back_depth[];
};
layout(set = 1, binding = 0, std430) buffer Pixels {
  uint pixels[];
};
layout(set = 1, binding = 1, std430) buffer Surfaces {
  vec4 surfaces[];
};
layout(set = 1, binding = 2, std430) buffer GeometryDepth {
  float geometry_depth[];
};

// render/gpu/geometry/raster_settings.h: RasterSettings.
layout(set = 2, binding = 0, std140) uniform Settings {
  uint width;  // of the list or frame
  uint height;
  uint want_surface;  // write the surfaces buffer
  uint reserved;      // 31: row spans (span count in 0-29); 30: mark drawn; 0: GPU-built bins
  uint has_back;
  uint has_back_surface;
  uint take_surface;  // take surface samples from the commands
  uint padding;       // row spans: list mode (31 fixed, 30 compact) or wave settings (bit 0)
  uint texel_bytes;
  uint reserved1;      // independent output width, or 0
  uint reserved2;      // independent output height, or 0
  uint painter_flags;  // 0: mark tag 1; 1: clear surfaces; 30: box road; 31: in place
  uint want_depth;
  uint plane_count;
  uint has_back_depth;
  uint depth_padding;     // 0: in place
  vec4 depth_projection;  // focal x, focal y, centre x, centre y
  vec2 raster_jitter;
  uvec2 jitter_padding;  // x: capacity of the compact lists in words
};

#define RASTER_TEXEL_BYTES texel_bytes
#include "raster_kinds.glsl"

const vec4 EMPTY_SURFACE = vec4(0.0, 0.0, 1.0, 0.0);
const uint WORD_SURFACE_PRESENT = 0x01000000u;
const uint WORD_SURFACE_PART = 0x01FF0000u;
const uint WORD_COLOUR_PART = 0xBC00FFFFu;
const uint WORD_DITHER_PAIR = 0x80000000u;

// What the walk over a pixel's candidates found. Ranks order candidates (list order, or the
// command index of unordered GPU bins): the highest drawing one gives the colour, the highest
// drawing one with a surface the surface.
struct Walk {
  bool colour;
  uint colour_rank;
  uint colour_record;
  uint word;
  bool surface;
  uint surface_rank;
  uint surface_part;
  vec4 surface_value;
};

bool row_span_mode() {
  return (reserved & 0x80000000u) != 0u;
}

uint span_count() {
  return reserved & 0x3FFFFFFFu;
}

bool walk_done(Walk walk) {
  return walk.colour && (walk.surface || take_surface == 0u);
}

// Tests one record at raster position (sx, sy); `rank` decides between candidates.
void consider(uint record, uint rank, uint sx, uint sy, inout Walk walk) {
  bool better_colour = !walk.colour || rank > walk.colour_rank;
  bool better_surface = take_surface != 0u && (!walk.surface || rank > walk.surface_rank);
  if (!better_colour && !better_surface) return;
  Command c = commands[record];
  if (int(sx) < c.left || int(sx) >= c.right) return;
  bool has_surface = (c.has_surface & 1u) != 0u;
  if (!better_colour && !has_surface) return;
  Drawn drawn;
  if (!command_draws(c, sx, sy, drawn)) return;
  if (better_colour) {
    walk.colour = true;
    walk.colour_rank = rank;
    walk.colour_record = record;
    walk.word = colour_word(c, drawn);
  }
  if (better_surface && has_surface) {
    walk.surface = true;
    walk.surface_rank = rank;
    walk.surface_part = WORD_SURFACE_PRESENT | ((drawn.colour & 0xFFu) << 16);
    walk.surface_value = c.surface;
  }
}

// A pixel's candidates in one form for every road, visited from the last entry to the first:
// the row bin of the command path (list order with CPU bins; unordered with GPU bins, ranked by
// command index), every span of the row, the wave rows (two entries a span: the span, and its
// wave copy read from another row), or a tile's fixed or compact span list. One loop visits
// them all, so that the command rules are written into the shader once.
const uint LIST_BIN = 0u;
const uint LIST_ALL_SPANS = 1u;
const uint LIST_WAVE = 2u;
const uint LIST_RECORDS = 3u;  // record indices stored from `first` on

struct Candidates {
  uint form;
  uint first;  // LIST_BIN, LIST_RECORDS: where the entries start in `indices`
  uint count;
  bool ordered;  // the first drawing entry met is the topmost
  int wave;      // LIST_WAVE: the rows a flagged span moves down at this column
};

// The wabble of wave rows: W = 0, 1, 2, 3, 3, 3, 2, 1, 0, -1, -2, -3, -3, -3, -2, -1.
int wave_rows(uint i) {
  int m = int(i & 7u);
  int w = min(min(m, 8 - m), 3);
  return i < 8u ? w : -w;
}

Candidates pixel_candidates(uint x, uint sx, uint sy) {
  uint tiles_per_row = (width + 63u) / 64u;
  if (!row_span_mode()) {
    uint bin = sy * tiles_per_row + sx / 64u;
    bool gpu_bins = (reserved & 1u) != 0u;
    uint first = rows[bin] + (gpu_bins ? tiles_per_row * height : 0u);
    return Candidates(LIST_BIN, first, rows[bin + 1u] - rows[bin], !gpu_bins, 0);
  }
  if ((padding & 1u) != 0u) {
    // padding: 1 | wave phase (16 bits) << 1 | wave offset (4 bits) << 17.
    int phase = int(padding << 15) >> 16;
    int shifted = (int(uint(phase + int(x)) << 16) >> 16) >> 1;
    int w = wave_rows(uint(shifted + int((padding >> 17) & 15u) - 1) & 15u);
    return Candidates(LIST_WAVE, 0u, 2u * span_count(), true, w);
  }
  if ((padding & 0x80000000u) != 0u) {
    uint base = (sy * tiles_per_row + sx / 64u) * (span_count() + 1u);
    return Candidates(LIST_RECORDS, base + 1u, indices[base], true, 0);
  }
  Candidates all = Candidates(LIST_ALL_SPANS, 0u, span_count(), true, 0);
  if ((padding & 0x40000000u) == 0u) return all;
  // Compact lists of the box's tiles (box words in `rows`); an overflow visits every span.
  uint tiles = tiles_per_row * height;
  uint header = tiles + (tiles + 63u) / 64u + 2u;
  uint box_tiles = rows[14];
  if (header + indices[box_tiles] > jitter_padding.x) return all;
  Candidates none = Candidates(LIST_RECORDS, 0u, 0u, true, 0);
  uint box_tiles_per_row = rows[11];
  if (box_tiles == 0u || sx < rows[12] || sy < rows[13]) return none;
  uint column = (sx - rows[12]) / 64u;
  uint row = sy - rows[13];
  if (column >= box_tiles_per_row || row * box_tiles_per_row >= box_tiles) return none;
  uint k = row * box_tiles_per_row + column;
  return Candidates(LIST_RECORDS, header + indices[k], indices[k + 1u] - indices[k], true, 0);
}

// Entry n of the candidates: its record and rank, or false where the entry draws nothing.
bool candidate(Candidates list, uint n, uint sy, out uint record, out uint rank) {
  rank = n;
  record = 0u;
  if (list.form == LIST_BIN) {
    record = indices[list.first + n];
    rank = record;
    return true;
  }
  if (list.form == LIST_RECORDS) {
    record = indices[list.first + n];
    return true;
  }
  uint span = list.form == LIST_WAVE ? n / 2u : n;
  int row = int(sy);
  if (list.form == LIST_WAVE) {
    // A flagged kind-0 span draws only through its wave copy, every other span only itself.
    bool copy = (n & 1u) != 0u;
    if (copy) row -= list.wave;
    if (row < 0 || row >= int(height)) return false;
    Command c = commands[span * height + uint(row)];
    bool flagged = c.textured == KIND_SOLID && (c.scroll_y & SOLID_WAVE) != 0u;
    if (flagged != copy) return false;
  }
  record = span * height + uint(row);
  return true;
}

// The view depth of the colour span's geometry plane at (sx, sy), 0 where there is none.
float plane_depth(uint record, uint sx, uint sy) {
  Command c = commands[record];
  uint plane = c.has_surface >> 1;
  if (plane == 0u || plane > plane_count) return 0.0;
  if (c.textured == KIND_SOLID && (c.scroll_y & SOLID_MASKED) != 0u) return 0.0;
  vec4 q = geometry_planes[plane - 1u];
  vec2 ray = (vec2(float(sx), float(sy)) + 0.5 - depth_projection.zw) / depth_projection.xy;
  float n = dot(q.xyz, vec3(ray, 1.0));
  if (!(abs(n) > 1e-8)) return 0.0;
  float depth = q.w / n;
  return (isinf(depth) || isnan(depth) || !(depth > 0.0)) ? 0.0 : depth;
}

void main() {
  uint output_width = reserved1 != 0u ? reserved1 : width;
  uint output_height = reserved2 != 0u ? reserved2 : height;
  bool spans = row_span_mode();
  bool box = spans && (painter_flags & 0x40000000u) != 0u;
  uint group = row_dispatch_group();
  uint group_column;  // the group's 64-pixel tile and its row
  uint group_row;
  if (box) {
    // The box road: groups over the box's 64-pixel tiles (bounds words 11-14).
    if (group >= rows[14]) return;
    group_column = rows[12] / 64u + group % rows[11];
    group_row = rows[13] + group / rows[11];
  } else {
    uint tiles_per_row = (output_width + 63u) / 64u;
    if (group / tiles_per_row >= output_height) return;
    group_column = group % tiles_per_row;
    group_row = group / tiles_per_row;
  }
  uint x = group_column * 64u + gl_LocalInvocationID.x;
  uint y = group_row;
  if (x >= output_width) return;
  uint pixel = y * output_width + x;

  uint sx = x;
  uint sy = y;
  bool jittered = raster_jitter != vec2(0.0);
  if (jittered) {
    int jx = jittered_position(x, raster_jitter.x, width, output_width);
    int jy = jittered_position(y, raster_jitter.y, height, output_height);
    if (jx < 0 || jy < 0) {
      pixels[pixel] = 0u;
      if (want_surface != 0u) surfaces[pixel] = vec4(0.0);
      if (want_depth != 0u) geometry_depth[pixel] = 0.0;
      return;
    }
    sx = uint(jx);
    sy = uint(jy);
  } else if (reserved1 != 0u) {
    sx = x * width / output_width;
    sy = y * height / output_height;
  }

  Walk walk = Walk(false, 0u, 0u, 0u, false, 0u, 0u, EMPTY_SURFACE);
  Candidates list = pixel_candidates(x, sx, sy);
  bool wave = list.form == LIST_WAVE;
  for (uint n = list.count; n > 0u; --n) {
    uint record;
    uint rank;
    if (candidate(list, n - 1u, sy, record, rank)) consider(record, rank, sx, sy, walk);
    if (list.ordered && walk_done(walk)) break;
  }

  bool drawn = walk.colour;
  uint word = 0u;
  vec4 surface = EMPTY_SURFACE;
  float depth = 0.0;
  if (drawn) {
    word = walk.word;
    if ((reserved & 0x40000000u) != 0u) word |= 0x04000000u;
    if ((painter_flags & 1u) != 0u && (word & WORD_DITHER_PAIR) == 0u &&
        ((word >> 8) & 0xFFu) == 1u) {
      word |= 0x10000000u;
    }
    if (walk.surface) {
      word |= walk.surface_part;
      surface = walk.surface_value;
    }
    if (want_depth != 0u && !wave) depth = plane_depth(walk.colour_record, sx, sy);
  }

  bool in_place = (depth_padding & 1u) != 0u || (painter_flags & 0x80000000u) != 0u;
  if (has_back != 0u) {
    uint back = in_place ? pixels[pixel] : back_pixels[pixel];
    if (!drawn) {
      word = (word & WORD_SURFACE_PART) | (back & WORD_COLOUR_PART);
      if (want_depth != 0u && has_back_depth != 0u) {
        depth = in_place ? geometry_depth[pixel] : back_depth[pixel];
      }
    }
    if ((word & WORD_SURFACE_PRESENT) == 0u && (back & WORD_SURFACE_PRESENT) != 0u &&
        has_back_surface != 0u) {
      surface = in_place ? surfaces[pixel] : back_surfaces[pixel];
      word = (word & WORD_COLOUR_PART) | (back & WORD_SURFACE_PART);
    }
  }
  if (in_place && !drawn) return;
  if (drawn && (painter_flags & 2u) != 0u) {
    word = (word & 0x9C00FFFFu) | 0x20000000u;
    surface = EMPTY_SURFACE;
  }
  pixels[pixel] = word;
  if (want_surface != 0u) surfaces[pixel] = surface;
  if (want_depth != 0u) geometry_depth[pixel] = depth;
}
