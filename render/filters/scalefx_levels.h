// ScaleFX's level pass (pass 3) on plane 2's flags as bits, for one pixel or for eight
// neighbouring pixels at once, and what its codes pack and decode to: the fast form's pieces,
// held to the plain form's level_pass and code decoding.
#pragma once

#include <array>
#include <cstdint>

#include "render/filters/scalefx_formulas.h"

namespace zorvane::render::scalefx::levels {

// Pass 3 on plane 2's flags as bits (see ScaleFxScratch::flags): the plain form's level_pass
// with each flag read from its bit instead of a struct of booleans.
// Written once for a lane type T: uint32_t for one pixel, or Lanes16 for eight neighbouring
// pixels, one a lane (every operation below acts on each lane alone).
using Lanes16 = uint16_t __attribute__((vector_size(16)));

template <typename T>
struct LevelBitsOf {
  T e, d, d0, d1, f, f0, f1, b, b0, b1, h, h0, h1;
};
using LevelBits = LevelBitsOf<uint32_t>;

// Flags as 0 or 1, combined with & and | rather than && and ||: no branches on the picture.
template <typename T>
T bit(T flags, int b) {
  return (flags >> b) & 1;
}

// `code` where `rule` is not 0, else `otherwise`.
inline uint32_t pick(uint32_t rule, uint32_t code, uint32_t otherwise) {
  return rule != 0 ? code : otherwise;
}
inline Lanes16 pick(Lanes16 rule, Lanes16 code, Lanes16 otherwise) {
  const auto holds = reinterpret_cast<Lanes16>(rule != 0);
  return (holds & code) | (~holds & otherwise);
}
template <typename T>
T pick(T rule, int code, T otherwise) {
  return pick(rule, T{} + static_cast<uint16_t>(code), otherwise);
}
template <typename T>
T pick(T rule, int code, int otherwise) {
  return pick(rule, code, T{} + static_cast<uint16_t>(otherwise));
}
template <typename T>
T pick(T rule, T code, int otherwise) {
  return pick(rule, code, T{} + static_cast<uint16_t>(otherwise));
}

template <typename T>
struct Flags2Of {
  T first, second;
};

// The four vertex and four middle codes of a pixel (or of each lane).
template <typename T>
struct LevelCodesOf {
  T crn[4];
  T mid[4];
};

template <typename T>
LevelCodesOf<T> level_codes_bits(const LevelBitsOf<T>& n) {
  using Flags2 = Flags2Of<T>;
  const T E = n.e, D = n.d, D0 = n.d0, D1 = n.d1, F = n.f, F0 = n.f0, F1 = n.f1, B = n.b, B0 = n.b0,
          B1 = n.b1, H = n.h, H0 = n.h0, H1 = n.h1;
  // Level 1 (vertices).
  const T L1x = bit(E, 0), L1y = bit(E, 4), L1z = bit(E, 8), L1w = bit(E, 12);
  // Level 2 (middles).
  const Flags2 L2x = {bit(E, 0) & bit(E, 5) & bit(D, 8), bit(E, 4) & bit(E, 1) & bit(F, 12)};
  const Flags2 L2y = {bit(E, 4) & bit(E, 10) & bit(B, 12), bit(E, 8) & bit(E, 6) & bit(H, 0)};
  const Flags2 L2z = {bit(E, 12) & bit(E, 9) & bit(D, 4), bit(E, 8) & bit(E, 13) & bit(F, 0)};
  const Flags2 L2w = {bit(E, 0) & bit(E, 14) & bit(B, 8), bit(E, 12) & bit(E, 2) & bit(H, 4)};
  // Level 3 (vertices).
  const Flags2 L3x = {L2x.second & bit(D, 5) & bit(D, 1) & bit(F, 9),
                      L2w.second & bit(B, 14) & bit(B, 2) & bit(H, 10)};
  const Flags2 L3y = {L2x.first & bit(F, 1) & bit(F, 5) & bit(D, 13),
                      L2y.second & bit(B, 10) & bit(B, 6) & bit(H, 14)};
  const Flags2 L3z = {L2z.first & bit(F, 13) & bit(F, 9) & bit(D, 1),
                      L2y.first & bit(H, 6) & bit(H, 10) & bit(B, 2)};
  const Flags2 L3w = {L2z.second & bit(D, 9) & bit(D, 13) & bit(F, 5),
                      L2w.first & bit(H, 2) & bit(H, 14) & bit(B, 6)};
  // Level 4 (vertices).
  const Flags2 L4x = {bit(D, 0) & bit(D, 5) & bit(E, 1) & bit(E, 5) & bit(F, 1) & bit(F, 5) &
                          bit(D0, 8) & bit(D0, 13),
                      bit(B, 0) & bit(B, 14) & bit(E, 2) & bit(E, 14) & bit(H, 2) & bit(H, 14) &
                          bit(B0, 8) & bit(B0, 6)};
  const Flags2 L4y = {bit(F, 4) & bit(F, 1) & bit(E, 5) & bit(E, 1) & bit(D, 5) & bit(D, 1) &
                          bit(F0, 12) & bit(F0, 9),
                      bit(B, 4) & bit(B, 10) & bit(E, 6) & bit(E, 10) & bit(H, 6) & bit(H, 10) &
                          bit(B0, 12) & bit(B0, 2)};
  const Flags2 L4z = {bit(F, 8) & bit(F, 13) & bit(E, 9) & bit(E, 13) & bit(D, 9) & bit(D, 13) &
                          bit(F0, 0) & bit(F0, 5),
                      bit(H, 8) & bit(H, 6) & bit(E, 10) & bit(E, 6) & bit(B, 10) & bit(B, 6) &
                          bit(H0, 0) & bit(H0, 14)};
  const Flags2 L4w = {bit(D, 12) & bit(D, 9) & bit(E, 13) & bit(E, 9) & bit(F, 13) & bit(F, 9) &
                          bit(D0, 4) & bit(D0, 1),
                      bit(H, 12) & bit(H, 2) & bit(E, 14) & bit(E, 2) & bit(B, 14) & bit(B, 2) &
                          bit(H0, 4) & bit(H0, 10)};
  // Level 5 (middles).
  const Flags2 L5x = {L4x.first & bit(F0, 1) & bit(F0, 5) & bit(D1, 9) & bit(D1, 13),
                      L4y.first & bit(D0, 5) & bit(D0, 1) & bit(F1, 13) & bit(F1, 9)};
  const Flags2 L5y = {L4y.second & bit(H0, 6) & bit(H0, 10) & bit(B1, 14) & bit(B1, 2),
                      L4z.second & bit(B0, 10) & bit(B0, 6) & bit(H1, 2) & bit(H1, 14)};
  const Flags2 L5z = {L4w.first & bit(F0, 13) & bit(F0, 9) & bit(D1, 5) & bit(D1, 1),
                      L4z.first & bit(D0, 9) & bit(D0, 13) & bit(F1, 1) & bit(F1, 5)};
  const Flags2 L5w = {L4x.second & bit(H0, 2) & bit(H0, 14) & bit(B1, 10) & bit(B1, 6),
                      L4w.second & bit(B0, 14) & bit(B0, 2) & bit(H1, 6) & bit(H1, 10)};
  // Level 6 (vertices).
  const Flags2 L6x = {L5x.second & bit(D1, 5) & bit(D1, 1), L5w.second & bit(B1, 14) & bit(B1, 2)};
  const Flags2 L6y = {L5x.first & bit(F1, 1) & bit(F1, 5), L5y.second & bit(B1, 10) & bit(B1, 6)};
  const Flags2 L6z = {L5z.first & bit(F1, 13) & bit(F1, 9), L5y.first & bit(H1, 6) & bit(H1, 10)};
  const Flags2 L6w = {L5z.second & bit(D1, 9) & bit(D1, 13), L5w.first & bit(H1, 2) & bit(H1, 14)};

  // Vertex codes: the first rule that holds wins.
  // The first rule that holds wins: applied from the last to the first, as selects.
  const auto vertex = [](T first_rule, int first_code, T second_rule, int second_code, Flags2 l3,
                         Flags2 l4, Flags2 l6, const std::array<int, 6>& fallback) {
    T code = pick(l6.second, fallback[5], 0);
    code = pick(l6.first, fallback[4], code);
    code = pick(l4.second, fallback[3], code);
    code = pick(l4.first, fallback[2], code);
    code = pick(l3.second, fallback[1], code);
    code = pick(l3.first, fallback[0], code);
    code = pick(second_rule, second_code, code);
    return pick(first_rule, first_code, code);
  };
  const T crn_x = vertex((L1x & bit(E, 3)) | (L3x.first & bit(E, 7)) | (L4x.first & bit(D, 3)) |
                             (L6x.first & bit(F, 7)),
                         5,
                         L1x | (L3x.second & (1 ^ bit(E, 15))) | (L4x.second & (1 ^ bit(B, 3))) |
                             (L6x.second & (1 ^ bit(H, 15))),
                         1, L3x, L4x, L6x, {3, 7, 2, 6, 4, 8});
  const T crn_y = vertex((L1y & bit(E, 7)) | (L3y.first & bit(E, 3)) | (L4y.first & bit(F, 7)) |
                             (L6y.first & bit(D, 3)),
                         5,
                         L1y | (L3y.second & (1 ^ bit(E, 11))) | (L4y.second & (1 ^ bit(B, 7))) |
                             (L6y.second & (1 ^ bit(H, 11))),
                         3, L3y, L4y, L6y, {1, 7, 4, 6, 2, 8});
  const T crn_z = vertex((L1z & bit(E, 11)) | (L3z.first & bit(E, 15)) | (L4z.first & bit(F, 11)) |
                             (L6z.first & bit(D, 15)),
                         7,
                         L1z | (L3z.second & (1 ^ bit(E, 7))) | (L4z.second & (1 ^ bit(H, 11))) |
                             (L6z.second & (1 ^ bit(B, 7))),
                         3, L3z, L4z, L6z, {1, 5, 4, 8, 2, 6});
  const T crn_w = vertex((L1w & bit(E, 15)) | (L3w.first & bit(E, 11)) | (L4w.first & bit(D, 15)) |
                             (L6w.first & bit(F, 11)),
                         7,
                         L1w | (L3w.second & (1 ^ bit(E, 3))) | (L4w.second & (1 ^ bit(H, 15))) |
                             (L6w.second & (1 ^ bit(B, 3))),
                         1, L3w, L4w, L6w, {3, 5, 2, 8, 4, 6});

  // Middle codes.
  const auto middle = [](T first_rule, int first_code, Flags2 l2, Flags2 l5,
                         const std::array<int, 4>& fallback, T corner, T corner_code) {
    T code = pick(corner, corner_code, T{});
    code = pick(l5.second, fallback[3], code);
    code = pick(l5.first, fallback[2], code);
    code = pick(l2.second, fallback[1], code);
    code = pick(l2.first, fallback[0], code);
    return pick(first_rule, first_code, code);
  };
  const T mid_x = middle((L2x.first & bit(E, 3)) | (L2x.second & bit(E, 7)) |
                             (L5x.first & bit(D, 3)) | (L5x.second & bit(F, 7)),
                         5, L2x, L5x, {1, 3, 2, 4}, bit(E, 0) & bit(D, 8) & bit(E, 4) & bit(F, 12),
                         pick(bit(E, 3), pick(bit(E, 7), 5, 3), 1));
  const T mid_y = middle((L2y.first & (1 ^ bit(E, 7))) | (L2y.second & (1 ^ bit(E, 11))) |
                             (L5y.first & (1 ^ bit(B, 7))) | (L5y.second & (1 ^ bit(H, 11))),
                         3, L2y, L5y, {5, 7, 6, 8}, bit(E, 4) & bit(B, 12) & bit(E, 8) & bit(H, 0),
                         pick(bit(E, 7), 5, pick(bit(E, 11), 7, 3)));
  const T mid_z = middle((L2z.first & bit(E, 15)) | (L2z.second & bit(E, 11)) |
                             (L5z.first & bit(D, 15)) | (L5z.second & bit(F, 11)),
                         7, L2z, L5z, {1, 3, 2, 4}, bit(E, 8) & bit(F, 0) & bit(E, 12) & bit(D, 4),
                         pick(bit(E, 11), pick(bit(E, 15), 7, 1), 3));
  const T mid_w = middle((L2w.first & (1 ^ bit(E, 3))) | (L2w.second & (1 ^ bit(E, 15))) |
                             (L5w.first & (1 ^ bit(B, 3))) | (L5w.second & (1 ^ bit(H, 15))),
                         1, L2w, L5w, {5, 7, 6, 8}, bit(E, 12) & bit(H, 4) & bit(E, 0) & bit(B, 8),
                         pick(bit(E, 15), 7, pick(bit(E, 3), 5, 1)));

  return {{crn_x, crn_y, crn_z, crn_w}, {mid_x, mid_y, mid_z, mid_w}};
}

inline float packed_code(int crn, int mid) {
  return static_cast<float>(crn + 9 * mid) / 80.0f;
}

// What the level pass gives for each vertex and middle code: the plane-3 value it packs, and
// what the output pass decodes from that value, each of the 81 decoded once with the plain
// form's formulas (a code past the table keeps E, as in the plain form).
struct LevelTable {
  float packed[9][9];
  uint8_t vertex[9][9];
  uint8_t middle[9][9];

  LevelTable() {
    for (int crn = 0; crn < 9; ++crn) {
      for (int mid = 0; mid < 9; ++mid) {
        const float s = packed_code(crn, mid);
        const int v = scalefx::vertex_code(s), m = scalefx::middle_code(s);
        packed[crn][mid] = s;
        vertex[crn][mid] = static_cast<uint8_t>(v >= 0 && v < 9 ? v : 0);
        middle[crn][mid] = static_cast<uint8_t>(m >= 0 && m < 9 ? m : 0);
      }
    }
  }
};

// Plane 3's value of a pixel from its codes, and its decoded codes (ScaleFxScratch::codes).
inline uint32_t store_level(const LevelTable& table, const uint32_t crn[4], const uint32_t mid[4],
                            Float4& out) {
  out = {table.packed[crn[0]][mid[0]], table.packed[crn[1]][mid[1]], table.packed[crn[2]][mid[2]],
         table.packed[crn[3]][mid[3]]};
  uint32_t word = 0;
  for (int k = 0; k < 4; ++k) {
    word |= uint32_t{table.vertex[crn[k]][mid[k]]} << (4 * k);
    word |= uint32_t{table.middle[crn[k]][mid[k]]} << (16 + 4 * k);
  }
  return word;
}

}  // namespace zorvane::render::scalefx::levels
