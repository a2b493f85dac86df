#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require
#extension GL_EXT_control_flow_attributes : require
// MSAA coverage and resolve: per pixel, 2, 4 or 8 samples start from a background, retained
// samples or an indexed layer, take the colour of the front-most coverage record that covers
// them (walking the records from the last drawn down), and resolve into the mean. No CPU twin:
// the test support's reference follows the same rules
// (tests/render/gpu/geometry/msaa_reference.cpp).
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

#include "msaa_records.glsl"

layout(set = 0, binding = 0) uniform texture2D background;
layout(set = 0, binding = 1, std430) readonly buffer Triangles {
  MsaaTriangle triangles[];
};
// R in bits 0-7 ... A in bits 24-31.
layout(set = 0, binding = 2, std430) readonly buffer Palette {
  uint palette[];
};
layout(set = 0, binding = 3, std430) readonly buffer Previous {
  uvec2 previous[];
};
layout(set = 0, binding = 4, std430) readonly buffer Texels {
  uint texels[];
};
// Bits 0-7 index, 8-15 second index, 26 present, 31 dithered.
layout(set = 0, binding = 5, std430) readonly buffer LayerPixels {
  uint layer_pixels[];
};
layout(set = 0, binding = 6, std430) readonly buffer LayerKinds {
  uint layer_kinds[];
};
layout(set = 1, binding = 0, rgba8) uniform writeonly image2D target;
layout(set = 1, binding = 1, std430) buffer Samples {
  uvec2 samples[];
};
layout(set = 2, binding = 0, std140) uniform Settings {
  uint width;
  uint height;
  uint count;
  uint sampleCount;
  uint hasPrevious;
  uint retainSamples;
  uint texelBytes;
  uint packedFaces;
  uint sceneLayer;
  uint faceCount;
  uint inPlace;
  uint resolveOnly;
  uint paletteEntries;  // entries of `palette`, at most 256
  uint settingsPadding0;
  uint settingsPadding1;
  uint settingsPadding2;
};

const uint kHasColour = 1u << 16;
const uint kDithered = 1u << 17;
const uint kMaxSamples = 8u;

const vec2 kOffsets2[2] = vec2[](vec2(0.25, 0.25), vec2(-0.25, -0.25));
const vec2 kOffsets4[4] =
    vec2[](vec2(-0.125, -0.375), vec2(0.375, -0.125), vec2(-0.375, 0.125), vec2(0.125, 0.375));
const vec2 kOffsets8[8] = vec2[](vec2(0.0625, -0.1875), vec2(-0.0625, 0.1875),
                                 vec2(0.3125, 0.0625), vec2(-0.1875, -0.3125),
                                 vec2(-0.3125, 0.3125), vec2(-0.4375, -0.0625),
                                 vec2(0.1875, 0.4375), vec2(0.4375, -0.4375));
const int kWave[16] = int[](0, 1, 2, 3, 3, 3, 2, 1, 0, -1, -2, -3, -3, -3, -2, -1);

vec2 sample_offset(uint i) {
  if (sampleCount == 2u) return kOffsets2[i];
  if (sampleCount == 4u) return kOffsets4[i];
  return kOffsets8[i];
}

// An index past the palette's entries reads as transparent black.
vec4 palette_colour(uint index) {
  index &= 255u;
  if (index >= paletteEntries) return vec4(0.0);
  uint word = palette[index];
  return vec4(uvec4(word & 255u, (word >> 8) & 255u, (word >> 16) & 255u, word >> 24)) / 255.0;
}

vec4 decode_record(uint record) {
  if ((record & kHasColour) == 0u) return vec4(0.0);
  vec4 colour = vec4(palette_colour(record & 255u).rgb, 1.0);
  if ((record & kDithered) != 0u) {
    colour = (colour + vec4(palette_colour((record >> 8) & 255u).rgb, 1.0)) * 0.5;
  }
  return colour;
}

vec4 decode_half(uvec2 record) {
  return vec4(unpackHalf2x16(record.x), unpackHalf2x16(record.y));
}

bool finite_point(vec2 p) {
  return !any(isnan(p)) && !any(isinf(p));
}

// The directed edge P -> Q at s, always evaluated from the end first in (y, x) order so that two
// triangles sharing an edge get the same magnitude.
float edge_value(vec2 p, vec2 q, vec2 s) {
  bool flipped = q.y < p.y || (q.y == p.y && q.x < p.x);
  vec2 from = flipped ? q : p;
  vec2 to = flipped ? p : q;
  precise float dx = to.x - from.x;
  precise float dy = to.y - from.y;
  precise float sy = s.y - from.y;
  precise float sx = s.x - from.x;
  precise float first = dx * sy;
  precise float second = dy * sx;
  precise float value = first - second;
  return flipped ? -value : value;
}

// A sample on an edge belongs to it when the edge runs upwards, or rightwards on equal y.
bool edge_inside(vec2 p, vec2 q, vec2 s) {
  float value = edge_value(p, q, s);
  if (value > 0.0) return true;
  if (value < 0.0) return false;
  return q.y < p.y || (q.y == p.y && q.x > p.x);
}

uint pixel_x;
uint pixel_y;

// The samples of the pixel inside the triangle (q0, q1, q2), one bit each.
uint triangle_coverage(vec2 q0, vec2 q1, vec2 q2) {
  if (!finite_point(q0) || !finite_point(q1) || !finite_point(q2)) return 0u;
  vec2 low = min(q0, min(q1, q2));
  vec2 high = max(q0, max(q1, q2));
  float fx = float(pixel_x);
  float fy = float(pixel_y);
  if (fx + 1.0 < low.x || fy + 1.0 < low.y || fx > high.x || fy > high.y) return 0u;
  float area = edge_value(q0, q1, q2);
  if (area == 0.0 || isnan(area) || isinf(area)) return 0u;
  if (area < 0.0) {
    vec2 swap = q1;
    q1 = q2;
    q2 = swap;
  }
  uint mask = 0u;
  vec2 centre = vec2(fx + 0.5, fy + 0.5);
  [[unroll]] for (uint i = 0u; i < kMaxSamples; ++i) {
    if (i >= sampleCount) break;
    vec2 s = centre + sample_offset(i);
    if (edge_inside(q0, q1, s) && edge_inside(q1, q2, s) && edge_inside(q2, q0, s)) {
      mask |= 1u << i;
    }
  }
  return mask;
}

int wave_offset(uint scroll_x, uint scroll_y) {
  uint column = ((scroll_x + pixel_x) & 0xFFFFu) >> 1;
  return kWave[(column + (scroll_y & 15u) + 15u) & 15u];
}

// Texels are read as whole words: only the words that lie wholly within `texelBytes` exist, so
// a buffer whose size is not a multiple of 4 is never read past its end.
uint texel_word(uint byte_offset) {
  if ((byte_offset >> 2) >= (texelBytes >> 2)) return 0u;
  return texels[byte_offset >> 2];
}

uint texel_byte(uint byte_offset) {
  return (texel_word(byte_offset) >> ((byte_offset & 3u) * 8u)) & 255u;
}

uint mask_coverage(MsaaTriangle t) {
  int wave = (t.codeFlags & 1u) != 0u ? wave_offset(t.scrollX, t.scrollY) : 0;
  int r = int(pixel_y) - wave;
  uint stride = t.uMask;
  uint rows = t.vMask;
  if (r < 0 || uint(r) >= rows || stride == 0u || (stride & 3u) != 0u) return 0u;
  if (pixel_x / 32u >= stride / 4u || (t.codeFlags >> 8) != sampleCount) return 0u;
  if (t.textureOffset >= texelBytes) return 0u;
  if (rows > (texelBytes - t.textureOffset) / stride / sampleCount) return 0u;
  uint mask = 0u;
  [[unroll]] for (uint i = 0u; i < kMaxSamples; ++i) {
    if (i >= sampleCount) break;
    uint at = t.textureOffset + (i * rows + uint(r)) * stride + (pixel_x / 32u) * 4u;
    if (((texel_word(at) >> (pixel_x & 31u)) & 1u) != 0u) mask |= 1u << i;
  }
  return mask;
}

// The union of a face block's triangles moved by `shift`.
uint block_coverage(uint first, uint records, vec2 shift) {
  uint mask = 0u;
  for (uint r = 0u; r < records; ++r) {
    MsaaTriangle t = triangles[first + r];
    mask |= triangle_coverage(t.a + shift, t.b + shift, t.c + shift);
  }
  return mask;
}

// Vertex v of the face's list: a and b of the first record, then c of each record.
vec2 block_vertex(uint first, uint v) {
  if (v == 0u) return triangles[first].a;
  if (v == 1u) return triangles[first].b;
  return triangles[first + v - 2u].c;
}

int vertex_row(vec2 p) {
  return int(sign(p.y) * floor(abs(p.y) + 0.5));
}

// The row of the last vertex visited, walking from `top` in `step` (1 or vertex count - 1)
// before the first vertex below row y.
int walk_row(uint first, uint vertex_count, uint top, uint step, int y) {
  int last = vertex_row(block_vertex(first, top));
  uint v = top;
  for (uint visited = 1u; visited < vertex_count; ++visited) {
    v = (v + step) % vertex_count;
    int row = vertex_row(block_vertex(first, v));
    if (row > y) return last;
    last = row;
  }
  return last;
}

uint top_vertex(uint first, uint vertex_count) {
  uint top = 0u;
  int best = vertex_row(block_vertex(first, 0u));
  for (uint v = 1u; v < vertex_count; ++v) {
    int row = vertex_row(block_vertex(first, v));
    if (row < best) {
      best = row;
      top = v;
    }
  }
  return top;
}

uint face_coverage(uint first, uint records, uint code) {
  uint inside = block_coverage(first, records, vec2(0.0));
  uint left = block_coverage(first, records, vec2(1.0, 0.0));
  uint right = block_coverage(first, records, vec2(-1.0, 0.0));
  if (code == kMsaaCodeInterior) return left & right;
  uint vertex_count = records + 2u;
  uint top = top_vertex(first, vertex_count);
  int y = int(pixel_y);
  int top_row = vertex_row(block_vertex(first, top));
  if (code == kMsaaCodeRowEnds) {
    int forward = walk_row(first, vertex_count, top, 1u, y);
    int backward = walk_row(first, vertex_count, top, vertex_count - 1u, y);
    if (forward > backward && forward != y && backward != y) return inside & ~(left & right);
    return inside;
  }
  // The left band, one row lower.
  if (y <= top_row) return 0u;
  uint v = top;
  for (uint visited = 1u; visited < vertex_count; ++visited) {
    v = (v + vertex_count - 1u) % vertex_count;
    int row = vertex_row(block_vertex(first, v));
    if (row == y) return 0u;
    if (row > y) break;
  }
  uint mask = 0u;
  vec2 centre = vec2(float(pixel_x) + 0.5, float(pixel_y) + 0.5);
  [[unroll]] for (uint i = 0u; i < kMaxSamples; ++i) {
    if (i >= sampleCount) break;
    vec2 s = centre + sample_offset(i);
    float h = s.y - 1.0;
    bool found = false;
    float crossing = 0.0;
    for (uint e = 0u; e < vertex_count; ++e) {
      vec2 p = block_vertex(first, e);
      vec2 q = block_vertex(first, (e + 1u) % vertex_count);
      if (min(p.y, q.y) <= h && h < max(p.y, q.y)) {
        float x = p.x + (h - p.y) * (q.x - p.x) / (q.y - p.y);
        if (!found || x < crossing) crossing = x;
        found = true;
      }
    }
    if (found && s.x >= crossing && s.x < crossing + 1.0) mask |= 1u << i;
  }
  return mask;
}

// The texel of a textured record at the pixel, or 0 for none.
uint record_texel(MsaaTriangle t, vec2 a, vec2 b, vec2 c, uint covered) {
  vec2 centre = vec2(float(pixel_x) + 0.5, float(pixel_y) + 0.5);
  float area = edge_value(a, b, c);
  vec3 weights = vec3(edge_value(b, c, centre), edge_value(c, a, centre),
                      edge_value(a, b, centre)) / area;
  if (any(lessThan(weights, vec3(0.0)))) {
    vec2 mean = vec2(0.0);
    uint taken = 0u;
    [[unroll]] for (uint i = 0u; i < kMaxSamples; ++i) {
      if (i >= sampleCount) break;
      if ((covered & (1u << i)) == 0u) continue;
      mean += sample_offset(i);
      ++taken;
    }
    vec2 point = centre + mean / float(max(taken, 1u));
    weights = vec3(edge_value(b, c, point), edge_value(c, a, point), edge_value(a, b, point)) /
              area;
  }
  vec2 uv = weights.x * t.uvA + weights.y * t.uvB + weights.z * t.uvC;
  if (!finite_point(uv) || abs(uv.x) > 16777216.0 || abs(uv.y) > 16777216.0) return 0u;
  if (t.textured == 2u && (uv.x < 0.0 || uv.y < 0.0 || floor(uv.x) > float(t.uMask) ||
                           floor(uv.y) > float(t.vMask))) {
    return 0u;
  }
  uint tx = (uint(int(floor(uv.x))) + t.scrollX) & t.uMask;
  uint ty = (uint(int(floor(uv.y))) + t.scrollY) & t.vMask;
  if (t.uMask == 0xFFFFFFFFu || t.textureOffset >= texelBytes) return 0u;
  uint avail = texelBytes - t.textureOffset;
  uint row = t.uMask + 1u;
  if (ty > avail / row) return 0u;
  if (ty * row >= avail || tx >= avail - ty * row) return 0u;
  return texel_byte(t.textureOffset + ty * row + tx);
}

vec4 sample_colour[kMaxSamples];
uint sample_record[kMaxSamples];

// A record far from the pixel cannot cover it: tested on the record's corners alone before the
// whole record is read. Conservative by 4 pixels (the wave, the neighbour tests and the band a
// row lower), so the exact tests still decide.
const float kNearMargin = 4.0;

bool record_near_pixel(uint index) {
  uint code = triangles[index].code;
  if (code == kMsaaCodeMask) return true;
  vec2 a = triangles[index].a;
  vec2 b = triangles[index].b;
  vec2 c = triangles[index].c;
  vec2 low = min(a, min(b, c));
  vec2 high = max(a, max(b, c));
  if (code == kMsaaCodeQuad) {
    vec2 d = triangles[index].uvA;
    low = min(low, d);
    high = max(high, d);
  }
  if (!finite_point(low) || !finite_point(high)) return true;
  vec2 pixel_low = vec2(float(pixel_x), float(pixel_y));
  return all(lessThanEqual(low - vec2(kNearMargin), pixel_low + vec2(1.0))) &&
         all(greaterThanEqual(high + vec2(kNearMargin), pixel_low));
}

// Whether any record of the face block starting at `first` lies near the pixel.
bool face_near_pixel(uint first, uint records) {
  for (uint r = 0u; r < records; ++r) {
    if (record_near_pixel(first + r)) return true;
  }
  return false;
}

// Tests record `index` at this pixel and lets it take the open samples it covers. True when the
// record stands for its whole face (the walk then leaves the face).
bool walk_record(uint index, inout uint open) {
  MsaaTriangle t = triangles[index];
  uint code = t.code;
  vec2 a = t.a;
  vec2 b = t.b;
  vec2 c = t.c;
  uint covered = 0u;
  bool whole_face = false;
  if (code == kMsaaCodeMask) {
    covered = mask_coverage(t);
  } else if (packedFaces != 0u && (code == kMsaaCodeInterior || code == kMsaaCodeRowEnds ||
                                    code == kMsaaCodeLeftBand)) {
    uint first = index & ~127u;
    covered = face_coverage(first, min(triangles[first].records, 128u), code);
    whole_face = true;
  } else {
    if (code == kMsaaCodeWave) {
      vec2 moved = vec2(0.0, float(wave_offset(t.scrollX, t.scrollY)));
      a += moved;
      b += moved;
      c += moved;
    }
    covered = triangle_coverage(a, b, c);
    if (code == kMsaaCodeQuad) covered |= triangle_coverage(a, c, t.uvA);
  }
  uint taking = covered & open;
  if (taking != 0u) {
    vec4 colour;
    uint record;
    bool draws = true;
    if (t.textured == 1u || t.textured == 2u) {
      uint texel = record_texel(t, a, b, c, covered);
      draws = texel != 0u;
      uint index8 = (t.colorBase + texel) & 255u;
      colour = palette_colour(index8);
      record = kHasColour | index8;
    } else {
      colour = palette_colour(t.color0);
      record = kHasColour | (t.color0 & 255u);
      if (t.color1 != kMsaaNoColour) {
        colour = (colour + palette_colour(t.color1)) * 0.5;
        record |= kDithered | ((t.color1 & 255u) << 8);
      }
    }
    if (sceneLayer != 0u) colour.a = 1.0;
    if (draws) {
      [[unroll]] for (uint i = 0u; i < kMaxSamples; ++i) {
        if (i >= sampleCount) break;
        if ((taking & (1u << i)) == 0u) continue;
        sample_colour[i] = colour;
        sample_record[i] = record;
      }
      open &= ~taking;
    }
  }
  return whole_face;
}

void main() {
  pixel_x = gl_GlobalInvocationID.x;
  pixel_y = gl_GlobalInvocationID.y;
  if (pixel_x >= width || pixel_y >= height) return;
  ivec2 pixel = ivec2(pixel_x, pixel_y);
  uint first_sample = (pixel_y * width + pixel_x) * sampleCount;
  bool layer = sceneLayer != 0u;

  if (resolveOnly != 0u) {
    vec4 sum = vec4(0.0);
    [[unroll]] for (uint i = 0u; i < kMaxSamples; ++i) {
      if (i >= sampleCount) break;
      uvec2 held = inPlace != 0u ? samples[first_sample + i] : previous[first_sample + i];
      sum += decode_record(held.x);
    }
    imageStore(target, pixel, sum / float(sampleCount));
    return;
  }

  if (inPlace == 0u) {
    [[unroll]] for (uint i = 0u; i < kMaxSamples; ++i) {
      if (i >= sampleCount) break;
      if (layer) {
        uint record = hasPrevious != 0u ? previous[first_sample + i].x : 0u;
        sample_record[i] = record;
        sample_colour[i] = decode_record(record);
      } else if (hasPrevious != 0u) {
        sample_record[i] = 0u;
        sample_colour[i] = decode_half(previous[first_sample + i]);
      } else {
        sample_record[i] = 0u;
        ivec2 size = textureSize(background, 0);
        sample_colour[i] = pixel_x < uint(size.x) && pixel_y < uint(size.y)
                               ? texelFetch(background, pixel, 0)
                               : vec4(0.0);
      }
    }
  }

  uint all_samples = (1u << sampleCount) - 1u;
  uint open = all_samples;
  uint position = count;
  if (layer) {
    bool fallback = count == 0u;
    for (uint face = 0u; face < faceCount && !fallback; ++face) {
      if (layer_kinds[face] == 2u) fallback = true;
    }
    if (fallback) {
      position = 0u;
      uint word = layer_pixels[pixel_y * width + pixel_x];
      if ((word & (1u << 26)) != 0u) {
        uint record = kHasColour | (word & 255u);
        if ((word & (1u << 31)) != 0u) record |= kDithered | (((word >> 8) & 255u) << 8);
        [[unroll]] for (uint i = 0u; i < kMaxSamples; ++i) {
          if (i >= sampleCount) break;
          sample_record[i] = record;
          sample_colour[i] = decode_record(record);
        }
        open = 0u;
      }
    }
  }

  while (position > 0u && open != 0u) {
    if (packedFaces != 0u && (position & 127u) == 0u) {
      uint block = position - 128u;
      uint records = min(triangles[block].records, 128u);
      if (records == 0u) {
        position = block;
        continue;
      }
      position = block + records;
    }
    uint index = position - 1u;
    uint code = triangles[index].code;
    bool face_record = packedFaces != 0u && (code == kMsaaCodeInterior ||
                                             code == kMsaaCodeRowEnds || code == kMsaaCodeLeftBand);
    uint first = index & ~127u;
    bool near = face_record ? face_near_pixel(first, index + 1u - first) : record_near_pixel(index);
    bool whole_face = near ? walk_record(index, open) : face_record;
    position = whole_face ? first : index;
  }

  if (inPlace != 0u) {
    if (open == all_samples) return;
    [[unroll]] for (uint i = 0u; i < kMaxSamples; ++i) {
      if (i >= sampleCount) break;
      if ((open & (1u << i)) == 0u) continue;
      sample_record[i] = samples[first_sample + i].x;
      sample_colour[i] = decode_record(sample_record[i]);
    }
  }

  vec4 sum = vec4(0.0);
  [[unroll]] for (uint i = 0u; i < kMaxSamples; ++i) {
    if (i < sampleCount) sum += sample_colour[i];
  }
  imageStore(target, pixel, sum / float(sampleCount));
  if (retainSamples != 0u) {
    [[unroll]] for (uint i = 0u; i < kMaxSamples; ++i) {
      if (i >= sampleCount) break;
      samples[first_sample + i] =
          layer ? uvec2(sample_record[i], 0u)
                : uvec2(packHalf2x16(sample_colour[i].rg), packHalf2x16(sample_colour[i].ba));
    }
  }
}
