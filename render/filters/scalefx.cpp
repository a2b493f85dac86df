#include "render/filters/scalefx.h"

#include <algorithm>
#include <array>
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

}  // namespace

void scale_scalefx(std::span<const uint32_t> source, std::span<uint32_t> output, uint32_t width,
                   uint32_t height, ScaleFxScratch& scratch, RowWorkers& workers) {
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

}  // namespace zorvane::render
