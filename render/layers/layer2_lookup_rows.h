// Layer-2 rows whose every pixel is one map lookup under its column's offset, the per-pixel
// path's common case on planet surfaces: filled into row buffers from the frame's cell table, a
// row at a time or a band of rows column by column.
#pragma once

#include <cstdint>

#include "render/layers/layer2_frame.h"

namespace zorvane::render {

// Rows a lookup band fills at once.
inline constexpr uint32_t kLayer2LookupBand = 8;

// Rows [y, y + rows), rows 1 or kLayer2LookupBand, over the columns [x0, x1): colours[r (x1 - x0)
// + i] for column x0 + i of row y + r, 0 where nothing is written, as the per-pixel rules give
// them when only the map lookup applies (no mosaic). The rows must share their horizontal and
// vertical scroll. Needs the frame's tile cache.
void fill_layer2_lookup_rows(const Layer2Frame& f, int64_t y, uint32_t rows, int64_t x0, int64_t x1,
                             uint8_t* colours);

}  // namespace zorvane::render
