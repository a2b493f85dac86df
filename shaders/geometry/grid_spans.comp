#version 450
#extension GL_GOOGLE_include_directive : require
// Projected overlay points as a row-span grid: one raster command per point (or grid-line piece)
// and frame row, written whether or not it covers the row, for the row-span raster pass. CPU
// references: render/overlays/ground_grid.cpp (draw_grid_points, draw_grid_lines_frame),
// render/overlays/dust_renderer.cpp (draw_dust_frame) and the particle renderer's dots and streaks.
layout(local_size_x = 64) in;

#include "dispatch_rows.glsl"
#include "raster_command.glsl"

// Grid and dust points: {x, y, depth or colour, w}; particles: {current, previous} pairs.
layout(set = 0, binding = 0, std430) readonly buffer Points {
  ivec4 points[];
};
layout(set = 1, binding = 0, std430) writeonly buffer Spans {
  Command spans[];
};
// render/gpu/geometry/projection_records.h: GridSpansBlock.
layout(set = 2, binding = 0, std140) uniform GridSpans {
  uint height;  // physical frame rows
  uint scale;
  uint colour;
  uint tag;
  uint mode;  // 0 grid points, 1 grid lines, 2 dust, 3 particles
  int start_x;
  int start_y;
  uint item_points;  // points of modes 2 and 3
  uint logical_width;  // an independent output, or 0
  uint logical_height;
  uint raster_width;
  uint reserved;
  vec2 raster_jitter;
  uvec2 jitter_padding;
};

const int kTwoPixelDepth = 512;
const uint kGridPoints = 225u;

int divide_down(int a, int b) {
  int q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

int modulo_down(int a, int m) {
  int r = a % m;
  return r < 0 ? r + m : r;
}

int jitter_shift(float jitter) {
  return int(roundEven((jitter - 0.5) * 256.0));
}

bool jittered() {
  return raster_jitter != vec2(0.0);
}

// The logical row physical row `row` shows.
int logical_row(uint row) {
  uint logical = logical_width != 0u ? logical_height : height / scale;
  if (!jittered()) return logical_width != 0u ? int(row * logical / height) : int(row / scale);
  // floor((row x L x 256 - J x L) / (height x 256)), kept inside 32 bits.
  int scaled = int(row * logical);
  return scaled / int(height) +
         divide_down((scaled % int(height)) * 256 - jitter_shift(raster_jitter.y) * int(logical),
                     int(height) * 256);
}

// The first physical column of logical column `x`.
int physical_column(int x) {
  if (logical_width == 0u && !jittered()) return x * int(scale);
  int size = logical_width != 0u ? int(raster_width) : int(scale);
  int logical = logical_width != 0u ? int(logical_width) : 1;
  int shift = jittered() ? jitter_shift(raster_jitter.x) : 0;
  // ceil((x x S x 256 + J x D) / (D x 256)), split so that nothing leaves 32 bits.
  int q = x * size;
  int whole = divide_down(q, logical);
  int part = modulo_down(q, logical) * 256 + shift * logical;
  return whole - divide_down(-part, logical * 256);
}

// How many c in 0..last have the grid line's row offset f(c) below `t` (f never decreases).
int line_columns_below(int t, int last, int run, int rise) {
  int low = 0;
  int high = last + 1;
  while (low < high) {
    int c = (low + high) / 2;
    int f = (c == 0 || rise == 0) ? 0 : (rise > run ? c : (c * rise - 1) / run);
    if (f < t) {
      low = c + 1;
    } else {
      high = c;
    }
  }
  return low;
}

// How many c in 0..dx have the streak's row offset g(c) below `t`.
int streak_columns_below(int t, int dx, int dy) {
  int low = 0;
  int high = dx + 1;
  while (low < high) {
    int c = (low + high) / 2;
    int g = dx == 0 ? 0 : (2 * c * dy + dx) / (2 * dx);
    if (g < t) {
      low = c + 1;
    } else {
      high = c;
    }
  }
  return low;
}

// The grid line's connection from point `index` back to the pen: the previous drawn point moved
// one column left, or the line's start.
ivec2 line_pen(uint index) {
  for (uint i = index; i > 0u; --i) {
    ivec4 q = points[i - 1u];
    if (q.w != 0) return ivec2(q.x - 1, q.y);
  }
  return ivec2(start_x, start_y);
}

// Logical columns [x.x, x.y) of row `ly` the item covers (empty when x.x >= x.y) and its colour.
ivec2 covered(uint item, int ly, out uint shade) {
  const ivec2 none = ivec2(0);
  shade = colour;
  if (mode == 1u) {
    uint sub = item % 3u;
    ivec4 p = points[item / 3u];
    if (p.w == 0) return none;
    if (sub == 0u) return ly == p.y + 2 ? ivec2(p.x - 1, p.x) : none;
    if (sub == 2u) return p.z < kTwoPixelDepth && ly == p.y + 1 ? ivec2(p.x - 2, p.x - 1) : none;
    ivec2 pen = line_pen(item / 3u);
    int d = (p.x - 1) - pen.x;
    int rise = abs(p.y - pen.y);
    int t = p.y < pen.y ? ly - p.y : p.y - ly;
    if (t < 0) return none;
    int last = max(d, 0);
    int low = line_columns_below(t, last, abs(d), rise);
    int high = line_columns_below(t + 1, last, abs(d), rise);
    return low < high ? ivec2(p.x - 2 - high, p.x - 2 - low) : none;
  }
  if (mode == 3u) {
    ivec4 p = points[2u * item];
    ivec4 s = points[2u * item + 1u];
    shade = uint(p.z) & 0xFFu;
    ivec2 span = none;
    if (p.w == 1) {
      if (ly == p.y || ly == p.y + 1) span = ivec2(p.x, p.x + 2);
    } else if (p.w == 3) {
      int dx = abs(p.x - s.x);
      int dy = abs(p.y - s.y);
      int step = s.x < p.x ? 1 : -1;
      int t = s.y < p.y ? ly - s.y : s.y - ly;
      if (t < 0 || t > dy) return none;
      if (dx >= dy) {
        int low = streak_columns_below(t, dx, dy);
        int high = streak_columns_below(t + 1, dx, dy);
        if (low >= high) return none;
        int a = s.x + step * low;
        int b = s.x + step * (high - 1);
        span = ivec2(min(a, b), max(a, b) + 1);
      } else {
        int c = (2 * t * dx + dy) / (2 * dy);
        span = ivec2(s.x + step * c, s.x + step * c + 1);
      }
    }
    if (start_y > start_x) span = ivec2(max(span.x, start_x), min(span.y, start_y));
    return span;
  }
  ivec4 p = points[item];
  if (p.w == 0) return none;
  if (mode == 2u) shade = uint(p.z) & 0xFFu;
  bool second = mode == 2u ? (p.w & 2) != 0 : p.z < kTwoPixelDepth;
  ivec2 span = none;
  if (ly == p.y) span = ivec2(p.x, p.x + 1);
  if (second && ly == p.y + 1) span = ivec2(p.x - 1, p.x);
  if (mode == 2u && span.x < span.y && start_x <= span.x && span.x < start_y) return none;
  return span;
}

void main() {
  uint items = mode == 0u ? kGridPoints : (mode == 1u ? 3u * kGridPoints : item_points);
  uint thread = row_dispatch_index();
  if (thread >= height * items) return;
  uint row = thread % height;
  uint item = thread / height;
  Command c;
  c.left = 0;
  c.top = 0;
  c.right = 0;
  c.bottom = 0;
  c.even = 0u;
  c.odd = 0u;
  c.dither = 0u;
  c.tag = 0u;
  c.texture_offset = 0u;
  c.u_mask = 0u;
  c.v_mask = 0u;
  c.colour_base = 0u;
  c.u = 0;
  c.v = 0;
  c.du = 0;
  c.dv = 0;
  c.surface = vec4(0.0);
  c.has_surface = 0u;
  c.textured = KIND_SOLID;
  c.scroll_x = 0u;
  c.scroll_y = 0u;
  uint shade;
  ivec2 columns = covered(item, logical_row(row), shade);
  if (columns.x < columns.y) {
    c.left = max(physical_column(columns.x), 0);
    c.right = physical_column(columns.y);
    if (c.left < c.right) {
      c.top = int(row);
      c.bottom = int(row) + 1;
      c.even = shade;
      c.odd = shade;
      c.tag = tag;
    } else {
      c.left = 0;
      c.right = 0;
    }
  }
  spans[thread] = c;
}
