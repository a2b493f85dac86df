#version 450
#extension GL_GOOGLE_include_directive : require
// Span emission: one clipped face of a model draw per thread, in painter order, turned into one
// row-span command per raster row (and, for coverage-mask faces, per-row coverage bits), filled
// with the software polygon renderer's edge walk in the same fixed-point words. CPU references:
// render/software/span_fill.cpp:fill_source_polygon and fill_source_textured_polygon,
// render/software/screen_clip.cpp:draw_line, render/software/model_sprites.cpp:draw_sprite_face.
layout(local_size_x = 32) in;

#include "console_words.glsl"

// 129 records per polygon: header {count, status, kind, 0}, then {x, y, u, v} vertices (words,
// or single floats for continuous geometry).
layout(set = 0, binding = 0, std430) readonly buffer Clipped {
  ivec4 clipped[];
};
// One 24-word raster command per polygon: the template of its rows.
layout(set = 0, binding = 1, std430) readonly buffer Materials {
  uint materials[];
};
layout(set = 0, binding = 2, std430) readonly buffer OrderFaces {
  uint order_faces[];
};
// {faces, status} per tree.
layout(set = 0, binding = 3, std430) readonly buffer OrderResults {
  uint order_results[];
};
// `height` commands of 24 words per face slot.
layout(set = 1, binding = 0, std430) buffer Commands {
  uint commands[];
};
layout(set = 1, binding = 1, std430) buffer Masks {
  uint masks[];
};
layout(set = 2, binding = 0, std140) uniform SpanSettings {
  uint count;
  uint width;
  uint height;
  uint winding_independent;
  uint render_scale;
  uint fractional;
  uint ordered_mode;
  uint polygon_count;
  uint order_first;
  uint order_tree;
  uint line_thickness;
  uint padding;
  uint mask_enabled;
  uint mask_offset;
  uint mask_stride;
  uint mask_padding;
  vec2 raster_scale;
  uvec2 raster_padding;
};

const uint kRecords = 129u;
const uint kWords = 24u;
const uint kLeft = 0u, kTop = 1u, kRight = 2u, kBottom = 3u, kTextureOffset = 8u, kUMask = 9u,
           kVMask = 10u, kU = 12u, kV = 13u, kDu = 14u, kDv = 15u, kHasSurface = 20u,
           kTextured = 21u, kScrollX = 22u, kScrollY = 23u;
const uint kFlagInterior = 1u, kFlagBand = 0x10000u, kFlagWave = 0x20000u, kFlagMasked = 0x40000u;
const uint kMaskClearStride = 65535u * 32u;

// Sample offsets from the pixel centre: 2 at [0, 2), 4 at [2, 6), 8 at [6, 14).
const vec2 kSamples[14] = vec2[](
    vec2(0.25, 0.25), vec2(-0.25, -0.25), vec2(-0.125, -0.375), vec2(0.375, -0.125),
    vec2(-0.375, 0.125), vec2(0.125, 0.375), vec2(0.0625, -0.1875), vec2(-0.0625, 0.1875),
    vec2(0.3125, 0.0625), vec2(-0.1875, -0.3125), vec2(-0.3125, 0.3125), vec2(-0.4375, -0.0625),
    vec2(0.1875, 0.4375), vec2(0.4375, -0.4375));

uint slot;
uint face;
uint material[kWords];
bool narrow;

int vx[128];
int vy[128];
int vu[128];
int vv[128];

uint planes() {
  return raster_padding.x + 1u;
}

uint command_at(uint row) {
  return (slot * height + row) * kWords;
}

uint mask_block() {
  return mask_offset + slot * height * mask_stride * planes();
}

// The material's words with the row's own fields laid over by the caller.
void write_material(uint row) {
  const uint base = command_at(row);
  for (uint w = 0u; w < kWords; ++w) commands[base + w] = material[w];
}

void write_rectangle(uint row, int left, int top, int right, int bottom) {
  const uint base = command_at(row);
  commands[base + kLeft] = uint(left);
  commands[base + kTop] = uint(top);
  commands[base + kRight] = uint(right);
  commands[base + kBottom] = uint(bottom);
}

ivec2 existing_columns(uint row) {
  const uint base = command_at(row);
  return ivec2(int(commands[base + kLeft]), int(commands[base + kRight]));
}

// Half away from zero.
float round_away(float value) {
  precise float whole = trunc(value);
  precise float rest = value - whole;
  if (abs(rest) >= 0.5) whole += sign(value);
  return whole;
}

// value x scale rounded half away from zero; above a factor of 4 a product that single precision
// rounded onto a half is settled by the exact product (its residual from fma).
float round_scaled(float value, float scale) {
  precise float product = value * scale;
  precise float whole = trunc(product);
  if (scale > 4.0 && abs(product - whole) == 0.5) {
    precise float residual = fma(value, scale, -product);
    if (residual != 0.0 && sign(residual) != sign(product)) return whole;
  }
  return round_away(product);
}

int clamped_int(float value, int limit) {
  return int(clamp(value, -1.0, float(limit) + 1.0));
}

ivec2 vertex_position(ivec4 raw) {
  ivec2 p;
  if (fractional != 0u) {
    const vec2 scale = mask_padding != 0u ? raster_scale : vec2(float(render_scale));
    p = ivec2(clamped_int(round_scaled(intBitsToFloat(raw.x), scale.x), int(width)),
              clamped_int(round_scaled(intBitsToFloat(raw.y), scale.y), int(height)));
  } else {
    p = raw.xy * int(render_scale);
  }
  return clamp(p, ivec2(0), ivec2(int(width), int(height)));
}

int texture_coordinate(int raw) {
  if (fractional == 0u) return raw;
  return int(clamp(round_away(intBitsToFloat(raw)), -2147483520.0, 2147483520.0));
}

// ---- polygons ------------------------------------------------------------------------------

struct Edge {
  int index;
  int pos;  // 8.8 x
  int u;    // 8.8 texture position, 16-bit
  int v;
  int step;
  int du;
  int dv;
  int rows;
};

int shifted(int a) {
  return narrow ? wrap16(a << 8) : a << 8;
}

int column_of(int pos) {
  return narrow ? int(uint(pos) & 0xFFFFu) >> 8 : pos >> 8;
}

float exact_column(int pos) {
  return narrow ? float(uint(pos) & 0xFFFFu) / 256.0 : float(pos) / 256.0;
}

int high_byte(int word) {
  return int(uint(word) & 0xFFFFu) >> 8;
}

// One row further down a 16-bit 8.8 quantity; the residue just below zero is taken as 0.
int step16(int value, int step) {
  const int next = wrap16(value + step);
  return (next >= -2048 && next <= -1) ? 0 : next;
}

// Walks to the next corner below row y; false when the outline runs out or turns upwards.
bool restart(inout Edge e, int direction, int y, int n) {
  int a = narrow ? high_byte(wrap16(e.pos + 127)) : (e.pos + 127) >> 8;
  int au = high_byte(e.u), av = high_byte(e.v);
  for (int c = 0; c < n; ++c) {
    e.index = direction > 0 ? (e.index + 1 == n ? 0 : e.index + 1)
                            : (e.index == 0 ? n - 1 : e.index - 1);
    const int dy = vy[e.index] - y;
    if (dy < 0) return false;
    if (dy == 0) {
      a = vx[e.index];
      au = vu[e.index];
      av = vv[e.index];
      e.pos = shifted(a);
      e.u = wrap16(au << 8);
      e.v = wrap16(av << 8);
      continue;
    }
    const int r = dy == 1 ? 32767 : 32768 / dy;
    e.pos = shifted(a);
    e.step = (r * (vx[e.index] - a)) >> 7;
    if (narrow) e.step = wrap16(e.step);
    e.u = wrap16(au << 8);
    e.v = wrap16(av << 8);
    e.du = wrap16((r * (vu[e.index] - au)) >> 7);
    e.dv = wrap16((r * (vv[e.index] - av)) >> 7);
    e.rows = dy;
    return true;
  }
  return false;
}

void end_row(inout Edge e) {
  e.pos = narrow ? step16(e.pos, e.step) : e.pos + e.step;
  e.u = step16(e.u, e.du);
  e.v = step16(e.v, e.dv);
  e.rows -= 1;
}

void set_bits(uint plane, int y, int first, int end) {
  first = max(first, 0);
  end = min(end, int(width));
  const uint row = (mask_block() + (plane * height + uint(y)) * mask_stride) / 4u;
  for (int x = first; x < end;) {
    const int word_end = min(end, (x & ~31) + 32);
    const uint count = uint(word_end - x);
    const uint bits = count == 32u ? 0xFFFFFFFFu : ((1u << count) - 1u) << uint(x & 31);
    masks[row + uint(x >> 5)] |= bits;
    x = word_end;
  }
}

void set_sample_bits(uint plane, int y, float ox, float lo, float hi) {
  set_bits(plane, y, int(ceil(lo - ox)), int(clamp(ceil(hi - ox), -1.0, float(width) + 1.0)));
}

// A coverage-mask face's row: its bits, merged into the row's command.
void mask_row(int y, int left, int right, bool endpoints, int l, int r, float lo, float hi,
              bool wave) {
  const int cl = max(left, 0), cr = min(right, int(width));
  if (cl < cr) {
    if (endpoints) {
      if (l >= cl && l < cr) set_bits(0u, y, l, l + 1);
      if (r >= cl && r < cr) set_bits(0u, y, r, r + 1);
    } else {
      set_bits(0u, y, cl, cr);
    }
  }
  const uint samples = raster_padding.x;
  if (samples != 0u && left < right) {
    const uint first = samples == 2u ? 0u : (samples == 4u ? 2u : 6u);
    for (uint i = 0u; i < samples; ++i) {
      const float ox = 0.5 + kSamples[first + i].x;
      if (endpoints) {
        set_sample_bits(i + 1u, y, ox, lo, min(hi, lo + 1.0));
        set_sample_bits(i + 1u, y, ox, max(lo, hi - 1.0), hi);
      } else {
        set_sample_bits(i + 1u, y, ox, lo, hi);
      }
    }
  }
  const uint row = uint(y);
  ivec2 columns = existing_columns(row);
  if (cl < cr) {
    columns = columns.y > columns.x ? ivec2(min(columns.x, cl), max(columns.y, cr)) : ivec2(cl, cr);
  }
  write_material(row);
  write_rectangle(row, columns.x, y, columns.y, y + 1);
  const uint base = command_at(row);
  commands[base + kTextureOffset] = mask_block();
  commands[base + kUMask] = mask_stride;
  commands[base + kVMask] = height;
  commands[base + kU] = uint(l);
  commands[base + kV] = uint(r);
  commands[base + kTextured] = 0u;
  commands[base + kScrollX] = 1u;
  commands[base + kScrollY] = 4u | (wave ? 2u : 0u);
}

void draw_polygon(uint first_record, int n, bool textured) {
  for (int i = 0; i < n; ++i) {
    const ivec4 raw = clipped[first_record + uint(i)];
    const ivec2 p = vertex_position(raw);
    vx[i] = p.x;
    vy[i] = p.y;
    vu[i] = texture_coordinate(raw.z);
    vv[i] = texture_coordinate(raw.w);
  }
  int top = 0, bottom = vy[0];
  for (int i = 1; i < n; ++i) {
    if (vy[i] < vy[top]) top = i;
    bottom = max(bottom, vy[i]);
  }
  const uint flags = material[kScrollY];
  const uint mode = (flags >> 1) & 255u;
  const bool interior = !textured && (flags & kFlagInterior) != 0u;
  const bool band = !textured && (flags & kFlagBand) != 0u;
  const bool wave = !textured && (flags & kFlagWave) != 0u;
  const bool masked = !textured && (flags & kFlagMasked) != 0u;
  if (masked && mask_enabled == 0u) return;

  Edge forward = Edge(top, shifted(vx[top]), wrap16(vu[top] << 8), wrap16(vv[top] << 8), 0, 0, 0,
                      0);
  Edge backward = forward;
  bool run = false, first_row = true;
  int previous_l = 0;
  float previous_fl = 0.0;
  for (int y = vy[top]; y < bottom;) {
    const bool forward_new = forward.rows == 0;
    if (forward_new && !restart(forward, 1, y, n)) break;
    const bool backward_new = backward.rows == 0;
    if (backward_new && !restart(backward, -1, y, n)) break;
    int l = column_of(forward.pos), r = column_of(backward.pos);
    float fl = exact_column(forward.pos), fr = exact_column(backward.pos);
    bool swapped = false;
    if (winding_independent != 0u) {
      if (r < l) {
        const int t = l;
        l = r;
        r = t;
        swapped = true;
      }
      if (fr < fl) {
        const float t = fl;
        fl = fr;
        fr = t;
      }
    }
    const bool drawn = r >= l && ((!textured && band) || (r >= 0 && l < int(width)));
    const uint row = uint(y);
    if (drawn && textured) {
      const int w = r - l;
      const int rcp = w == 0 ? 0 : (w == 1 ? 32767 : 32768 / w);
      const Edge s = swapped ? backward : forward;
      const Edge e = swapped ? forward : backward;
      write_material(row);
      write_rectangle(row, l, y, r + 1, y + 1);
      const uint base = command_at(row);
      commands[base + kU] = uint(s.u) & 0xFFFFu;
      commands[base + kV] = uint(s.v) & 0xFFFFu;
      commands[base + kDu] = uint(wrap16((wrap16(step16(e.u, e.du) - s.u) * rcp) >> 15));
      commands[base + kDv] = uint(wrap16((wrap16(step16(e.v, e.dv) - s.v) * rcp) >> 15));
    } else if (drawn) {
      const bool endpoints =
          (mode == 1u || (mode == 2u && run)) && !forward_new && !backward_new;
      uint command_flags = (endpoints ? 1u : 0u) | (wave ? 2u : 0u);
      int left, right;
      float lo, hi;
      if (band) {
        left = previous_l;
        right = (first_row || backward_new) ? previous_l : previous_l + 1;
        lo = previous_fl;
        hi = previous_fl + 1.0;
        command_flags = 0u;
      } else if (mode == 0u && interior) {
        left = max(0, l + 1);
        right = min(int(width), r);
        lo = fl + 1.0;
        hi = fr;
      } else {
        left = max(0, l);
        right = min(int(width), r + 1);
        lo = fl;
        hi = fr + 1.0;
      }
      if (masked) {
        mask_row(y, left, right, endpoints && !band, l, r, lo, hi, wave);
      } else {
        write_material(row);
        write_rectangle(row, left, y, right, y + 1);
        const uint base = command_at(row);
        commands[base + kU] = uint(l);
        commands[base + kV] = uint(r);
        commands[base + kTextured] = 0u;
        commands[base + kScrollX] = 1u;
        commands[base + kScrollY] = command_flags;
      }
    }
    // Outline mode 2 draws edge pixels only from a forward restart until a backward one.
    run = forward_new ? !backward_new : (!backward_new && run);
    end_row(forward);
    end_row(backward);
    previous_l = l;
    previous_fl = fl;
    first_row = false;
    // A coverage-mask face holds its row while both edges run on.
    if (!masked || forward.rows == 0 || backward.rows == 0) ++y;
  }
}

// ---- lines and sprites ---------------------------------------------------------------------

void widen_line_rows(int px, int py, int b, int o) {
  const int first = max(0, px - o), end = min(int(width), px - o + b);
  if (first >= end) return;
  const int last_row = min(int(height), py - o + b);
  for (int r = max(0, py - o); r < last_row; ++r) {
    const uint row = uint(r);
    const ivec2 existing = existing_columns(row);
    const int left = existing.y > existing.x ? min(first, existing.x) : first;
    const int right = max(end, existing.y);
    write_material(row);
    write_rectangle(row, left, r, right, r + 1);
    const uint base = command_at(row);
    commands[base + kHasSurface] = 0u;
    commands[base + kTextured] = 0u;
    commands[base + kScrollX] = render_scale;
    commands[base + kScrollY] = 0u;
  }
}

void draw_line(uint first_record) {
  ivec2 p = vertex_position(clipped[first_record]);
  const ivec2 p1 = vertex_position(clipped[first_record + 1u]);
  const int t = int(clamp(line_thickness, 1u, 4u));
  int b;
  if (mask_padding != 0u) {
    b = max(1, int(round_away(min(raster_scale.x, raster_scale.y) * float(t))));
  } else {
    b = int(render_scale) * t;
  }
  const int o = (b - 1) / 2;
  const int dx = abs(p1.x - p.x), dy = abs(p1.y - p.y);
  const bool along_x = dx >= dy;
  const int major = along_x ? dx : dy, minor = along_x ? dy : dx;
  const ivec2 step = ivec2(p1.x >= p.x ? 1 : -1, p1.y >= p.y ? 1 : -1);
  int error = major / 2;
  for (int i = 0; i <= major; ++i) {
    widen_line_rows(p.x, p.y, b, o);
    error -= minor;
    if (error < 0) {
      if (along_x) {
        p.y += step.y;
      } else {
        p.x += step.x;
      }
      error += major;
    }
    if (along_x) {
      p.x += step.x;
    } else {
      p.y += step.y;
    }
  }
}

void draw_sprite(ivec4 raw) {
  int x, y, z;
  if (fractional != 0u) {
    x = int(clamp(round_away(intBitsToFloat(raw.x)), -1.0e9, 1.0e9));
    y = int(clamp(round_away(intBitsToFloat(raw.y)), -1.0e9, 1.0e9));
    z = int(clamp(round_away(intBitsToFloat(raw.z)), -1.0e9, 1.0e9));
  } else {
    x = raw.x;
    y = raw.y;
    z = raw.z;
  }
  const int size = int(material[kUMask]) + 1;
  const int k = clamp(((z & 0xFFFF) * (size == 64 ? 128 : 256)) >> 8, 1, 32767);
  const int h = (size * 128) / k;
  const int centre = (size / 2) * 256;
  if (mask_padding != 0u) {
    const vec2 s = raster_scale;
    const int left = max(0, int(clamp(ceil(float(x - h) * s.x), -1.0, float(width))));
    const int right = min(int(width), int(clamp(ceil(float(x + h + 1) * s.x), -1.0, 65536.0)));
    const int top = max(0, int(clamp(ceil(float(y - h) * s.y), -1.0, float(height))));
    const int bottom = min(int(height), int(clamp(ceil(float(y + h + 1) * s.y), -1.0, 65536.0)));
    const int u = centre + int(round_away((float(left) / s.x - float(x)) * float(k)));
    for (int r = top; r < bottom; ++r) {
      const uint row = uint(r);
      write_material(row);
      write_rectangle(row, left, r, right, r + 1);
      const uint base = command_at(row);
      commands[base + kU] = uint(u);
      commands[base + kV] =
          uint(wrap16(centre + int(round_away((float(r) / s.y - float(y)) * float(k)))));
      commands[base + kDu] = uint(int(round_away(float(k) / s.x)));
      commands[base + kDv] = 0u;
      commands[base + kHasSurface] = 0u;
      commands[base + kTextured] = 1u;
    }
    return;
  }
  const int s = int(render_scale);
  const int left = max(0, x - h), right = min(int(width) / s - 1, x + h);
  const int top = max(0, y - h), bottom = min(int(height) / s - 1, y + h);
  if (left > right || top > bottom) return;
  for (int r = top * s; r < (bottom + 1) * s; ++r) {
    const uint row = uint(r);
    write_material(row);
    write_rectangle(row, left * s, r, (right + 1) * s, r + 1);
    const uint base = command_at(row);
    commands[base + kU] = uint(centre + (left - x) * k);
    commands[base + kV] = uint(wrap16(centre + (r / s - y) * k));
    commands[base + kDu] = uint(k);
    commands[base + kDv] = uint(s);
    commands[base + kHasSurface] = 0u;
    commands[base + kTextured] = 3u;
  }
}

// ---- the face slot -------------------------------------------------------------------------

void clear_slot() {
  if ((padding & 2u) == 0u) {
    const uint words = (padding & 1u) != 0u ? 4u : kWords;
    for (uint row = 0u; row < height; ++row) {
      const uint base = command_at(row);
      for (uint w = 0u; w < words; ++w) commands[base + w] = 0u;
    }
  }
  if (mask_enabled != 0u && raster_padding.x == 0u) {
    const uint first = mask_block() / 4u, words = height * mask_stride / 4u;
    for (uint w = 0u; w < words; ++w) masks[first + w] = 0u;
  }
}

void main() {
  if (raster_padding.y != 0u) {
    const uint i = gl_GlobalInvocationID.x + gl_GlobalInvocationID.y * kMaskClearStride;
    if (i < count * height * (mask_stride / 4u) * planes()) masks[mask_offset / 4u + i] = 0u;
    return;
  }
  slot = gl_GlobalInvocationID.x;
  if (slot >= count) return;
  clear_slot();
  if (ordered_mode != 0u) {
    const uint faces = order_results[order_tree * 2u];
    const uint status = order_results[order_tree * 2u + 1u];
    if (status != 0u || faces > count || faces <= slot) return;
    face = order_faces[order_first + slot];
  } else {
    face = slot;
  }
  if (face >= polygon_count) return;
  const uint record = face * kRecords;
  const ivec4 header = clipped[record];
  if (header.y != 0) return;
  for (uint w = 0u; w < kWords; ++w) material[w] = materials[face * kWords + w];
  narrow = width <= 224u;
  const uint textured = material[kTextured];
  if (header.z == 2 && header.x == 1 && textured == 1u) {
    draw_sprite(clipped[record + 1u]);
  } else if (header.z == 1 && header.x == 2) {
    draw_line(record + 1u);
  } else if (header.z == 0 && header.x >= 3 && header.x <= 128 && textured <= 1u) {
    draw_polygon(record + 1u, header.x, textured == 1u);
  }
}
