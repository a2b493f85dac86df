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

// The rounding error of a x b (Dekker's product over halves split at 12 bits), exact while
// nothing overflows. fma would do, but the software device does not fuse it.
float span_product_error(float a, float b, float product) {
  precise float ca = 4097.0 * a;
  precise float a_high = ca - (ca - a);
  precise float a_low = a - a_high;
  precise float cb = 4097.0 * b;
  precise float b_high = cb - (cb - b);
  precise float b_low = b - b_high;
  precise float error = a_high * b_high - product;
  error += a_high * b_low;
  error += a_low * b_high;
  error += a_low * b_low;
  return error;
}

// value x scale rounded half away from zero; a product that single precision rounded onto a half
// is settled by the exact product. Only factors that are powers of two multiply exactly: at 3,
// 42.833332 x 3 is 128.5 - 2^-18 but rounds onto 128.5.
float round_scaled(float value, float scale) {
  precise float product = value * scale;
  precise float whole = trunc(product);
  if (abs(product - whole) == 0.5) {
    const float residual = span_product_error(value, scale, product);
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

#include "span_polygon.glsl"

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
