// The fast way to draw a layer row: whole tile rows decoded at once and written as runs.
#pragma once

#include <cstdint>

#include "render/layers/tile_layer.h"
#include "render/software/framebuffer.h"

namespace zorvane::render {

struct TileRunRow {
  const Vram* vram = nullptr;
  TileLayer layer;
  uint32_t map_row = 0;   // inside the map
  int64_t map_shift = 0;  // map column of screen column x: x + map_shift, wrapped to the map
  TilePriorityPass pass = TilePriorityPass::kBoth;
  const Cgram* hide_black = nullptr;  // set: colours that are black are transparent too
};

// Writes logical row y over the screen columns [first, end) with set_indexed_row, gathered tile
// by tile into long pieces, left to right: the same writes in the same order as a set per opaque
// pixel.
void draw_tile_runs(Framebuffer& target, int32_t y, int64_t first, int64_t end,
                    const TileRunRow& row);

}  // namespace zorvane::render
