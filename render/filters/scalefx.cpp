#include "render/filters/scalefx.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace zorvane::render {

namespace {

using scalefx::Float4;
using scalefx::Neighbour;

// What every pass reads: the source and the planes of the passes before it.
struct Context {
  const uint32_t* source;
  size_t count;
  const ScaleFxScratch& scratch;
  uint32_t width;
  uint32_t height;

  // The index of neighbour `n` of (x, y), clamped to the image.
  size_t at(uint32_t x, uint32_t y, Neighbour n) const {
    const auto& offset = scalefx::kNeighbourOffset[static_cast<size_t>(n)];
    const int64_t nx = std::clamp<int64_t>(int64_t{x} + offset[0], 0, int64_t{width} - 1);
    const int64_t ny = std::clamp<int64_t>(int64_t{y} + offset[1], 0, int64_t{height} - 1);
    return static_cast<size_t>(ny) * width + static_cast<size_t>(nx);
  }
  uint32_t pixel(uint32_t x, uint32_t y, Neighbour n) const { return source[at(x, y, n)]; }
  const Float4& plane(int k, uint32_t x, uint32_t y, Neighbour n) const {
    return scratch.planes[k][at(x, y, n)];
  }
};

namespace pass0 {
Float4 evaluate(const Context& c, uint32_t x, uint32_t y) {
  return scalefx::metric_pass(c.pixel(x, y, Neighbour::E), c.pixel(x, y, Neighbour::A),
                              c.pixel(x, y, Neighbour::B), c.pixel(x, y, Neighbour::C),
                              c.pixel(x, y, Neighbour::F));
}
}  // namespace pass0

namespace pass1 {
Float4 evaluate(const Context& c, uint32_t x, uint32_t y) {
  const auto m = [&](Neighbour n) { return c.plane(0, x, y, n); };
  return scalefx::strength_pass({m(Neighbour::A), m(Neighbour::B), m(Neighbour::D), m(Neighbour::E),
                                 m(Neighbour::F), m(Neighbour::G), m(Neighbour::H),
                                 m(Neighbour::I)});
}
}  // namespace pass1

namespace pass2 {
Float4 evaluate(const Context& c, uint32_t x, uint32_t y) {
  const auto s = [&](Neighbour n) { return c.plane(1, x, y, n); };
  const auto m = [&](Neighbour n) { return c.plane(0, x, y, n); };
  using N = Neighbour;
  return scalefx::junction_pass({s(N::A), s(N::B), s(N::C), s(N::D), s(N::E), s(N::F), s(N::G),
                                 s(N::H), s(N::I), m(N::A), m(N::B), m(N::D), m(N::E), m(N::F),
                                 m(N::G), m(N::H), m(N::I)});
}
}  // namespace pass2

namespace pass3 {
Float4 evaluate(const Context& c, uint32_t x, uint32_t y) {
  const auto f = [&](Neighbour n) { return scalefx::flags_of(c.plane(2, x, y, n)); };
  using N = Neighbour;
  return scalefx::level_pass({f(N::E), f(N::D), f(N::D0), f(N::D1), f(N::F), f(N::F0), f(N::F1),
                              f(N::B), f(N::B0), f(N::B1), f(N::H), f(N::H0), f(N::H1)});
}
}  // namespace pass3

// Each neighbour's offset in a plane for pixels away from the borders.
struct Offsets {
  std::array<ptrdiff_t, 17> offsets;

  explicit Offsets(uint32_t width) {
    for (size_t n = 0; n < offsets.size(); ++n) {
      const auto& o = scalefx::kNeighbourOffset[n];
      offsets[n] = ptrdiff_t{o[1]} * static_cast<ptrdiff_t>(width) + o[0];
    }
  }
  ptrdiff_t of(Neighbour n) const { return offsets[static_cast<size_t>(n)]; }
};

uint16_t packed_flags(const scalefx::PixelFlags& f) {
  const auto four = [](const scalefx::Flags& c) {
    return (c.vertex ? 1 : 0) | (c.horizontal ? 2 : 0) | (c.vertical ? 4 : 0) |
           (c.orientation ? 8 : 0);
  };
  return static_cast<uint16_t>(four(f.x) | four(f.y) << 4 | four(f.z) << 8 | four(f.w) << 12);
}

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

float packed_code(int crn, int mid) {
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
uint32_t store_level(const LevelTable& table, const uint32_t crn[4], const uint32_t mid[4],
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

// The junction pass's four majorities in lanes, each lane one channel of the plain form's
// dominance and majority with the same operations (the results are the same bits), then the
// plain form's resolution.
__m128 junction_load(const Float4& f) {
  return _mm_loadu_ps(reinterpret_cast<const float*>(&f));
}

template <int a, int b, int c, int d>
__m128 junction_lanes_of(__m128 v) {
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(d, c, b, a));  // lane 0 takes v[a], and so on
}

// The majority of the junction whose middles are (p.z, q.w, r.x, s.y), its befores one channel
// earlier and its afters one later.
Float4 junction_majority(const Float4& p, const Float4& q, const Float4& r, const Float4& s) {
  __m128 mid = junction_lanes_of<2, 3, 0, 1>(junction_load(p));
  __m128 after = junction_lanes_of<3, 0, 1, 2>(junction_load(q));
  __m128 unused = junction_load(r);
  __m128 before = junction_lanes_of<1, 2, 3, 0>(junction_load(s));
  // Rows (p, q, r, s) rotated so that column 0 holds the middles, 1 the afters, 3 the befores.
  _MM_TRANSPOSE4_PS(mid, after, unused, before);
  const __m128 d = _mm_sub_ps(_mm_mul_ps(_mm_set1_ps(2.0f), mid), _mm_add_ps(before, after));
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  const auto flag = [&](__m128 mask) { return _mm_and_ps(mask, one); };
  const __m128 next = junction_lanes_of<1, 2, 3, 0>(d);
  const __m128 opposite = junction_lanes_of<2, 3, 0, 1>(d);
  const __m128 previous = junction_lanes_of<3, 0, 1, 2>(d);
  const __m128 ends =
      _mm_mul_ps(flag(_mm_cmple_ps(next, zero)), flag(_mm_cmple_ps(previous, zero)));
  const __m128 wins = flag(_mm_cmpgt_ps(_mm_add_ps(d, opposite), _mm_add_ps(next, previous)));
  const __m128 m = _mm_min_ps(_mm_mul_ps(flag(_mm_cmpgt_ps(d, zero)), _mm_add_ps(ends, wins)), one);
  Float4 out;
  _mm_storeu_ps(reinterpret_cast<float*>(&out), m);
  return out;
}

Float4 junction_pass_lanes(const scalefx::JunctionInputs& n) {
  return scalefx::junction_resolve(
      n, junction_majority(n.sa, n.sb, n.se, n.sd), junction_majority(n.sb, n.sc, n.sf, n.se),
      junction_majority(n.se, n.sf, n.si, n.sh), junction_majority(n.sd, n.se, n.sh, n.sg));
}

using Evaluator = Float4 (*)(const Context&, uint32_t, uint32_t);

// Writes the 3 x 3 output rows [first, end) from plane 3. The codes of a source row are decoded
// once for the up to three output rows it gives.
void output_rows(const Context& c, std::span<uint32_t> output, uint32_t first, uint32_t end) {
  const size_t out_width = size_t{c.width} * 3;
  std::vector<std::array<uint8_t, 9>> codes(c.width);
  uint32_t decoded_row = ~0U;
  for (uint32_t row = first; row < end; ++row) {
    const uint32_t y = row / 3;
    if (y != decoded_row) {
      for (uint32_t x = 0; x < c.width; ++x) {
        const Float4& s = c.scratch.planes[3][size_t{y} * c.width + x];
        const float channels[4] = {s.x, s.y, s.z, s.w};
        for (int k = 0; k < 4; ++k) {
          codes[x][k] = static_cast<uint8_t>(scalefx::vertex_code(channels[k]));
          codes[x][4 + k] = static_cast<uint8_t>(scalefx::middle_code(channels[k]));
        }
        codes[x][8] = 0;
      }
      decoded_row = y;
    }
    const auto& channel_row = scalefx::kSubPixelChannel[row % 3];
    for (uint32_t x = 0; x < c.width; ++x) {
      for (uint32_t column = 0; column < 3; ++column) {
        const uint8_t code = codes[x][static_cast<size_t>(channel_row[column])];
        // A damaged plane value could decode past the table; such a sub-pixel keeps E.
        const auto& offset = scalefx::kCodeOffset[code < 9 ? code : 0];
        const int64_t sx = std::clamp<int64_t>(int64_t{x} + offset[0], 0, int64_t{c.width} - 1);
        const int64_t sy = std::clamp<int64_t>(int64_t{y} + offset[1], 0, int64_t{c.height} - 1);
        output[size_t{row} * out_width + size_t{x} * 3 + column] =
            c.source[static_cast<size_t>(sy) * c.width + static_cast<size_t>(sx)];
      }
    }
  }
}

// The output pass's fast form over source rows [first, end), each giving its three output rows
// at once from the decoded codes; sub-pixels away from the borders copied from a fixed offset.
void output_rows_fast(const Context& c, std::span<uint32_t> output, uint32_t first, uint32_t end) {
  const size_t out_width = size_t{c.width} * 3;
  const uint32_t* codes = c.scratch.codes.data();
  ptrdiff_t delta[9];
  for (size_t k = 0; k < 9; ++k) {
    delta[k] = ptrdiff_t{scalefx::kCodeOffset[k][1]} * static_cast<ptrdiff_t>(c.width) +
               scalefx::kCodeOffset[k][0];
  }
  // Each sub-pixel's shift into the code word (channel 8, the pixel itself, reads bits that are
  // always 0: bits 32 and up of the word widened to 64).
  uint32_t shift[3][3];
  for (size_t row = 0; row < 3; ++row) {
    for (size_t column = 0; column < 3; ++column) {
      const int channel = scalefx::kSubPixelChannel[row][column];
      shift[row][column] = static_cast<uint32_t>(channel == 8  ? 32
                                                 : channel < 4 ? 4 * channel
                                                               : 16 + 4 * (channel - 4));
    }
  }
  for (uint32_t y = first; y < end; ++y) {
    uint32_t* rows[3];
    for (size_t r = 0; r < 3; ++r) rows[r] = output.data() + (size_t{y} * 3 + r) * out_width;
    const bool inner_row = y >= 2 && y + 2 < c.height;
    for (uint32_t x = 0; x < c.width; ++x) {
      const size_t here = size_t{y} * c.width + x;
      const uint64_t word = codes[here];
      if (word == 0) {
        // Every code 0: each sub-pixel copies the pixel itself.
        const uint32_t pixel = c.source[here];
        for (uint32_t* row : rows) {
          row[size_t{x} * 3] = pixel;
          row[size_t{x} * 3 + 1] = pixel;
          row[size_t{x} * 3 + 2] = pixel;
        }
        continue;
      }
      const bool inner = inner_row && x >= 2 && x + 2 < c.width;
      for (size_t r = 0; r < 3; ++r) {
        for (size_t column = 0; column < 3; ++column) {
          const auto code = static_cast<size_t>((word >> shift[r][column]) & 15);
          if (inner) {
            rows[r][size_t{x} * 3 + column] =
                c.source[static_cast<size_t>(static_cast<ptrdiff_t>(here) + delta[code])];
            continue;
          }
          const auto& offset = scalefx::kCodeOffset[code];
          const int64_t sx = std::clamp<int64_t>(int64_t{x} + offset[0], 0, int64_t{c.width} - 1);
          const int64_t sy = std::clamp<int64_t>(int64_t{y} + offset[1], 0, int64_t{c.height} - 1);
          rows[r][size_t{x} * 3 + column] =
              c.source[static_cast<size_t>(sy) * c.width + static_cast<size_t>(sx)];
        }
      }
    }
  }
}

}  // namespace

void scale_scalefx_reference(std::span<const uint32_t> source, std::span<uint32_t> output,
                             uint32_t width, uint32_t height, ScaleFxScratch& scratch,
                             RowWorkers& workers) {
  const uint64_t pixels = uint64_t{width} * height;
  if (width == 0 || height == 0 || pixels > kScaleFxMaxPixels || source.size() != pixels ||
      output.size() != 9 * pixels) {
    throw std::invalid_argument("Invalid ScaleFX image dimensions");
  }
  for (auto& plane : scratch.planes) plane.resize(static_cast<size_t>(pixels));
  const Context context{source.data(), source.size(), scratch, width, height};

  // The pool's end-of-call wait is the barrier between passes: each reads only earlier planes.
  const Evaluator passes[4] = {pass0::evaluate, pass1::evaluate, pass2::evaluate, pass3::evaluate};
  for (int k = 0; k < 4; ++k) {
    std::vector<Float4>& plane = scratch.planes[k];
    workers.parallel_rows(height, [&](uint32_t first, uint32_t end) {
      for (uint32_t y = first; y < end; ++y) {
        for (uint32_t x = 0; x < width; ++x)
          plane[size_t{y} * width + x] = passes[k](context, x, y);
      }
    });
  }
  workers.parallel_rows(
      height * 3, [&](uint32_t first, uint32_t end) { output_rows(context, output, first, end); });
}

void scale_scalefx(std::span<const uint32_t> source, std::span<uint32_t> output, uint32_t width,
                   uint32_t height, ScaleFxScratch& scratch, RowWorkers& workers) {
  const uint64_t pixels = uint64_t{width} * height;
  if (width == 0 || height == 0 || pixels > kScaleFxMaxPixels || source.size() != pixels ||
      output.size() != 9 * pixels) {
    throw std::invalid_argument("Invalid ScaleFX image dimensions");
  }
  for (auto& plane : scratch.planes) plane.resize(static_cast<size_t>(pixels));
  scratch.flags.resize(static_cast<size_t>(pixels));
  scratch.codes.resize(static_cast<size_t>(pixels));
  for (auto& live : scratch.live) live.resize(static_cast<size_t>(pixels));
  const Context context{source.data(), source.size(), scratch, width, height};
  const Offsets offsets(width);

  // The passes' formulas as the plain form calls them; only fetching the neighbours differs.
  // Flat picture gives zeros all the way: two equal colours have metric 0; strengths of zero
  // metrics are 0; junctions of zero strengths and metrics are 0 (no dominance, no edge, no
  // orientation); levels of no flags are code 0, which copies the pixel itself. Each pass writes
  // its zero there without the formulas (every plane value is 0 or above, so "zero" is the bits).
  const auto zero = [](const scalefx::Float4& v) {
    uint32_t bits[4];
    std::memcpy(bits, &v, sizeof bits);
    return (bits[0] | bits[1] | bits[2] | bits[3]) == 0;
  };
  const auto pass0 = [&](uint32_t x, uint32_t y, auto at) {
    const auto p = [&](Neighbour n) { return context.source[at(n)]; };
    const uint32_t e = p(Neighbour::E) & 0xFFFFFF;
    scalefx::Float4& out = scratch.planes[0][size_t{y} * width + x];
    if (((p(Neighbour::A) ^ e) | (p(Neighbour::B) ^ e) | (p(Neighbour::C) ^ e) |
         (p(Neighbour::F) ^ e)) &
        0xFFFFFF) {
      out = scalefx::metric_pass(p(Neighbour::E), p(Neighbour::A), p(Neighbour::B), p(Neighbour::C),
                                 p(Neighbour::F));
    } else {
      out = {};
    }
    scratch.live[0][size_t{y} * width + x] = zero(out) ? 0 : 1;
  };
  // Whether any pixel of the 3 x 3 block around a pixel is marked in `live`: a pass whose inputs
  // all lie there gives zero without reading them when none is.
  const auto any_live = [](const std::vector<uint8_t>& live, auto at) {
    using N = Neighbour;
    return (live[at(N::A)] | live[at(N::B)] | live[at(N::C)] | live[at(N::D)] | live[at(N::E)] |
            live[at(N::F)] | live[at(N::G)] | live[at(N::H)] | live[at(N::I)]) != 0;
  };
  const auto pass1 = [&](uint32_t x, uint32_t y, auto at) {
    const auto m = [&](Neighbour n) { return scratch.planes[0][at(n)]; };
    using N = Neighbour;
    const size_t i = size_t{y} * width + x;
    scalefx::Float4& out = scratch.planes[1][i];
    if (!any_live(scratch.live[0], at)) {
      out = {};
      scratch.live[1][i] = 0;
      return;
    }
    const scalefx::Float4 in[8] = {m(N::A), m(N::B), m(N::D), m(N::E),
                                   m(N::F), m(N::G), m(N::H), m(N::I)};
    if (std::all_of(std::begin(in), std::end(in), zero)) {
      out = {};
    } else {
      out = scalefx::strength_pass({in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7]});
    }
    scratch.live[1][i] = scratch.live[0][i] | (zero(out) ? 0 : 1);
  };
  const auto pass2 = [&](uint32_t x, uint32_t y, auto at) {
    const auto s = [&](Neighbour n) { return scratch.planes[1][at(n)]; };
    const auto m = [&](Neighbour n) { return scratch.planes[0][at(n)]; };
    using N = Neighbour;
    const size_t i = size_t{y} * width + x;
    if (!any_live(scratch.live[1], at)) {
      scratch.planes[2][i] = {};
      scratch.flags[i] = 0;
      return;
    }
    const scalefx::JunctionInputs in{s(N::A), s(N::B), s(N::C), s(N::D), s(N::E), s(N::F),
                                     s(N::G), s(N::H), s(N::I), m(N::A), m(N::B), m(N::D),
                                     m(N::E), m(N::F), m(N::G), m(N::H), m(N::I)};
    // Every input zero (in bits: every plane value is 0 or above) gives zero.
    __m128i bits = _mm_setzero_si128();
    for (const scalefx::Float4* f :
         {&in.sa, &in.sb, &in.sc, &in.sd, &in.se, &in.sf, &in.sg, &in.sh, &in.si, &in.ma, &in.mb,
          &in.md, &in.me, &in.mf, &in.mg, &in.mh, &in.mi}) {
      bits = _mm_or_si128(bits, _mm_castps_si128(junction_load(*f)));
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(bits, _mm_setzero_si128())) == 0xFFFF) {
      scratch.planes[2][i] = {};
      scratch.flags[i] = 0;
      return;
    }
    const scalefx::Float4 v = junction_pass_lanes(in);
    scratch.planes[2][i] = v;
    scratch.flags[i] = packed_flags(scalefx::flags_of(v));
  };
  static const LevelTable level_table;
  const auto pass3 = [&](uint32_t x, uint32_t y, auto at) {
    const auto f = [&](Neighbour n) { return uint32_t{scratch.flags[at(n)]}; };
    using N = Neighbour;
    const LevelBits in{f(N::E), f(N::D),  f(N::D0), f(N::D1), f(N::F),  f(N::F0), f(N::F1),
                       f(N::B), f(N::B0), f(N::B1), f(N::H),  f(N::H0), f(N::H1)};
    const size_t i = size_t{y} * width + x;
    // Every rule of the levels and of the middles' corners needs a flag of the pixel itself:
    // without one, every code is 0 and the value is +0 (the bits of {}).
    if (in.e == 0) {
      scratch.planes[3][i] = {};
      scratch.codes[i] = 0;
      return;
    }
    const LevelCodesOf<uint32_t> c = level_codes_bits(in);
    scratch.codes[i] = store_level(level_table, c.crn, c.mid, scratch.planes[3][i]);
  };
  // Pass 3 on eight neighbouring pixels of an inner row at once, from x on: their flags at each
  // offset are eight flags side by side. Returns where it stopped.
  const auto pass3_eights = [&](uint32_t x, uint32_t y) {
    using N = Neighbour;
    for (; x + 8 + 3 <= width; x += 8) {
      const size_t i = size_t{y} * width + x;
      const auto f = [&](Neighbour n) {
        Lanes16 v;
        std::memcpy(&v, scratch.flags.data() + i + offsets.of(n), sizeof v);
        return v;
      };
      const LevelBitsOf<Lanes16> in{f(N::E),  f(N::D),  f(N::D0), f(N::D1), f(N::F),
                                    f(N::F0), f(N::F1), f(N::B),  f(N::B0), f(N::B1),
                                    f(N::H),  f(N::H0), f(N::H1)};
      const LevelCodesOf<Lanes16> c = level_codes_bits(in);
      for (uint32_t k = 0; k < 8; ++k) {
        if (in.e[k] == 0) {
          scratch.planes[3][i + k] = {};
          scratch.codes[i + k] = 0;
          continue;
        }
        const uint32_t crn[4] = {c.crn[0][k], c.crn[1][k], c.crn[2][k], c.crn[3][k]};
        const uint32_t mid[4] = {c.mid[0][k], c.mid[1][k], c.mid[2][k], c.mid[3][k]};
        scratch.codes[i + k] = store_level(level_table, crn, mid, scratch.planes[3][i + k]);
      }
    }
    return x;
  };
  // Every pass reads at most three pixels away: pixels that far from every border read their
  // neighbours at fixed offsets, the others clamped.
  const auto run = [&](auto pass) {
    workers.parallel_rows(height, [&](uint32_t first, uint32_t end) {
      for (uint32_t y = first; y < end; ++y) {
        const bool inner_row = y >= 3 && y + 3 < height;
        for (uint32_t x = 0; x < width; ++x) {
          if (inner_row && x >= 3 && x + 3 < width) {
            const size_t i = size_t{y} * width + x;
            pass(x, y, [&](Neighbour n) { return i + offsets.of(n); });
          } else {
            pass(x, y, [&](Neighbour n) { return context.at(x, y, n); });
          }
        }
      }
    });
  };
  // The pool's end-of-call wait is the barrier between passes: each reads only earlier planes.
  run(pass0);
  run(pass1);
  run(pass2);
  workers.parallel_rows(height, [&](uint32_t first, uint32_t end) {
    for (uint32_t y = first; y < end; ++y) {
      const bool inner_row = y >= 3 && y + 3 < height;
      uint32_t x = 0;
      for (; x < width; ++x) {
        if (inner_row && x >= 3) break;
        pass3(x, y, [&](Neighbour n) { return context.at(x, y, n); });
      }
      if (inner_row && x < width) x = pass3_eights(x, y);
      for (; x < width; ++x) {
        if (inner_row && x + 3 < width) {
          const size_t i = size_t{y} * width + x;
          pass3(x, y, [&](Neighbour n) { return i + offsets.of(n); });
        } else {
          pass3(x, y, [&](Neighbour n) { return context.at(x, y, n); });
        }
      }
    }
  });
  workers.parallel_rows(
      height, [&](uint32_t first, uint32_t end) { output_rows_fast(context, output, first, end); });
}

}  // namespace zorvane::render
