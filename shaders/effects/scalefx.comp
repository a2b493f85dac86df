// ScaleFX on the GPU: the four analysis passes at source resolution (SCALEFX_PASS 0-3), the
// output pass that copies one source pixel into each of the nine sub-pixels (4), and the copy of
// a texture into an image buffer (5). Images are buffers of one vec4 (r, g, b, a) per pixel,
// row-major.
//
// CPU reference: render/filters/scalefx.cpp:scale_scalefx, whose formulas
// (render/filters/scalefx_formulas.h) every pass evaluates one for one: the same constants
// (generated from that header), the same operations in the same order, each result `precise`
// so that no two operations are fused and both roads choose the same sub-pixel codes.
#version 450
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_samplerless_texture_functions : require

#include "scalefx_tables.glsl"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

#if SCALEFX_PASS < 5
// Pass 0 reads the source in all three; pass 1 the metric; passes 2 and 3 their previous pass
// and the metric; pass 4 the codes and the source.
layout(std430, set = 0, binding = 0) readonly buffer SourceData {
  vec4 sourceData[];
};
layout(std430, set = 0, binding = 1) readonly buffer MetricData {
  vec4 metricData[];
};
layout(std430, set = 0, binding = 2) readonly buffer OriginalData {
  vec4 originalData[];
};
#else
layout(set = 0, binding = 0) uniform texture2D sourceImage;
#endif

layout(std430, set = 1, binding = 0) writeonly buffer OutputData {
  vec4 outputData[];
};

layout(std140, set = 2, binding = 0) uniform Settings {
  uint width;
  uint height;
  uvec2 padding;
};

// The index of neighbour n of p, clamped to the image.
uint at(uvec2 p, int n) {
  const ivec2 q = clamp(ivec2(p) + kNeighbourOffset[n], ivec2(0), ivec2(width - 1u, height - 1u));
  return uint(q.y) * width + uint(q.x);
}

// ---- Pass 0: colour metric (alpha ignored).
float colour_metric(vec4 p, vec4 q) {
  precise float r = (p.r + q.r) / 2.0;
  precise float dr = p.r - q.r;
  precise float dg = p.g - q.g;
  precise float db = p.b - q.b;
  precise float m = sqrt((2.0 + r) * dr * dr + 4.0 * dg * dg + (3.0 - r) * db * db) / 3.0;
  return m;
}

// ---- Pass 1: vertex strength.
float strength(float d, float a1, float a2, float b1, float b2) {
  precise float left = min(a1, b1) + a1;
  precise float right = min(a2, b2) + a2;
  precise float s = left > right ? a1 - a2 : a2 - a1;
  precise float v = max(kColourThreshold - d, 0.0) * (1.0 / kColourThreshold) *
                    clamp((1.0 - d) + s, 0.0, 1.0) * a1 * a2;
  return v;
}

// ---- Pass 2: junction resolution.
float flag(bool b) {
  return b ? 1.0 : 0.0;
}

vec4 dominance(vec4 mid, vec4 before, vec4 after) {
  precise vec4 d = 2.0 * mid - (before + after);
  return d;
}

float majority_of(float here, float next, float opposite, float previous) {
  precise float sum = here + opposite;
  precise float across = next + previous;
  precise float m =
      min(flag(here > 0.0) * (flag(next <= 0.0) * flag(previous <= 0.0) + flag(sum > across)),
          1.0);
  return m;
}

vec4 majority(vec4 d) {
  return vec4(majority_of(d.x, d.y, d.z, d.w), majority_of(d.y, d.z, d.w, d.x),
              majority_of(d.z, d.w, d.x, d.y), majority_of(d.w, d.x, d.y, d.z));
}

float clear_edge(float c1, float c2, float a1, float a2, float b1, float b2) {
  return flag(c1 >= max(min(a1, a2), min(b1, b2)) && c2 >= max(min(a1, b2), min(b1, a2)));
}

float resolve(float j_main, float j_side1, float j_side2, float j_own, float e, float sum1,
              float sum2) {
  precise float r = min(j_main + (1.0 - j_side1) * (1.0 - j_side2) * flag(e > 0.0) *
                                     (j_own + flag(sum1 > sum2)),
                        1.0);
  return r;
}

float line_end(float r, float j, float p, float q) {
  precise float v = min(r * (j + (1.0 - p * q)), 1.0);
  return v;
}

float encode_corner(float resolved, float h, float h_side, float v, float v_side, float c) {
  precise float horizontal_sum = h + h_side;
  precise float vertical_sum = v + v_side;
  const float orientation = flag(horizontal_sum > vertical_sum);
  const float horizontal = flag(h < v) * c;
  const float vertical = flag(h > v) * c;
  precise float code = (resolved + 2.0 * horizontal + 4.0 * vertical + 8.0 * orientation) / 15.0;
  return code;
}

vec4 junction_pass(vec4 A, vec4 B, vec4 C, vec4 D, vec4 E, vec4 F, vec4 G, vec4 H, vec4 I,
                   vec4 MA, vec4 MB, vec4 MD, vec4 ME, vec4 MF, vec4 MG, vec4 MH, vec4 MI) {
  const vec4 jx = majority(dominance(vec4(A.z, B.w, E.x, D.y), vec4(A.y, B.z, E.w, D.x),
                                     vec4(A.w, B.x, E.y, D.z)));
  const vec4 jy = majority(dominance(vec4(B.z, C.w, F.x, E.y), vec4(B.y, C.z, F.w, E.x),
                                     vec4(B.w, C.x, F.y, E.z)));
  const vec4 jz = majority(dominance(vec4(E.z, F.w, I.x, H.y), vec4(E.y, F.z, I.w, H.x),
                                     vec4(E.w, F.x, I.y, H.z)));
  const vec4 jw = majority(dominance(vec4(D.z, E.w, H.x, G.y), vec4(D.y, E.z, H.w, G.x),
                                     vec4(D.w, E.x, H.y, G.z)));

  precise float s1x = A.z + E.x, s2x = B.w + D.y;
  precise float s1y = C.w + E.y, s2y = B.z + F.x;
  precise float s1z = E.z + I.x, s2z = F.w + H.y;
  precise float s1w = E.w + G.y, s2w = D.z + H.x;
  const vec4 r = vec4(resolve(jx.z, jx.y, jx.w, jx.x, E.x, s1x, s2x),
                      resolve(jy.w, jy.z, jy.x, jy.y, E.y, s1y, s2y),
                      resolve(jz.x, jz.w, jz.y, jz.z, E.z, s1z, s2z),
                      resolve(jw.y, jw.x, jw.z, jw.w, E.w, s1w, s2w));

  // Single pixels and line ends.
  const vec4 res = vec4(line_end(r.x, jx.z, r.w, r.y), line_end(r.y, jy.w, r.x, r.z),
                        line_end(r.z, jz.x, r.y, r.w), line_end(r.w, jw.y, r.z, r.x));

  const vec4 clr = vec4(clear_edge(MD.z, ME.x, MD.w, ME.y, MA.w, MD.y),
                        clear_edge(MF.x, ME.z, ME.w, ME.y, MB.w, MF.y),
                        clear_edge(MH.z, MI.x, ME.w, MH.y, MH.w, MI.y),
                        clear_edge(MH.x, MG.z, MD.w, MH.y, MG.w, MG.y));
  const vec4 h = vec4(min(MD.w, MA.w), min(ME.w, MB.w), min(ME.w, MH.w), min(MD.w, MG.w));
  const vec4 v = vec4(min(ME.y, MD.y), min(ME.y, MF.y), min(MH.y, MI.y), min(MH.y, MG.y));
  const vec4 h_side = vec4(MD.w, ME.w, ME.w, MD.w);
  const vec4 v_side = vec4(ME.y, ME.y, MH.y, MH.y);
  return vec4(encode_corner(res.x, h.x, h_side.x, v.x, v_side.x, clr.x),
              encode_corner(res.y, h.y, h_side.y, v.y, v_side.y, clr.y),
              encode_corner(res.z, h.z, h_side.z, v.z, v_side.z, clr.z),
              encode_corner(res.w, h.w, h_side.w, v.w, v_side.w, clr.w));
}

// ---- Pass 3: edge levels and sub-pixel codes.

// The flags of a pass-2 value k / 15: bits 0 to 3 of k, per channel.
struct Flags {
  bvec4 vertex;
  bvec4 horizontal;
  bvec4 vertical;
  bvec4 orientation;
};

Flags flags_of(vec4 value) {
  const ivec4 k = ivec4(floor(value * 15.0 + 0.5));
  Flags f;
  f.vertex = notEqual(k & 1, ivec4(0));
  f.horizontal = notEqual(k & 2, ivec4(0));
  f.vertical = notEqual(k & 4, ivec4(0));
  f.orientation = notEqual(k & 8, ivec4(0));
  return f;
}

// Vertex codes: the first rule that holds wins.
int vertex_code(bool first_rule, int first_code, bool second_rule, int second_code, bvec2 l3,
                bvec2 l4, bvec2 l6, int fallback[6]) {
  if (first_rule) return first_code;
  if (second_rule) return second_code;
  if (l3.x) return fallback[0];
  if (l3.y) return fallback[1];
  if (l4.x) return fallback[2];
  if (l4.y) return fallback[3];
  if (l6.x) return fallback[4];
  if (l6.y) return fallback[5];
  return 0;
}

int middle_code(bool first_rule, int first_code, bvec2 l2, bvec2 l5, int fallback[4], bool corner,
                int corner_code) {
  if (first_rule) return first_code;
  if (l2.x) return fallback[0];
  if (l2.y) return fallback[1];
  if (l5.x) return fallback[2];
  if (l5.y) return fallback[3];
  return corner ? corner_code : 0;
}

float pack_codes(int crn, int mid) {
  return float(crn + 9 * mid) / 80.0;
}

vec4 level_pass(Flags E, Flags D, Flags D0, Flags D1, Flags F, Flags F0, Flags F1, Flags B,
                Flags B0, Flags B1, Flags H, Flags H0, Flags H1) {
  // Level 1 (vertices).
  const bool L1x = E.vertex.x, L1y = E.vertex.y, L1z = E.vertex.z, L1w = E.vertex.w;
  // Level 2 (middles).
  const bvec2 L2x = bvec2(E.vertex.x && E.horizontal.y && D.vertex.z,
                    E.vertex.y && E.horizontal.x && F.vertex.w);
  const bvec2 L2y = bvec2(E.vertex.y && E.vertical.z && B.vertex.w,
                    E.vertex.z && E.vertical.y && H.vertex.x);
  const bvec2 L2z = bvec2(E.vertex.w && E.horizontal.z && D.vertex.y,
                    E.vertex.z && E.horizontal.w && F.vertex.x);
  const bvec2 L2w = bvec2(E.vertex.x && E.vertical.w && B.vertex.z,
                    E.vertex.w && E.vertical.x && H.vertex.y);
  // Level 3 (vertices).
  const bvec2 L3x = bvec2(L2x.y && D.horizontal.y && D.horizontal.x && F.horizontal.z,
                    L2w.y && B.vertical.w && B.vertical.x && H.vertical.z);
  const bvec2 L3y = bvec2(L2x.x && F.horizontal.x && F.horizontal.y && D.horizontal.w,
                    L2y.y && B.vertical.z && B.vertical.y && H.vertical.w);
  const bvec2 L3z = bvec2(L2z.x && F.horizontal.w && F.horizontal.z && D.horizontal.x,
                    L2y.x && H.vertical.y && H.vertical.z && B.vertical.x);
  const bvec2 L3w = bvec2(L2z.y && D.horizontal.z && D.horizontal.w && F.horizontal.y,
                    L2w.x && H.vertical.x && H.vertical.w && B.vertical.y);
  // Level 4 (vertices).
  const bvec2 L4x = bvec2(D.vertex.x && D.horizontal.y && E.horizontal.x && E.horizontal.y &&
                        F.horizontal.x && F.horizontal.y && D0.vertex.z && D0.horizontal.w,
                    B.vertex.x && B.vertical.w && E.vertical.x && E.vertical.w && H.vertical.x &&
                        H.vertical.w && B0.vertex.z && B0.vertical.y);
  const bvec2 L4y = bvec2(F.vertex.y && F.horizontal.x && E.horizontal.y && E.horizontal.x &&
                        D.horizontal.y && D.horizontal.x && F0.vertex.w && F0.horizontal.z,
                    B.vertex.y && B.vertical.z && E.vertical.y && E.vertical.z && H.vertical.y &&
                        H.vertical.z && B0.vertex.w && B0.vertical.x);
  const bvec2 L4z = bvec2(F.vertex.z && F.horizontal.w && E.horizontal.z && E.horizontal.w &&
                        D.horizontal.z && D.horizontal.w && F0.vertex.x && F0.horizontal.y,
                    H.vertex.z && H.vertical.y && E.vertical.z && E.vertical.y && B.vertical.z &&
                        B.vertical.y && H0.vertex.x && H0.vertical.w);
  const bvec2 L4w = bvec2(D.vertex.w && D.horizontal.z && E.horizontal.w && E.horizontal.z &&
                        F.horizontal.w && F.horizontal.z && D0.vertex.y && D0.horizontal.x,
                    H.vertex.w && H.vertical.x && E.vertical.w && E.vertical.x && B.vertical.w &&
                        B.vertical.x && H0.vertex.y && H0.vertical.z);
  // Level 5 (middles).
  const bvec2 L5x = bvec2(
      L4x.x && F0.horizontal.x && F0.horizontal.y && D1.horizontal.z && D1.horizontal.w,
      L4y.x && D0.horizontal.y && D0.horizontal.x && F1.horizontal.w && F1.horizontal.z);
  const bvec2 L5y = bvec2(L4y.y && H0.vertical.y && H0.vertical.z && B1.vertical.w && B1.vertical.x,
                    L4z.y && B0.vertical.z && B0.vertical.y && H1.vertical.x && H1.vertical.w);
  const bvec2 L5z = bvec2(
      L4w.x && F0.horizontal.w && F0.horizontal.z && D1.horizontal.y && D1.horizontal.x,
      L4z.x && D0.horizontal.z && D0.horizontal.w && F1.horizontal.x && F1.horizontal.y);
  const bvec2 L5w = bvec2(L4x.y && H0.vertical.x && H0.vertical.w && B1.vertical.z && B1.vertical.y,
                    L4w.y && B0.vertical.w && B0.vertical.x && H1.vertical.y && H1.vertical.z);
  // Level 6 (vertices).
  const bvec2 L6x = bvec2(L5x.y && D1.horizontal.y && D1.horizontal.x,
                    L5w.y && B1.vertical.w && B1.vertical.x);
  const bvec2 L6y = bvec2(L5x.x && F1.horizontal.x && F1.horizontal.y,
                    L5y.y && B1.vertical.z && B1.vertical.y);
  const bvec2 L6z = bvec2(L5z.x && F1.horizontal.w && F1.horizontal.z,
                    L5y.x && H1.vertical.y && H1.vertical.z);
  const bvec2 L6w = bvec2(L5z.y && D1.horizontal.z && D1.horizontal.w,
                    L5w.x && H1.vertical.x && H1.vertical.w);

  // Vertex codes: the first rule that holds wins.
  const int crn_x = vertex_code((L1x && E.orientation.x) || (L3x.x && E.orientation.y) ||
                               (L4x.x && D.orientation.x) || (L6x.x && F.orientation.y),
                           5,
                           L1x || (L3x.y && !E.orientation.w) ||
                               (L4x.y && !B.orientation.x) || (L6x.y && !H.orientation.w),
                           1, L3x, L4x, L6x, int[6](3, 7, 2, 6, 4, 8));
  const int crn_y = vertex_code((L1y && E.orientation.y) || (L3y.x && E.orientation.x) ||
                               (L4y.x && F.orientation.y) || (L6y.x && D.orientation.x),
                           5,
                           L1y || (L3y.y && !E.orientation.z) ||
                               (L4y.y && !B.orientation.y) || (L6y.y && !H.orientation.z),
                           3, L3y, L4y, L6y, int[6](1, 7, 4, 6, 2, 8));
  const int crn_z = vertex_code((L1z && E.orientation.z) || (L3z.x && E.orientation.w) ||
                               (L4z.x && F.orientation.z) || (L6z.x && D.orientation.w),
                           7,
                           L1z || (L3z.y && !E.orientation.y) ||
                               (L4z.y && !H.orientation.z) || (L6z.y && !B.orientation.y),
                           3, L3z, L4z, L6z, int[6](1, 5, 4, 8, 2, 6));
  const int crn_w = vertex_code((L1w && E.orientation.w) || (L3w.x && E.orientation.z) ||
                               (L4w.x && D.orientation.w) || (L6w.x && F.orientation.z),
                           7,
                           L1w || (L3w.y && !E.orientation.x) ||
                               (L4w.y && !H.orientation.w) || (L6w.y && !B.orientation.x),
                           1, L3w, L4w, L6w, int[6](3, 5, 2, 8, 4, 6));

  // Middle codes.
  const int mid_x =
      middle_code((L2x.x && E.orientation.x) || (L2x.y && E.orientation.y) ||
                 (L5x.x && D.orientation.x) || (L5x.y && F.orientation.y),
             5, L2x, L5x, int[4](1, 3, 2, 4), E.vertex.x && D.vertex.z && E.vertex.y && F.vertex.w,
             !E.orientation.x ? 1 : (E.orientation.y ? 5 : 3));
  const int mid_y =
      middle_code((L2y.x && !E.orientation.y) || (L2y.y && !E.orientation.z) ||
                 (L5y.x && !B.orientation.y) || (L5y.y && !H.orientation.z),
             3, L2y, L5y, int[4](5, 7, 6, 8), E.vertex.y && B.vertex.w && E.vertex.z && H.vertex.x,
             E.orientation.y ? 5 : (!E.orientation.z ? 3 : 7));
  const int mid_z =
      middle_code((L2z.x && E.orientation.w) || (L2z.y && E.orientation.z) ||
                 (L5z.x && D.orientation.w) || (L5z.y && F.orientation.z),
             7, L2z, L5z, int[4](1, 3, 2, 4), E.vertex.z && F.vertex.x && E.vertex.w && D.vertex.y,
             !E.orientation.z ? 3 : (E.orientation.w ? 7 : 1));
  const int mid_w =
      middle_code((L2w.x && !E.orientation.x) || (L2w.y && !E.orientation.w) ||
                 (L5w.x && !B.orientation.x) || (L5w.y && !H.orientation.w),
             1, L2w, L5w, int[4](5, 7, 6, 8), E.vertex.w && H.vertex.y && E.vertex.x && B.vertex.z,
             E.orientation.w ? 7 : (!E.orientation.x ? 1 : 5));

  return vec4(pack_codes(crn_x, mid_x), pack_codes(crn_y, mid_y), pack_codes(crn_z, mid_z),
              pack_codes(crn_w, mid_w));
}


// ---- Pass 4: the codes a pass-3 value s = k / 80 holds (k mod 9 and k div 9).
float floored_mod(float t, float m) {
  return t - floor(t / m) * m;
}

int code_of_channel(vec4 s, int channel) {
  if (channel == 8) return 0;
  const float value = s[channel & 3];
  return channel < 4 ? int(floor(floored_mod(value * 80.0 + 0.5, 9.0)))
                     : int(floor(floored_mod(value * 8.888888 + 0.055555, 9.0)));
}

void main() {
  const uvec2 p = gl_GlobalInvocationID.xy;
#if SCALEFX_PASS == 4
  if (p.x >= 3u * width || p.y >= 3u * height) return;
  const uvec2 source = p / 3u;
  const uvec2 sub = p % 3u;
  const vec4 codes = sourceData[source.y * width + source.x];
  const int code = code_of_channel(codes, kSubPixelChannel[sub.y * 3u + sub.x]);
  // A damaged value could decode past the table; such a sub-pixel keeps the pixel itself.
  const ivec2 offset = kCodeOffset[code >= 0 && code < 9 ? code : 0];
  const ivec2 from = clamp(ivec2(source) + offset, ivec2(0), ivec2(width - 1u, height - 1u));
  outputData[p.y * 3u * width + p.x] = originalData[uint(from.y) * width + uint(from.x)];
#else
  if (p.x >= width || p.y >= height) return;
  const uint i = p.y * width + p.x;
#if SCALEFX_PASS == 0
  const vec4 e = sourceData[i];
  outputData[i] = vec4(colour_metric(e, sourceData[at(p, kNeighbourA)]),
                       colour_metric(e, sourceData[at(p, kNeighbourB)]),
                       colour_metric(e, sourceData[at(p, kNeighbourC)]),
                       colour_metric(e, sourceData[at(p, kNeighbourF)]));
#elif SCALEFX_PASS == 1
  const vec4 a = sourceData[at(p, kNeighbourA)], b = sourceData[at(p, kNeighbourB)];
  const vec4 d = sourceData[at(p, kNeighbourD)], e = sourceData[i];
  const vec4 f = sourceData[at(p, kNeighbourF)], g = sourceData[at(p, kNeighbourG)];
  const vec4 h = sourceData[at(p, kNeighbourH)], m = sourceData[at(p, kNeighbourI)];
  outputData[i] = vec4(strength(d.z, d.w, e.y, a.w, d.y), strength(f.x, e.w, e.y, b.w, f.y),
                       strength(h.z, e.w, h.y, h.w, m.y), strength(h.x, d.w, h.y, g.w, g.y));
#elif SCALEFX_PASS == 2
  outputData[i] = junction_pass(
      sourceData[at(p, kNeighbourA)], sourceData[at(p, kNeighbourB)],
      sourceData[at(p, kNeighbourC)], sourceData[at(p, kNeighbourD)], sourceData[i],
      sourceData[at(p, kNeighbourF)], sourceData[at(p, kNeighbourG)],
      sourceData[at(p, kNeighbourH)], sourceData[at(p, kNeighbourI)],
      metricData[at(p, kNeighbourA)], metricData[at(p, kNeighbourB)],
      metricData[at(p, kNeighbourD)], metricData[i], metricData[at(p, kNeighbourF)],
      metricData[at(p, kNeighbourG)], metricData[at(p, kNeighbourH)],
      metricData[at(p, kNeighbourI)]);
#elif SCALEFX_PASS == 3
  outputData[i] = level_pass(
      flags_of(sourceData[i]), flags_of(sourceData[at(p, kNeighbourD)]),
      flags_of(sourceData[at(p, kNeighbourD0)]), flags_of(sourceData[at(p, kNeighbourD1)]),
      flags_of(sourceData[at(p, kNeighbourF)]), flags_of(sourceData[at(p, kNeighbourF0)]),
      flags_of(sourceData[at(p, kNeighbourF1)]), flags_of(sourceData[at(p, kNeighbourB)]),
      flags_of(sourceData[at(p, kNeighbourB0)]), flags_of(sourceData[at(p, kNeighbourB1)]),
      flags_of(sourceData[at(p, kNeighbourH)]), flags_of(sourceData[at(p, kNeighbourH0)]),
      flags_of(sourceData[at(p, kNeighbourH1)]));
#elif SCALEFX_PASS == 5
  outputData[i] = texelFetch(sourceImage, ivec2(p), 0);
#endif
#endif
}
