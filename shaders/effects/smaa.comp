// SMAA 1x on the GPU: colour edge detection (stage 0), blending-weight calculation with the area
// and search tables (stage 1) and neighbourhood blending (stage 2), one stage per dispatch of the
// same pipeline, written from the technique's published description. Pixels whose layer tag is
// 1 (HUD), 2 (background layer 2) or 4 (textured polygon) are protected: they make no edges and
// keep their colour, and no pixel finds an edge towards one on its left or top.
//
// CPU reference: tests/render/gpu/effects/smaa_reference.cpp:smaa_reference (the software road
// has no SMAA).
#version 450

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 0) uniform sampler2D colorTex;
layout(set = 0, binding = 1) uniform sampler2D edgesTex;
layout(set = 0, binding = 2) uniform sampler2D blendTex;
layout(set = 0, binding = 3) uniform sampler2D areaTex;
layout(set = 0, binding = 4) uniform sampler2D searchTex;
// Packed pixel words (tag in bits 8-15) or a plane of tag bytes, four to a word.
layout(std430, set = 0, binding = 5) readonly buffer PackedPixels {
  uint packedPixels[];
};
layout(set = 1, binding = 0, rgba8) uniform writeonly image2D target;

layout(std140, set = 2, binding = 0) uniform Settings {
  uint width;
  uint height;
  uint stage;
  uint quality;
  uint packedTags;
  uint pad0;
  uint pad1;
  uint pad2;
};

// The area table: 16 orthogonal distances per crossing code (square roots of the distance),
// 20 diagonal ones, seven sub-tables of 80 rows.
const float kAreaMaxDistance = 16.0;
const float kAreaMaxDistanceDiag = 20.0;
const vec2 kAreaPixelSize = 1.0 / vec2(160.0, 560.0);
const float kAreaSubTexSize = 1.0 / 7.0;
// The search table covers 66 x 33 fetch values of which 64 x 16 are stored.
const vec2 kSearchSize = vec2(66.0, 33.0);
const vec2 kSearchPackedSize = vec2(64.0, 16.0);
const float kLocalContrastFactor = 2.0;

vec4 metrics() {
  return vec4(1.0 / float(width), 1.0 / float(height), float(width), float(height));
}

// ---- Tags.

uint tag_at(ivec2 p) {
  const uint i = uint(p.y) * width + uint(p.x);
  if (packedTags != 0u) return (packedPixels[i] >> 8u) & 0xFFu;
  return (packedPixels[i >> 2u] >> (8u * (i & 3u))) & 0xFFu;
}

bool protected_pixel(ivec2 p) {
  const uint tag = tag_at(p);
  return tag == 1u || tag == 2u || tag == 4u;
}

// ---- Stage 0: colour edge detection.

vec3 colour_at(ivec2 p) {
  return texelFetch(colorTex, clamp(p, ivec2(0), ivec2(width - 1u, height - 1u)), 0).rgb;
}

float largest_difference(vec3 a, vec3 b) {
  const vec3 t = abs(a - b);
  return max(max(t.r, t.g), t.b);
}

vec2 detect_edges(ivec2 p) {
  const float threshold = quality == 1u ? 0.15 : 0.1;
  const vec3 c = colour_at(p);
  const vec3 c_left = colour_at(p + ivec2(-1, 0));
  const vec3 c_top = colour_at(p + ivec2(0, -1));
  vec4 delta;
  delta.x = largest_difference(c, c_left);
  delta.y = largest_difference(c, c_top);
  vec2 edges = step(vec2(threshold), delta.xy);
  if (dot(edges, vec2(1.0)) == 0.0) return vec2(0.0);

  delta.z = largest_difference(c, colour_at(p + ivec2(1, 0)));
  delta.w = largest_difference(c, colour_at(p + ivec2(0, 1)));
  vec2 max_delta = max(delta.xy, delta.zw);
  delta.z = largest_difference(c_left, colour_at(p + ivec2(-2, 0)));
  delta.w = largest_difference(c_top, colour_at(p + ivec2(0, -2)));
  max_delta = max(max_delta.xy, delta.zw);
  const float final_delta = max(max_delta.x, max_delta.y);
  // Local contrast adaptation: a much stronger edge nearby hides this one.
  edges *= step(vec2(final_delta), kLocalContrastFactor * delta.xy);
  return edges;
}

// ---- Stage 1: blending weights.

uint search_steps() {
  return quality == 1u ? 4u : (quality == 2u ? 8u : 16u);
}

bool diagonal_search() {
  return quality == 3u;
}

const float kDiagSteps = 8.0;
const float kCornerRounding = 0.25;

// Unpacks edges fetched a quarter pixel right of a centre: the red (left-edge) channel of the
// right pixel shows as 0.25 alone and as 1.0 with the own one, which this maps to 1.
vec2 decode_diag_fetch(vec2 e) {
  e.r = e.r * abs(5.0 * e.r - 5.0 * 0.75);
  return roundEven(e);
}

vec4 decode_diag_fetch(vec4 e) {
  e.rb = e.rb * abs(5.0 * e.rb - 5.0 * 0.75);
  return roundEven(e);
}

// Diagonal search along `dir` while both edges go on; (steps taken, whether it ended on a pixel
// with both edges).
vec2 search_diag1(vec2 texcoord, vec2 dir, out vec2 e) {
  vec4 coord = vec4(texcoord, -1.0, 1.0);
  const vec3 t = vec3(metrics().xy, 1.0);
  e = vec2(0.0);
  while (coord.z < kDiagSteps - 1.0 && coord.w > 0.9) {
    coord.xyz = t * vec3(dir, 1.0) + coord.xyz;
    e = textureLod(edgesTex, coord.xy, 0.0).rg;
    coord.w = dot(e, vec2(0.5));
  }
  return coord.zw;
}

// The same along the other diagonal, reading both edges with one fetch a quarter pixel right.
vec2 search_diag2(vec2 texcoord, vec2 dir, out vec2 e) {
  vec4 coord = vec4(texcoord, -1.0, 1.0);
  coord.x += 0.25 * metrics().x;
  const vec3 t = vec3(metrics().xy, 1.0);
  e = vec2(0.0);
  while (coord.z < kDiagSteps - 1.0 && coord.w > 0.9) {
    coord.xyz = t * vec3(dir, 1.0) + coord.xyz;
    e = decode_diag_fetch(textureLod(edgesTex, coord.xy, 0.0).rg);
    coord.w = dot(e, vec2(0.5));
  }
  return coord.zw;
}

vec2 area_diag(vec2 dist, vec2 e) {
  vec2 texcoord = vec2(kAreaMaxDistanceDiag) * e + dist;
  texcoord = kAreaPixelSize * texcoord + 0.5 * kAreaPixelSize;
  texcoord.x += 0.5;  // the diagonal half
  return textureLod(areaTex, texcoord, 0.0).rg;
}

vec2 diagonal_weights(vec2 texcoord, vec2 e) {
  const vec4 rt = metrics();
  vec2 weights = vec2(0.0);
  vec4 d;
  vec2 end;
  if (e.r > 0.0) {
    d.xz = search_diag1(texcoord, vec2(-1.0, 1.0), end);
    d.x += float(end.y > 0.9);
  } else {
    d.xz = vec2(0.0);
  }
  d.yw = search_diag1(texcoord, vec2(1.0, -1.0), end);

  if (d.x + d.y > 2.0) {  // a line of at least four pixels
    const vec4 coords = vec4(-d.x + 0.25, d.x, d.y, -d.y - 0.25) * rt.xyxy + texcoord.xyxy;
    vec4 c;
    c.xy = textureLodOffset(edgesTex, coords.xy, 0.0, ivec2(-1, 0)).rg;
    c.zw = textureLodOffset(edgesTex, coords.zw, 0.0, ivec2(1, 0)).rg;
    c.yxwz = decode_diag_fetch(c.xyzw);
    vec2 cc = vec2(2.0) * c.xz + c.yw;
    // Where the search ran out before the line ended, its crossing edges are unknown.
    cc = mix(cc, vec2(0.0), step(vec2(0.9), d.zw));
    weights += area_diag(d.xy, cc);
  }

  d.xz = search_diag2(texcoord, vec2(-1.0, -1.0), end);
  if (textureLodOffset(edgesTex, texcoord, 0.0, ivec2(1, 0)).r > 0.0) {
    d.yw = search_diag2(texcoord, vec2(1.0, 1.0), end);
    d.y += float(end.y > 0.9);
  } else {
    d.yw = vec2(0.0);
  }

  if (d.x + d.y > 2.0) {
    const vec4 coords = vec4(-d.x, -d.x, d.y, d.y) * rt.xyxy + texcoord.xyxy;
    vec4 c;
    c.x = textureLodOffset(edgesTex, coords.xy, 0.0, ivec2(-1, 0)).g;
    c.y = textureLodOffset(edgesTex, coords.xy, 0.0, ivec2(0, -1)).r;
    c.zw = textureLodOffset(edgesTex, coords.zw, 0.0, ivec2(1, 0)).gr;
    vec2 cc = vec2(2.0) * c.xz + c.yw;
    cc = mix(cc, vec2(0.0), step(vec2(0.9), d.zw));
    weights += area_diag(d.xy, cc).gr;
  }
  return weights;
}

// The search table's correction for the last fetch of a search (offset 0 left, 0.5 right).
float search_length(vec2 e, float offset) {
  vec2 scale = kSearchSize * vec2(0.5, -1.0);
  vec2 bias = kSearchSize * vec2(offset, 1.0);
  scale += vec2(-1.0, 1.0);
  bias += vec2(0.5, -0.5);
  scale *= 1.0 / kSearchPackedSize;
  bias *= 1.0 / kSearchPackedSize;
  return textureLod(searchTex, scale * e + bias, 0.0).r;
}

// The searches fetch between pixels, two at a time, and stop at the line's end or at a crossing
// edge; each returns the end's texture coordinate.
float search_x_left(vec2 texcoord, float end) {
  const vec4 rt = metrics();
  vec2 e = vec2(0.0, 1.0);
  while (texcoord.x > end && e.g > 0.8281 && e.r == 0.0) {
    e = textureLod(edgesTex, texcoord, 0.0).rg;
    texcoord = -vec2(2.0, 0.0) * rt.xy + texcoord;
  }
  const float offset = -(255.0 / 127.0) * search_length(e, 0.0) + 3.25;
  return rt.x * offset + texcoord.x;
}

float search_x_right(vec2 texcoord, float end) {
  const vec4 rt = metrics();
  vec2 e = vec2(0.0, 1.0);
  while (texcoord.x < end && e.g > 0.8281 && e.r == 0.0) {
    e = textureLod(edgesTex, texcoord, 0.0).rg;
    texcoord = vec2(2.0, 0.0) * rt.xy + texcoord;
  }
  const float offset = -(255.0 / 127.0) * search_length(e, 0.5) + 3.25;
  return -rt.x * offset + texcoord.x;
}

float search_y_up(vec2 texcoord, float end) {
  const vec4 rt = metrics();
  vec2 e = vec2(1.0, 0.0);
  while (texcoord.y > end && e.r > 0.8281 && e.g == 0.0) {
    e = textureLod(edgesTex, texcoord, 0.0).rg;
    texcoord = -vec2(0.0, 2.0) * rt.xy + texcoord;
  }
  const float offset = -(255.0 / 127.0) * search_length(e.gr, 0.0) + 3.25;
  return rt.y * offset + texcoord.y;
}

float search_y_down(vec2 texcoord, float end) {
  const vec4 rt = metrics();
  vec2 e = vec2(1.0, 0.0);
  while (texcoord.y < end && e.r > 0.8281 && e.g == 0.0) {
    e = textureLod(edgesTex, texcoord, 0.0).rg;
    texcoord = vec2(0.0, 2.0) * rt.xy + texcoord;
  }
  const float offset = -(255.0 / 127.0) * search_length(e.gr, 0.5) + 3.25;
  return -rt.y * offset + texcoord.y;
}

// The areas of an orthogonal line from its distances (square roots) and crossing edges.
vec2 area_ortho(vec2 dist, float e1, float e2) {
  vec2 texcoord = vec2(kAreaMaxDistance) * roundEven(4.0 * vec2(e1, e2)) + dist;
  texcoord = kAreaPixelSize * texcoord + 0.5 * kAreaPixelSize;
  return textureLod(areaTex, texcoord, 0.0).rg;
}

// Corner rounding: weights fall where a crossing edge makes a sharp corner that is kept.
void horizontal_corners(inout vec2 weights, vec4 texcoord, vec2 d) {
  const vec2 left_right = step(d.xy, d.yx);
  vec2 rounding = (1.0 - kCornerRounding) * left_right;
  rounding /= left_right.x + left_right.y;
  vec2 factor = vec2(1.0);
  factor.x -= rounding.x * textureLodOffset(edgesTex, texcoord.xy, 0.0, ivec2(0, 1)).r;
  factor.x -= rounding.y * textureLodOffset(edgesTex, texcoord.zw, 0.0, ivec2(1, 1)).r;
  factor.y -= rounding.x * textureLodOffset(edgesTex, texcoord.xy, 0.0, ivec2(0, -2)).r;
  factor.y -= rounding.y * textureLodOffset(edgesTex, texcoord.zw, 0.0, ivec2(1, -2)).r;
  weights *= clamp(factor, 0.0, 1.0);
}

void vertical_corners(inout vec2 weights, vec4 texcoord, vec2 d) {
  const vec2 left_right = step(d.xy, d.yx);
  vec2 rounding = (1.0 - kCornerRounding) * left_right;
  rounding /= left_right.x + left_right.y;
  vec2 factor = vec2(1.0);
  factor.x -= rounding.x * textureLodOffset(edgesTex, texcoord.xy, 0.0, ivec2(1, 0)).g;
  factor.x -= rounding.y * textureLodOffset(edgesTex, texcoord.zw, 0.0, ivec2(1, 1)).g;
  factor.y -= rounding.x * textureLodOffset(edgesTex, texcoord.xy, 0.0, ivec2(-2, 0)).g;
  factor.y -= rounding.y * textureLodOffset(edgesTex, texcoord.zw, 0.0, ivec2(-2, 1)).g;
  weights *= clamp(factor, 0.0, 1.0);
}

vec4 blending_weights(ivec2 p) {
  const vec4 rt = metrics();
  const vec2 pixcoord = vec2(p) + 0.5;
  const vec2 texcoord = pixcoord * rt.xy;
  // Where the searches fetch (between pixels, see search_x_left) and where they give up.
  const vec4 offset0 = rt.xyxy * vec4(-0.25, -0.125, 1.25, -0.125) + texcoord.xyxy;
  const vec4 offset1 = rt.xyxy * vec4(-0.125, -0.25, -0.125, 1.25) + texcoord.xyxy;
  const vec4 offset2 = rt.xxyy * (vec4(-2.0, 2.0, -2.0, 2.0) * float(search_steps())) +
                       vec4(offset0.xz, offset1.yw);

  vec4 weights = vec4(0.0);
  vec2 e = textureLod(edgesTex, texcoord, 0.0).rg;

  if (e.g > 0.0) {  // an edge on top
    bool orthogonal = true;
    if (diagonal_search()) {
      // Diagonals have both edges, so looking from the top edge finds them all; they win.
      weights.rg = diagonal_weights(texcoord, e);
      orthogonal = weights.r == -weights.g;  // nothing found
      if (!orthogonal) e.r = 0.0;
    }
    if (orthogonal) {
      vec2 d;
      vec3 coords;
      coords.x = search_x_left(offset0.xy, offset2.x);
      coords.y = offset1.y;  // a quarter pixel up, to tell the crossing edges apart
      d.x = coords.x;
      const float e1 = textureLod(edgesTex, coords.xy, 0.0).r;
      coords.z = search_x_right(offset0.zw, offset2.y);
      d.y = coords.z;
      d = abs(roundEven(rt.zz * d + -pixcoord.xx));
      const vec2 sqrt_d = sqrt(d);
      const float e2 = textureLodOffset(edgesTex, coords.zy, 0.0, ivec2(1, 0)).r;
      weights.rg = area_ortho(sqrt_d, e1, e2);
      coords.y = texcoord.y;
      if (quality == 3u) horizontal_corners(weights.rg, coords.xyzy, d);
    }
  }

  if (e.r > 0.0) {  // an edge on the left
    vec2 d;
    vec3 coords;
    coords.y = search_y_up(offset1.xy, offset2.z);
    coords.x = offset0.x;
    d.x = coords.y;
    const float e1 = textureLod(edgesTex, coords.xy, 0.0).g;
    coords.z = search_y_down(offset1.zw, offset2.w);
    d.y = coords.z;
    d = abs(roundEven(rt.ww * d + -pixcoord.yy));
    const vec2 sqrt_d = sqrt(d);
    const float e2 = textureLodOffset(edgesTex, coords.xz, 0.0, ivec2(0, 1)).g;
    weights.ba = area_ortho(sqrt_d, e1, e2);
    coords.x = texcoord.x;
    if (quality == 3u) vertical_corners(weights.ba, coords.xyxz, d);
  }
  return weights;
}

// ---- Stage 2: neighbourhood blending.

vec4 blend_neighbourhood(ivec2 p) {
  const vec4 rt = metrics();
  const vec2 texcoord = (vec2(p) + 0.5) * rt.xy;
  const vec4 offset = rt.xyxy * vec4(1.0, 0.0, 0.0, 1.0) + texcoord.xyxy;
  vec4 a;
  a.x = textureLod(blendTex, offset.xy, 0.0).a;  // right
  a.y = textureLod(blendTex, offset.zw, 0.0).g;  // below
  a.wz = textureLod(blendTex, texcoord, 0.0).xz;  // own top and left
  if (dot(a, vec4(1.0)) < 1e-5) return textureLod(colorTex, texcoord, 0.0);

  const bool h = max(a.x, a.z) > max(a.y, a.w);  // horizontal blending wins
  vec4 blending_offset = h ? vec4(a.x, 0.0, a.z, 0.0) : vec4(0.0, a.y, 0.0, a.w);
  vec2 blending_weight = h ? a.xz : a.yw;
  blending_weight /= dot(blending_weight, vec2(1.0));
  const vec4 blending_coord = blending_offset * vec4(rt.xy, -rt.xy) + texcoord.xyxy;
  // Bilinear filtering mixes the pixel with the chosen neighbour.
  vec4 colour = blending_weight.x * textureLod(colorTex, blending_coord.xy, 0.0);
  colour += blending_weight.y * textureLod(colorTex, blending_coord.zw, 0.0);
  return colour;
}

void main() {
  const ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  if (uint(p.x) >= width || uint(p.y) >= height) return;
  if (stage == 0u) {
    vec2 edges = vec2(0.0);
    if (!protected_pixel(p)) {
      edges = detect_edges(p);
      if (p.x == 0 || protected_pixel(p + ivec2(-1, 0))) edges.x = 0.0;
      if (p.y == 0 || protected_pixel(p + ivec2(0, -1))) edges.y = 0.0;
    }
    imageStore(target, p, vec4(edges, 0.0, 0.0));
  } else if (stage == 1u) {
    imageStore(target, p, blending_weights(p));
  } else {
    const vec4 input_colour = texelFetch(colorTex, p, 0);
    if (protected_pixel(p)) {
      imageStore(target, p, input_colour);
    } else {
      imageStore(target, p, vec4(blend_neighbourhood(p).rgb, input_colour.a));
    }
  }
}
