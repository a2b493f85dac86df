// The formulas of the ScaleFX edge interpolation, as pure functions of the neighbour values each
// pass reads. The CPU passes (scalefx.cpp) fetch the neighbours and call these; the GPU passes
// must evaluate the same expressions, in the same order, in 32-bit floats, so these functions are
// the reference both are checked against.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace zorvane::render::scalefx {

struct Float4 {
  float x = 0, y = 0, z = 0, w = 0;
};

// Neighbour offsets (dx, dy) from E: the 3 x 3 ring and the arms two and three steps out.
enum class Neighbour : uint8_t { A, B, C, D, E, F, G, H, I, D0, D1, F0, F1, B0, B1, H0, H1 };
inline constexpr std::array<std::array<int, 2>, 17> kNeighbourOffset = {{
    {-1, -1},
    {0, -1},
    {1, -1},
    {-1, 0},
    {0, 0},
    {1, 0},
    {-1, 1},
    {0, 1},
    {1, 1},
    {-2, 0},
    {-3, 0},
    {2, 0},
    {3, 0},
    {0, -2},
    {0, -3},
    {0, 2},
    {0, 3},
}};

// A colour difference beyond this is no edge; the strength scales by its inverse.
inline constexpr float kColourThreshold = 0.5f;

// ---- Pass 0: colour metric between two ARGB pixels (alpha ignored).
inline float colour_metric(uint32_t p, uint32_t q) {
  const auto channel = [](uint32_t argb, int shift) {
    return static_cast<float>((argb >> shift) & 0xFF) / 255.0f;
  };
  const float pr = channel(p, 16), pg = channel(p, 8), pb = channel(p, 0);
  const float qr = channel(q, 16), qg = channel(q, 8), qb = channel(q, 0);
  const float r = (pr + qr) / 2.0f;
  const float dr = pr - qr, dg = pg - qg, db = pb - qb;
  return std::sqrt((2.0f + r) * dr * dr + 4.0f * dg * dg + (3.0f - r) * db * db) / 3.0f;
}

// (m(E, A), m(E, B), m(E, C), m(E, F)).
inline Float4 metric_pass(uint32_t e, uint32_t a, uint32_t b, uint32_t c, uint32_t f) {
  return {colour_metric(e, a), colour_metric(e, b), colour_metric(e, c), colour_metric(e, f)};
}

// ---- Pass 1: vertex strength, from plane 0.
inline float strength(float d, float a1, float a2, float b1, float b2) {
  const float s = std::min(a1, b1) + a1 > std::min(a2, b2) + a2 ? a1 - a2 : a2 - a1;
  return std::max(kColourThreshold - d, 0.0f) * (1.0f / kColourThreshold) *
         std::clamp((1.0f - d) + s, 0.0f, 1.0f) * a1 * a2;
}

// Plane-0 values at A, B, D, E, F, G, H, I.
struct StrengthInputs {
  Float4 a, b, d, e, f, g, h, i;
};

inline Float4 strength_pass(const StrengthInputs& m) {
  return {strength(m.d.z, m.d.w, m.e.y, m.a.w, m.d.y), strength(m.f.x, m.e.w, m.e.y, m.b.w, m.f.y),
          strength(m.h.z, m.e.w, m.h.y, m.h.w, m.i.y), strength(m.h.x, m.d.w, m.h.y, m.g.w, m.g.y)};
}

// ---- Pass 2: junction resolution, from plane 1 (S) and plane 0 (M).
struct JunctionInputs {
  Float4 sa, sb, sc, sd, se, sf, sg, sh, si;  // plane 1 at A..I
  Float4 ma, mb, md, me, mf, mg, mh, mi;      // plane 0 at A, B, D..I
};

inline float flag(bool b) {
  return b ? 1.0f : 0.0f;
}

// Dominance of the junction whose four corners are p, q, r, t, each read at three consecutive
// channels: 2 x middle - (before + after).
inline Float4 dominance(Float4 mid, Float4 before, Float4 after) {
  return {2.0f * mid.x - (before.x + after.x), 2.0f * mid.y - (before.y + after.y),
          2.0f * mid.z - (before.z + after.z), 2.0f * mid.w - (before.w + after.w)};
}

// min((d > 0) x ((d.yzwx <= 0) x (d.wxyz <= 0) + (d + d.zwxy > d.yzwx + d.wxyz)), 1).
inline Float4 majority(Float4 d) {
  const float v[4] = {d.x, d.y, d.z, d.w};
  float out[4];
  for (int k = 0; k < 4; ++k) {
    const float here = v[k], next = v[(k + 1) % 4], opposite = v[(k + 2) % 4],
                previous = v[(k + 3) % 4];
    out[k] = std::min(flag(here > 0) * (flag(next <= 0) * flag(previous <= 0) +
                                        flag(here + opposite > next + previous)),
                      1.0f);
  }
  return {out[0], out[1], out[2], out[3]};
}

// 1 when the edge (c1, c2) is at least as strong as both crossing pairs of a and b.
inline float clear(float c1, float c2, float a1, float a2, float b1, float b2) {
  return flag(c1 >= std::max(std::min(a1, a2), std::min(b1, b2)) &&
              c2 >= std::max(std::min(a1, b2), std::min(b1, a2)));
}

// The junction pass from the dominance majorities of its four junctions (jx at the corner
// A-B-E-D, jy B-C-F-E, jz E-F-I-H, jw D-E-H-G).
inline Float4 junction_resolve(const JunctionInputs& n, const Float4& jx, const Float4& jy,
                               const Float4& jz, const Float4& jw) {
  const Float4 &A = n.sa, &B = n.sb, &C = n.sc, &D = n.sd, &E = n.se, &F = n.sf, &G = n.sg,
               &H = n.sh, &I = n.si;
  Float4 res;
  res.x = std::min(
      jx.z + (1 - jx.y) * (1 - jx.w) * flag(E.x > 0) * (jx.x + flag(A.z + E.x > B.w + D.y)), 1.0f);
  res.y = std::min(
      jy.w + (1 - jy.z) * (1 - jy.x) * flag(E.y > 0) * (jy.y + flag(C.w + E.y > B.z + F.x)), 1.0f);
  res.z = std::min(
      jz.x + (1 - jz.w) * (1 - jz.y) * flag(E.z > 0) * (jz.z + flag(E.z + I.x > F.w + H.y)), 1.0f);
  res.w = std::min(
      jw.y + (1 - jw.x) * (1 - jw.z) * flag(E.w > 0) * (jw.w + flag(E.w + G.y > D.z + H.x)), 1.0f);

  // Single pixels and line ends.
  const Float4 r = res;
  res.x = std::min(r.x * (jx.z + (1 - r.w * r.y)), 1.0f);
  res.y = std::min(r.y * (jy.w + (1 - r.x * r.z)), 1.0f);
  res.z = std::min(r.z * (jz.x + (1 - r.y * r.w)), 1.0f);
  res.w = std::min(r.w * (jw.y + (1 - r.z * r.x)), 1.0f);

  const Float4 &MA = n.ma, &MB = n.mb, &MD = n.md, &ME = n.me, &MF = n.mf, &MG = n.mg, &MH = n.mh,
               &MI = n.mi;
  const Float4 clr = {
      clear(MD.z, ME.x, MD.w, ME.y, MA.w, MD.y), clear(MF.x, ME.z, ME.w, ME.y, MB.w, MF.y),
      clear(MH.z, MI.x, ME.w, MH.y, MH.w, MI.y), clear(MH.x, MG.z, MD.w, MH.y, MG.w, MG.y)};
  const float h[4] = {std::min(MD.w, MA.w), std::min(ME.w, MB.w), std::min(ME.w, MH.w),
                      std::min(MD.w, MG.w)};
  const float v[4] = {std::min(ME.y, MD.y), std::min(ME.y, MF.y), std::min(MH.y, MI.y),
                      std::min(MH.y, MG.y)};
  const float h_side[4] = {MD.w, ME.w, ME.w, MD.w};
  const float v_side[4] = {ME.y, ME.y, MH.y, MH.y};
  const float c[4] = {clr.x, clr.y, clr.z, clr.w};
  const float rr[4] = {res.x, res.y, res.z, res.w};
  float out[4];
  for (int k = 0; k < 4; ++k) {
    const float orientation = flag(h[k] + h_side[k] > v[k] + v_side[k]);
    const float horizontal = flag(h[k] < v[k]) * c[k];
    const float vertical = flag(h[k] > v[k]) * c[k];
    out[k] = (rr[k] + 2.0f * horizontal + 4.0f * vertical + 8.0f * orientation) / 15.0f;
  }
  return {out[0], out[1], out[2], out[3]};
}

inline Float4 junction_pass(const JunctionInputs& n) {
  const Float4 &A = n.sa, &B = n.sb, &C = n.sc, &D = n.sd, &E = n.se, &F = n.sf, &G = n.sg,
               &H = n.sh, &I = n.si;
  const Float4 jx =
      majority(dominance({A.z, B.w, E.x, D.y}, {A.y, B.z, E.w, D.x}, {A.w, B.x, E.y, D.z}));
  const Float4 jy =
      majority(dominance({B.z, C.w, F.x, E.y}, {B.y, C.z, F.w, E.x}, {B.w, C.x, F.y, E.z}));
  const Float4 jz =
      majority(dominance({E.z, F.w, I.x, H.y}, {E.y, F.z, I.w, H.x}, {E.w, F.x, I.y, H.z}));
  const Float4 jw =
      majority(dominance({D.z, E.w, H.x, G.y}, {D.y, E.z, H.w, G.x}, {D.w, E.x, H.y, G.z}));
  return junction_resolve(n, jx, jy, jz, jw);
}

// ---- Pass 3: edge levels and sub-pixel codes, from plane 2.

// std::floor, without the library call where the value is small enough for an integer: there
// the truncation toward zero, one less for a negative fraction, is the floor.
inline float exact_floor(float v) {
  if (!(std::fabs(v) < 4194304.0f)) return std::floor(v);  // 2^22; also NaN
  const auto t = static_cast<float>(static_cast<int32_t>(v));
  return t > v ? t - 1.0f : t;
}

// GLSL's mod: t - floor(t / m) x m.
inline float floored_mod(float t, float m) {
  return t - exact_floor(t / m) * m;
}

// The four flags a plane-2 channel encodes as k / 15: bits 0 to 3 of k.
struct Flags {
  bool vertex, horizontal, vertical, orientation;
};

// The flags are floor(mod(v x 15 + 0.5, 2)), floor(mod(v x 7.5 + 0.25, 2)),
// floor(mod(v x 3.75 + 0.125, 2)) and floor(mod(v x 1.875 + 0.0625, 2)), each != 0. Every
// factor and offset there is the first one halved, and halving is exact in binary floating
// point, so they are bits 0 to 3 of floor(v x 15 + 0.5), for every v: one floor instead of four
// divisions. The test of the formulas checks both forms against each other.
inline Flags flags_of(float v) {
  const auto k = static_cast<int64_t>(exact_floor(v * 15.0f + 0.5f));
  return {(k & 1) != 0, (k & 2) != 0, (k & 4) != 0, (k & 8) != 0};
}

// The flags of one pixel's four channels.
struct PixelFlags {
  Flags x, y, z, w;
};

inline PixelFlags flags_of(Float4 v) {
  return {flags_of(v.x), flags_of(v.y), flags_of(v.z), flags_of(v.w)};
}

// Plane-2 flags at E and along the four arms.
struct LevelInputs {
  PixelFlags e, d, d0, d1, f, f0, f1, b, b0, b1, h, h0, h1;
};

// Codes of the source pixel a sub-pixel copies: 0 E, 1 D, 2 D0, 3 F, 4 F0, 5 B, 6 B0, 7 H, 8 H0.
inline constexpr std::array<std::array<int, 2>, 9> kCodeOffset = {{
    {0, 0},
    {-1, 0},
    {-2, 0},
    {1, 0},
    {2, 0},
    {0, -1},
    {0, -2},
    {0, 1},
    {0, 2},
}};

// Which channel of the decoded codes each sub-pixel of the 3 x 3 block takes: 0-3 the vertex
// codes x, y, z, w; 4-7 the middle codes x, y, z, w; 8 the pixel itself.
inline constexpr std::array<std::array<int, 3>, 3> kSubPixelChannel = {{
    {0, 4, 1},
    {7, 8, 5},
    {3, 6, 2},
}};

struct Pair {
  bool first, second;
};

inline Float4 level_pass(const LevelInputs& n) {
  const PixelFlags &E = n.e, &D = n.d, &D0 = n.d0, &D1 = n.d1, &F = n.f, &F0 = n.f0, &F1 = n.f1,
                   &B = n.b, &B0 = n.b0, &B1 = n.b1, &H = n.h, &H0 = n.h0, &H1 = n.h1;
  // Level 1 (vertices).
  const bool L1x = E.x.vertex, L1y = E.y.vertex, L1z = E.z.vertex, L1w = E.w.vertex;
  // Level 2 (middles).
  const Pair L2x = {E.x.vertex && E.y.horizontal && D.z.vertex,
                    E.y.vertex && E.x.horizontal && F.w.vertex};
  const Pair L2y = {E.y.vertex && E.z.vertical && B.w.vertex,
                    E.z.vertex && E.y.vertical && H.x.vertex};
  const Pair L2z = {E.w.vertex && E.z.horizontal && D.y.vertex,
                    E.z.vertex && E.w.horizontal && F.x.vertex};
  const Pair L2w = {E.x.vertex && E.w.vertical && B.z.vertex,
                    E.w.vertex && E.x.vertical && H.y.vertex};
  // Level 3 (vertices).
  const Pair L3x = {L2x.second && D.y.horizontal && D.x.horizontal && F.z.horizontal,
                    L2w.second && B.w.vertical && B.x.vertical && H.z.vertical};
  const Pair L3y = {L2x.first && F.x.horizontal && F.y.horizontal && D.w.horizontal,
                    L2y.second && B.z.vertical && B.y.vertical && H.w.vertical};
  const Pair L3z = {L2z.first && F.w.horizontal && F.z.horizontal && D.x.horizontal,
                    L2y.first && H.y.vertical && H.z.vertical && B.x.vertical};
  const Pair L3w = {L2z.second && D.z.horizontal && D.w.horizontal && F.y.horizontal,
                    L2w.first && H.x.vertical && H.w.vertical && B.y.vertical};
  // Level 4 (vertices).
  const Pair L4x = {D.x.vertex && D.y.horizontal && E.x.horizontal && E.y.horizontal &&
                        F.x.horizontal && F.y.horizontal && D0.z.vertex && D0.w.horizontal,
                    B.x.vertex && B.w.vertical && E.x.vertical && E.w.vertical && H.x.vertical &&
                        H.w.vertical && B0.z.vertex && B0.y.vertical};
  const Pair L4y = {F.y.vertex && F.x.horizontal && E.y.horizontal && E.x.horizontal &&
                        D.y.horizontal && D.x.horizontal && F0.w.vertex && F0.z.horizontal,
                    B.y.vertex && B.z.vertical && E.y.vertical && E.z.vertical && H.y.vertical &&
                        H.z.vertical && B0.w.vertex && B0.x.vertical};
  const Pair L4z = {F.z.vertex && F.w.horizontal && E.z.horizontal && E.w.horizontal &&
                        D.z.horizontal && D.w.horizontal && F0.x.vertex && F0.y.horizontal,
                    H.z.vertex && H.y.vertical && E.z.vertical && E.y.vertical && B.z.vertical &&
                        B.y.vertical && H0.x.vertex && H0.w.vertical};
  const Pair L4w = {D.w.vertex && D.z.horizontal && E.w.horizontal && E.z.horizontal &&
                        F.w.horizontal && F.z.horizontal && D0.y.vertex && D0.x.horizontal,
                    H.w.vertex && H.x.vertical && E.w.vertical && E.x.vertical && B.w.vertical &&
                        B.x.vertical && H0.y.vertex && H0.z.vertical};
  // Level 5 (middles).
  const Pair L5x = {
      L4x.first && F0.x.horizontal && F0.y.horizontal && D1.z.horizontal && D1.w.horizontal,
      L4y.first && D0.y.horizontal && D0.x.horizontal && F1.w.horizontal && F1.z.horizontal};
  const Pair L5y = {L4y.second && H0.y.vertical && H0.z.vertical && B1.w.vertical && B1.x.vertical,
                    L4z.second && B0.z.vertical && B0.y.vertical && H1.x.vertical && H1.w.vertical};
  const Pair L5z = {
      L4w.first && F0.w.horizontal && F0.z.horizontal && D1.y.horizontal && D1.x.horizontal,
      L4z.first && D0.z.horizontal && D0.w.horizontal && F1.x.horizontal && F1.y.horizontal};
  const Pair L5w = {L4x.second && H0.x.vertical && H0.w.vertical && B1.z.vertical && B1.y.vertical,
                    L4w.second && B0.w.vertical && B0.x.vertical && H1.y.vertical && H1.z.vertical};
  // Level 6 (vertices).
  const Pair L6x = {L5x.second && D1.y.horizontal && D1.x.horizontal,
                    L5w.second && B1.w.vertical && B1.x.vertical};
  const Pair L6y = {L5x.first && F1.x.horizontal && F1.y.horizontal,
                    L5y.second && B1.z.vertical && B1.y.vertical};
  const Pair L6z = {L5z.first && F1.w.horizontal && F1.z.horizontal,
                    L5y.first && H1.y.vertical && H1.z.vertical};
  const Pair L6w = {L5z.second && D1.z.horizontal && D1.w.horizontal,
                    L5w.first && H1.x.vertical && H1.w.vertical};

  // Vertex codes: the first rule that holds wins.
  const auto vertex = [](bool first_rule, int first_code, bool second_rule, int second_code,
                         Pair l3, Pair l4, Pair l6, const std::array<int, 6>& fallback) {
    if (first_rule) return first_code;
    if (second_rule) return second_code;
    if (l3.first) return fallback[0];
    if (l3.second) return fallback[1];
    if (l4.first) return fallback[2];
    if (l4.second) return fallback[3];
    if (l6.first) return fallback[4];
    if (l6.second) return fallback[5];
    return 0;
  };
  const int crn_x = vertex((L1x && E.x.orientation) || (L3x.first && E.y.orientation) ||
                               (L4x.first && D.x.orientation) || (L6x.first && F.y.orientation),
                           5,
                           L1x || (L3x.second && !E.w.orientation) ||
                               (L4x.second && !B.x.orientation) || (L6x.second && !H.w.orientation),
                           1, L3x, L4x, L6x, {3, 7, 2, 6, 4, 8});
  const int crn_y = vertex((L1y && E.y.orientation) || (L3y.first && E.x.orientation) ||
                               (L4y.first && F.y.orientation) || (L6y.first && D.x.orientation),
                           5,
                           L1y || (L3y.second && !E.z.orientation) ||
                               (L4y.second && !B.y.orientation) || (L6y.second && !H.z.orientation),
                           3, L3y, L4y, L6y, {1, 7, 4, 6, 2, 8});
  const int crn_z = vertex((L1z && E.z.orientation) || (L3z.first && E.w.orientation) ||
                               (L4z.first && F.z.orientation) || (L6z.first && D.w.orientation),
                           7,
                           L1z || (L3z.second && !E.y.orientation) ||
                               (L4z.second && !H.z.orientation) || (L6z.second && !B.y.orientation),
                           3, L3z, L4z, L6z, {1, 5, 4, 8, 2, 6});
  const int crn_w = vertex((L1w && E.w.orientation) || (L3w.first && E.z.orientation) ||
                               (L4w.first && D.w.orientation) || (L6w.first && F.z.orientation),
                           7,
                           L1w || (L3w.second && !E.x.orientation) ||
                               (L4w.second && !H.w.orientation) || (L6w.second && !B.x.orientation),
                           1, L3w, L4w, L6w, {3, 5, 2, 8, 4, 6});

  // Middle codes.
  const auto middle = [](bool first_rule, int first_code, Pair l2, Pair l5,
                         const std::array<int, 4>& fallback, bool corner, int corner_code) {
    if (first_rule) return first_code;
    if (l2.first) return fallback[0];
    if (l2.second) return fallback[1];
    if (l5.first) return fallback[2];
    if (l5.second) return fallback[3];
    return corner ? corner_code : 0;
  };
  const int mid_x =
      middle((L2x.first && E.x.orientation) || (L2x.second && E.y.orientation) ||
                 (L5x.first && D.x.orientation) || (L5x.second && F.y.orientation),
             5, L2x, L5x, {1, 3, 2, 4}, E.x.vertex && D.z.vertex && E.y.vertex && F.w.vertex,
             !E.x.orientation ? 1 : (E.y.orientation ? 5 : 3));
  const int mid_y =
      middle((L2y.first && !E.y.orientation) || (L2y.second && !E.z.orientation) ||
                 (L5y.first && !B.y.orientation) || (L5y.second && !H.z.orientation),
             3, L2y, L5y, {5, 7, 6, 8}, E.y.vertex && B.w.vertex && E.z.vertex && H.x.vertex,
             E.y.orientation ? 5 : (!E.z.orientation ? 3 : 7));
  const int mid_z =
      middle((L2z.first && E.w.orientation) || (L2z.second && E.z.orientation) ||
                 (L5z.first && D.w.orientation) || (L5z.second && F.z.orientation),
             7, L2z, L5z, {1, 3, 2, 4}, E.z.vertex && F.x.vertex && E.w.vertex && D.y.vertex,
             !E.z.orientation ? 3 : (E.w.orientation ? 7 : 1));
  const int mid_w =
      middle((L2w.first && !E.x.orientation) || (L2w.second && !E.w.orientation) ||
                 (L5w.first && !B.x.orientation) || (L5w.second && !H.w.orientation),
             1, L2w, L5w, {5, 7, 6, 8}, E.w.vertex && H.y.vertex && E.x.vertex && B.z.vertex,
             E.w.orientation ? 7 : (!E.x.orientation ? 1 : 5));

  const auto pack = [](int crn, int mid) { return static_cast<float>(crn + 9 * mid) / 80.0f; };
  return {pack(crn_x, mid_x), pack(crn_y, mid_y), pack(crn_z, mid_z), pack(crn_w, mid_w)};
}

// ---- Output pass: the codes a plane-3 channel s = k / 80 holds (k mod 9 and k div 9).
inline int vertex_code(float s) {
  return static_cast<int>(exact_floor(floored_mod(s * 80.0f + 0.5f, 9.0f)));
}

inline int middle_code(float s) {
  return static_cast<int>(exact_floor(floored_mod(s * 8.888888f + 0.055555f, 9.0f)));
}

}  // namespace zorvane::render::scalefx
