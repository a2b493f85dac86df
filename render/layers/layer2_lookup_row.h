// Layer-2 rows whose every pixel is one map lookup under its column's offset, the per-pixel
// path's common case on planet surfaces: filled into a row buffer with no branch per pixel.
#pragma once

#include <cstdint>

#include "render/layers/layer2_frame.h"

namespace zorvane::render {

// Row y (no mosaic) over the columns [x0, x1): colours[i] for column x0 + i, 0 where nothing is
// written, as the per-pixel rules give them when only the map lookup applies. Needs the frame's
// tile cache.
void fill_layer2_lookup_row(const Layer2Frame& f, int64_t y, int64_t x0, int64_t x1,
                            uint8_t* colours);

}  // namespace zorvane::render
