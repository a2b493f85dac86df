#include "render/filters/scalefx.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "render/filters/scalefx_levels.h"

namespace zorvane::render {

namespace {

using scalefx::Float4;
using scalefx::Neighbour;
using scalefx::levels::Lanes16;
using scalefx::levels::level_codes_bits;
using scalefx::levels::LevelBits;
using scalefx::levels::LevelBitsOf;
using scalefx::levels::LevelCodesOf;
using scalefx::levels::LevelTable;
using scalefx::levels::store_level;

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
