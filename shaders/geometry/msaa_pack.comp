#version 450
#extension GL_GOOGLE_include_directive : require
// MSAA face packing: one clipped, painter-ordered face per thread becomes a block of up to 128
// coverage records (fan triangles, outline edges, sprite and line quads, or one coverage-mask
// record) that the msaa pass walks back to front. No CPU twin: the test support's reference
// follows the same rules (tests/render/gpu/geometry/msaa_reference.cpp).
layout(local_size_x = 32) in;

#include "msaa_records.glsl"

// 129 records per polygon: header {count, status, kind, 0}, then {x, y, u, v} vertices (floats
// when fractional, else integers).
layout(set = 0, binding = 0, std430) readonly buffer Clipped {
  uvec4 clipped[];
};
// One 96-byte span command per polygon, used as the face's material.
layout(set = 0, binding = 1, std430) readonly buffer Materials {
  uint materials[];
};
layout(set = 0, binding = 2, std430) readonly buffer Order {
  uint order[];
};
// {face count, status} per tree.
layout(set = 0, binding = 3, std430) readonly buffer OrderResults {
  uvec2 order_results[];
};
layout(set = 1, binding = 0, std430) buffer Triangles {
  MsaaTriangle triangles[];
};
layout(set = 1, binding = 1, std430) buffer Kinds {
  uint kinds[];
};
layout(set = 2, binding = 0, std140) uniform Settings {
  uint count;
  uint polygonCount;
  uint fractional;
  uint ordered;
  vec2 scale;
  uint orderFirst;
  uint orderTree;
  uint lineThickness;
  uint maskOffset;
  uint maskStride;
  uint maskHeight;
  uint maskSamples;
  uint reserved0;
  uint reserved1;
  uint reserved2;
};

const uint kKindNothing = 0u;
const uint kKindWritten = 1u;
const uint kKindInvalid = 2u;

// Material words of the 96-byte command.
const uint kEven = 4u;
const uint kOdd = 5u;
const uint kDither = 6u;
const uint kTextureOffset = 8u;
const uint kUMask = 9u;
const uint kVMask = 10u;
const uint kColourBase = 11u;
const uint kDu = 14u;
const uint kDv = 15u;
const uint kTextured = 21u;
const uint kScrollX = 22u;
const uint kScrollY = 23u;

uint material_word(uint face, uint word) {
  return materials[face * 24u + word];
}

// Component c of vertex i (1-based) of face f.
float vertex_component(uint f, uint i, uint c) {
  uint word = clipped[f * 129u + i][c];
  return fractional != 0u ? uintBitsToFloat(word) : float(int(word));
}

vec2 vertex_position(uint f, uint i) {
  return vec2(vertex_component(f, i, 0u), vertex_component(f, i, 1u)) * scale;
}

vec2 vertex_texture(uint f, uint i) {
  return vec2(vertex_component(f, i, 2u), vertex_component(f, i, 3u));
}

bool finite2(vec2 v) {
  return !any(isnan(v)) && !any(isinf(v));
}

void set_padding(inout MsaaTriangle t, uint records, uint code, uint code_flags) {
  t.records = records;
  t.code = code;
  t.codeFlags = code_flags;
}

MsaaTriangle blank_record() {
  MsaaTriangle t;
  t.a = vec2(0.0);
  t.b = vec2(0.0);
  t.c = vec2(0.0);
  t.color0 = 0u;
  t.color1 = 0u;
  t.uvA = vec2(0.0);
  t.uvB = vec2(0.0);
  t.uvC = vec2(0.0);
  t.textureOffset = 0u;
  t.uMask = 0u;
  t.vMask = 0u;
  t.colorBase = 0u;
  t.scrollX = 0u;
  t.scrollY = 0u;
  t.textured = 0u;
  t.records = 0u;
  t.code = 0u;
  t.codeFlags = 0u;
  return t;
}

// The quad of a line from P to Q, widened by w and lengthened by w at both ends: corners
// P' - o, Q' - o, Q' + o, P' + o.
void line_corners(vec2 p, vec2 q, float w, out vec2 corners[4]) {
  if (q.y < p.y || (q.y == p.y && q.x < p.x)) {
    vec2 swap = p;
    p = q;
    q = swap;
  }
  vec2 delta = q - p;
  float len = length(delta);
  vec2 d = len > 0.0 ? delta / len : vec2(1.0, 0.0);
  vec2 o = vec2(-d.y, d.x) * w;
  vec2 e = d * w;
  vec2 p1 = p - e;
  vec2 q1 = q + e;
  corners[0] = p1 - o;
  corners[1] = q1 - o;
  corners[2] = q1 + o;
  corners[3] = p1 + o;
}

void main() {
  uint k = gl_GlobalInvocationID.x;
  if (k >= count) return;
  MsaaTriangle blank = blank_record();
  for (uint r = 0u; r < 128u; ++r) triangles[k * 128u + r] = blank;
  kinds[k] = kKindNothing;

  if (ordered == 2u) {
    uvec2 result = order_results[orderTree];
    if (result.y != 0u || result.x > count) {
      kinds[k] = kKindInvalid;
      return;
    }
    if (k >= result.x) return;
  }
  uint f = ordered != 0u ? order[orderFirst + k] : k;
  if (f >= polygonCount) {
    kinds[k] = kKindInvalid;
    return;
  }
  uvec4 header = clipped[f * 129u];
  uint n = header.x;
  if (header.y != 0u || n == 0u) return;
  uint flags = material_word(f, kScrollY);
  uint textured = material_word(f, kTextured);
  uint color0 = material_word(f, kEven) & 255u;
  uint color1 = material_word(f, kDither) != 0u ? material_word(f, kOdd) & 255u : kMsaaNoColour;
  uint base = k * 128u;

  MsaaTriangle t = blank;
  t.color0 = color0;
  t.color1 = color1;

  // A face drawn from the span stage's coverage masks.
  if (n >= 3u && n <= 128u && textured == 0u && (flags & (1u << 18)) != 0u) {
    bool usable = maskHeight != 0u && maskStride != 0u &&
                  (maskSamples == 2u || maskSamples == 4u || maskSamples == 8u);
    if (!usable) {
      kinds[k] = kKindInvalid;
      return;
    }
    uint plane = maskHeight * maskStride;
    t.textureOffset = maskOffset + k * plane * (maskSamples + 1u) + plane;
    t.uMask = maskStride;
    t.vMask = maskHeight;
    t.scrollX = material_word(f, kDu);
    t.scrollY = material_word(f, kDv);
    set_padding(t, 1u, kMsaaCodeMask, ((flags >> 17) & 1u) | (maskSamples << 8));
    triangles[base] = t;
    kinds[k] = kKindWritten;
    return;
  }

  // A sprite: a square around the point, sized by its depth.
  if (n == 1u && header.z == 2u && textured == 1u) {
    vec2 point = vertex_position(f, 1u);
    float z = vertex_component(f, 1u, 2u);
    uint u_mask = material_word(f, kUMask);
    if (!finite2(point) || isnan(z) || isinf(z) || u_mask == 0xFFFFFFFFu) {
      kinds[k] = kKindInvalid;
      return;
    }
    uint side = u_mask + 1u;
    if (side > 65536u) {
      kinds[k] = kKindInvalid;
      return;
    }
    float rounded = sign(z) * floor(abs(z) + 0.5);
    uint d = uint(int(clamp(rounded, -2147483648.0, 2147483520.0))) & 0xFFFFu;
    uint scaled = side == 64u ? d / 2u : d;
    uint kk = clamp(scaled, 1u, 32767u);
    float h = float((side * 128u) / kk);
    vec2 p0 = point - vec2(h);
    vec2 p1 = point + vec2(h + 1.0);
    vec2 centre = vec2(float(side) / 2.0);
    vec2 t0 = centre + (p0 - point) * float(kk) / 256.0;
    vec2 t1 = centre + (p1 - point) * float(kk) / 256.0;
    t.color1 = kMsaaNoColour;
    t.textureOffset = material_word(f, kTextureOffset);
    t.uMask = u_mask;
    t.vMask = material_word(f, kVMask);
    t.colorBase = material_word(f, kColourBase);
    t.textured = 2u;
    set_padding(t, 2u, kMsaaCodeTriangle, 0u);
    t.a = p0;
    t.b = vec2(p1.x, p0.y);
    t.c = p1;
    t.uvA = t0;
    t.uvB = vec2(t1.x, t0.y);
    t.uvC = t1;
    triangles[base] = t;
    t.b = p1;
    t.c = vec2(p0.x, p1.y);
    t.uvB = t1;
    t.uvC = vec2(t0.x, t1.y);
    triangles[base + 1u] = t;
    kinds[k] = kKindWritten;
    return;
  }

  float w = 0.5 * min(scale.x, scale.y) * float(lineThickness);
  // A line: two triangles of its widened quad.
  if (n == 2u && header.z == 1u && textured == 0u && flags == 0u) {
    vec2 p = vertex_position(f, 1u);
    vec2 q = vertex_position(f, 2u);
    if (!finite2(p) || !finite2(q)) {
      kinds[k] = kKindInvalid;
      return;
    }
    vec2 corners[4];
    line_corners(p, q, w, corners);
    set_padding(t, 2u, kMsaaCodeTriangle, 0u);
    t.a = corners[0];
    t.b = corners[1];
    t.c = corners[2];
    triangles[base] = t;
    t.b = corners[2];
    t.c = corners[3];
    triangles[base + 1u] = t;
    kinds[k] = kKindWritten;
    return;
  }

  bool shape_ok = n >= 3u && n <= 128u && textured <= 1u;
  if (shape_ok && textured == 0u && (flags & ~0x30007u) != 0u) shape_ok = false;
  for (uint i = 1u; shape_ok && i <= n; ++i) {
    if (!finite2(vertex_position(f, i))) shape_ok = false;
    if (textured == 1u && !finite2(vertex_texture(f, i))) shape_ok = false;
  }
  if (!shape_ok) {
    kinds[k] = kKindInvalid;
    return;
  }

  // An outlined face: one quad record per edge.
  if (textured == 0u && (flags & 2u) != 0u && (flags & (1u << 16)) == 0u) {
    for (uint i = 1u; i <= n; ++i) {
      vec2 corners[4];
      line_corners(vertex_position(f, i), vertex_position(f, i == n ? 1u : i + 1u), w, corners);
      t.a = corners[0];
      t.b = corners[1];
      t.c = corners[2];
      t.uvA = corners[3];
      set_padding(t, n, kMsaaCodeQuad, 0u);
      triangles[base + i - 1u] = t;
    }
    kinds[k] = kKindWritten;
    return;
  }

  // A fan from the first vertex.
  uint code = kMsaaCodeTriangle;
  bool wave = textured == 0u && (flags & (1u << 17)) != 0u;
  if (textured == 0u) {
    if ((flags & 1u) != 0u) code = kMsaaCodeInterior;
    if ((flags & 4u) != 0u && (flags & 2u) == 0u) code = kMsaaCodeRowEnds;
    if (wave) code = kMsaaCodeWave;
    if ((flags & (1u << 16)) != 0u) code = kMsaaCodeLeftBand;
  }
  t.textureOffset = material_word(f, kTextureOffset);
  t.uMask = material_word(f, kUMask);
  t.vMask = material_word(f, kVMask);
  t.colorBase = material_word(f, kColourBase);
  t.textured = textured;
  t.scrollX = wave ? material_word(f, kDu) : material_word(f, kScrollX);
  t.scrollY = wave ? material_word(f, kDv) : flags;
  set_padding(t, n - 2u, code, 0u);
  t.a = vertex_position(f, 1u);
  t.uvA = vertex_texture(f, 1u);
  for (uint i = 1u; i <= n - 2u; ++i) {
    t.b = vertex_position(f, i + 1u);
    t.c = vertex_position(f, i + 2u);
    t.uvB = vertex_texture(f, i + 1u);
    t.uvC = vertex_texture(f, i + 2u);
    triangles[base + i - 1u] = t;
  }
  kinds[k] = kKindWritten;
}
