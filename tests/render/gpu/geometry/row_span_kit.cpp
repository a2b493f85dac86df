/*
 * Builds grids of one-row raster commands on the CPU and turns such a grid into a command list
 * that can serve as the reference for a GPU draw. The two painted builders start from a grid of
 * empty records and overwrite the rows a span covers, so an untouched row stays empty and is
 * skipped by the conversion. The conversion walks the records span by span, which makes a later
 * span paint over an earlier one. It splits wave-flagged spans into single pixels, because
 * neighbouring columns can move by different numbers of rows.
 */
#include "tests/render/gpu/geometry/row_span_kit.h"

#include <algorithm>
#include <array>

#include "tests/support/framebuffer_diff.h"

namespace zorvane::render::testing {

namespace {

// The 16 by 16 texture of span 1 starts at offset 0 and takes 256 bytes, so mask bits placed here
// do not overlap it.
constexpr uint32_t kMaskOffset = 4096;
// One wave period. The lookup masks its index with 15, so the table must keep 16 entries.
constexpr std::array<int32_t, 16> kWaveRows = {0, 1,  2,  3,  3,  3,  2,  1,
                                               0, -1, -2, -3, -3, -3, -2, -1};

// Record (span, row) covering columns [left, right) of its row.
RasterCommand span_row(const RasterCommand& model, int32_t row, int32_t left, int32_t right) {
  RasterCommand c = model;
  c.left = left;
  c.right = right;
  c.top = row;
  c.bottom = row + 1;
  return c;
}

}  // namespace

SpanGrid empty_grid(uint32_t span_count, uint32_t width, uint32_t height) {
  SpanGrid grid{span_count, width, height, {}, {}};
  grid.records.resize(size_t{span_count} * height);
  for (uint32_t s = 0; s < span_count; ++s) {
    for (uint32_t y = 0; y < height; ++y)
      grid.at(s, y) = span_row({}, static_cast<int32_t>(y), 0, 0);
  }
  return grid;
}

SpanGrid model_spans(uint32_t width, uint32_t height, uint32_t seed) {
  constexpr uint32_t kSpans = 6;
  SpanGrid grid = empty_grid(kSpans, width, height);
  // One bit per column, rounded up to whole 32-bit words: a width of 300 gives 10 words, or 40
  // bytes a row.
  const uint32_t mask_row_bytes = (width + 31) / 32 * 4;
  grid.texels = pattern_bytes(kMaskOffset + mask_row_bytes * height, seed);
  const auto w = static_cast<int32_t>(width);
  const auto h = static_cast<int32_t>(height);
  for (int32_t y = 0; y < h; ++y) {
    const auto row = static_cast<uint32_t>(y);
    // 0: a dithered face with surfaces and geometry plane 1, its width changing by row.
    RasterCommand face{.even = 30, .odd = 31, .dither = 1, .tag = 0};
    face.has_surface = kWritesSurface | (1U << 1);
    face.surface = {0.0F, 0.0F, 1.0F, static_cast<float>(y)};
    grid.at(0, row) = span_row(face, y, w / 4 + y % 7 - 9, w / 2 + y);
    // 1: affine texture rows in the middle third.
    if (y >= h / 3 && y < 2 * h / 3) {
      RasterCommand texture{.tag = 4, .texture_offset = 0, .u_mask = 15, .v_mask = 15};
      texture.colour_base = 100, texture.u = 0x0100 * y, texture.v = 0x0080 + 0x0010 * y;
      texture.du = 0x0090, texture.dv = -0x0031, texture.textured = 1;
      texture.has_surface = kWritesSurface, texture.surface = {1.0F, 0.0F, 0.0F, 2.0F};
      grid.at(1, row) = span_row(texture, y, w / 3, w - 20 - y);
    }
    // 2: a masked fill over most of the frame.
    RasterCommand masked{.even = 50, .odd = 50, .tag = 0, .texture_offset = kMaskOffset};
    masked.u_mask = mask_row_bytes, masked.v_mask = height, masked.scroll_y = kSolidMasked;
    // Rows 1, 5, 9 and so on keep their empty record, which leaves gaps inside the span.
    if (y % 4 != 1) grid.at(2, row) = span_row(masked, y, 12, w - 30);
    // 3: an outline drawn at its two ends only.
    RasterCommand outline{.even = 60, .odd = 60, .tag = 1, .scroll_y = kSolidColumnsOnly};
    // u and v repeat the span's first and last columns: row 10 covers [50, 86) with u 50 and v 85.
    // At row 34 left and right meet at 74, so the outline is empty from there down.
    outline.u = 40 + y, outline.v = 90 - y / 2;
    grid.at(3, row) = span_row(outline, y, 40 + y, 91 - y / 2);
    // 4: a tagged band with surfaces across the middle rows, reaching past both edges.
    if (y >= h / 2 - 5 && y < h / 2 + 5) {
      RasterCommand band{.even = 80, .odd = 80, .tag = 5, .has_surface = kWritesSurface};
      band.surface = {0.5F, 0.5F, 0.5F, 9.0F};
      grid.at(4, row) = span_row(band, y, -8, w + 8);
    }
    // 5: a wave-flagged fill near the top.
    if (y >= 5 && y < 15) {
      RasterCommand wave{.even = 70, .odd = 70, .tag = 0, .scroll_y = kSolidPassMarker};
      grid.at(5, row) = span_row(wave, y, w / 3, w / 3 + 80);
    }
  }
  return grid;
}

SpanGrid background_spans(uint32_t width, uint32_t height) {
  SpanGrid grid = empty_grid(3, width, height);
  grid.texels = pattern_bytes(64, 3);
  const auto w = static_cast<int32_t>(width);
  for (int32_t y = 0; y < static_cast<int32_t>(height); ++y) {
    const auto row = static_cast<uint32_t>(y);
    RasterCommand sky{.even = 1, .odd = 1, .tag = 2, .has_surface = kWritesSurface};
    sky.surface = {0.0F, 0.0F, 1.0F, 5.0F};
    grid.at(0, row) = span_row(sky, y, 0, w);
    if (y % 3 == 0) {
      grid.at(1, row) = span_row({.even = 2, .odd = 7, .dither = 1, .tag = 0}, y, 0, w);
    }
    grid.at(2, row) = span_row({.even = 3, .odd = 3, .tag = 3}, y, w / 2, w);
  }
  return grid;
}

int32_t wave_row_offset(int16_t phase, uint32_t offset, uint32_t x) {
  const auto shifted = static_cast<int16_t>(phase + static_cast<int32_t>(x));
  // Two neighbouring columns share a table entry because of the shift. With phase -7, offset 5 and
  // x 100, shifted is 93, the index is 46 + 5 - 1 = 50, masked to 2, and the pixel moves down 2
  // rows.
  return kWaveRows[static_cast<uint32_t>((shifted >> 1) + static_cast<int32_t>(offset) - 1) & 15];
}

RasterCommands spans_as_commands(const SpanGrid& grid, bool wave_rows, int16_t wave_phase,
                                 uint32_t wave_offset) {
  RasterCommands list(grid.width, grid.height);
  list.texels = grid.texels;
  const auto h = static_cast<int32_t>(grid.height);
  for (uint32_t s = 0; s < grid.span_count; ++s) {
    for (uint32_t y = 0; y < grid.height; ++y) {
      const RasterCommand& c = grid.at(s, y);
      if (c.left >= c.right) continue;
      const bool waved = wave_rows && c.textured == 0 && (c.scroll_y & kSolidPassMarker) != 0;
      if (!waved) {
        list.add(c);
        continue;
      }
      // Clamped here because the loop emits a command for each column, and columns outside the
      // frame would only add useless ones.
      const int32_t first = std::max(c.left, 0);
      const int32_t end = std::min(c.right, static_cast<int32_t>(grid.width));
      for (int32_t x = first; x < end; ++x) {
        const int32_t moved =
            static_cast<int32_t>(y) + wave_row_offset(wave_phase, wave_offset & 15, x);
        // A pixel moved above or below the frame is dropped; it does not wrap to the other edge.
        if (moved < 0 || moved >= h) continue;
        list.add(span_row(c, moved, x, x + 1));
      }
    }
  }
  return list;
}

}  // namespace zorvane::render::testing
