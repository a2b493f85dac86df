// Layers 1 and 3: a tile map scrolled by its registers over a range of columns, with mosaic,
// transparent black and the text outline of layer 1.
#pragma once

#include <cstdint>

#include "render/layers/tile_layer.h"
#include "render/software/framebuffer.h"

namespace zorvane::render {

struct PlainLayer {
  TileLayer layer;
  int64_t scroll_x = 0;
  int64_t scroll_y = 0;
  int64_t mosaic = 1;  // block size; 1 for none
  int64_t origin_x = 0;
  int64_t first_column = 0;  // drawn columns [first_column, end_column)
  int64_t end_column = 0;
  TilePriorityPass pass = TilePriorityPass::kBoth;
  bool transparent_black = false;
  bool text_outline = false;
};

// Runs of tile rows without mosaic and outline, a sample per pixel otherwise; both write the same
// pixels in the same order.
void draw_plain_layer(const Vram& vram, const Cgram& cgram, const PlainLayer& plain,
                      Framebuffer& target);

}  // namespace zorvane::render
