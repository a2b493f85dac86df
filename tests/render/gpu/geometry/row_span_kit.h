// Row-span grids for the raster tests: span_count x height raster commands, span-major, one per
// span and frame row, as the model and overlay passes generate them, and the CPU reference of
// drawing one: the same spans written as a command list in painter's order (a wave-flagged span
// with wave rows moved pixel by pixel, as the wave table says).
#pragma once

#include <cstdint>
#include <vector>

#include "render/software/raster_commands.h"

namespace zorvane::render::testing {

struct SpanGrid {
  uint32_t span_count = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<RasterCommand> records;  // record s x height + y
  std::vector<uint8_t> texels;

  RasterCommand& at(uint32_t span, uint32_t row) { return records[size_t{span} * height + row]; }
  const RasterCommand& at(uint32_t span, uint32_t row) const {
    return records[size_t{span} * height + row];
  }
};

// An empty grid (every record's left at or right of its right).
SpanGrid empty_grid(uint32_t span_count, uint32_t width, uint32_t height);

// Painted spans of every kind the model passes produce: dithered and plain fills with surfaces,
// masked fills, two-column outlines, affine texture rows, and one wave-flagged fill.
SpanGrid model_spans(uint32_t width, uint32_t height, uint32_t seed);

// A whole-frame background grid: a few wide bands, some with surfaces.
SpanGrid background_spans(uint32_t width, uint32_t height);

// The rows of the wave table: the row a flagged span's pixel at column x moves by.
int32_t wave_row_offset(int16_t phase, uint32_t offset, uint32_t x);

// The grid as a command list of the frame's size, in painter's order; with `wave_rows` flagged
// kind-0 spans become one command per pixel at its moved row.
RasterCommands spans_as_commands(const SpanGrid& grid, bool wave_rows, int16_t wave_phase = 0,
                                 uint32_t wave_offset = 0);

}  // namespace zorvane::render::testing
