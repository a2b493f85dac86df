#include "render/layers/layer2_lookup_rows.h"

namespace zorvane::render {

namespace {

// What every pixel of the rows of one lookup fill shares.
struct Layer2LookupSetup {
  const Layer2Tiles* tiles = nullptr;
  const int32_t* offsets = nullptr;  // per drawn column; null while the table is off
  const Cgram* cgram = nullptr;
  int64_t y = 0;
  int64_t scroll_y = 0;
  uint32_t first_map_column = 0;
  uint32_t width_mask = 0;  // map sizes are powers of two
  uint32_t height_mask = 0;
};

// Rows column by column, with every table in a local (stores through the byte pointer would
// otherwise reload them): down a column the map rows follow one another, so a band of up to 8
// rows meets at most two cells of it, and each pixel is one value read.
template <uint32_t kRows, bool kOffsets, bool kHideBlack>
void fill_layer2_lookup_columns(const Layer2LookupSetup& r, size_t count, uint8_t* colours) {
  const uint32_t* const cells = r.tiles->cells();
  const uint8_t* const values = r.tiles->cell_values();
  const int32_t* const offsets = r.offsets;
  const Cgram& cgram = *r.cgram;
  const uint32_t cells_wide = r.tiles->cells_wide(), width_mask = r.width_mask;
  const uint32_t height_mask = r.height_mask;
  const int64_t y = r.y, scroll_y = r.scroll_y;
  uint32_t mx = r.first_map_column;
  for (size_t i = 0; i < count; ++i, mx = (mx + 1) & width_mask) {
    int64_t offset = scroll_y;
    if constexpr (kOffsets) {
      const int32_t column = offsets[i];
      offset = column != ColumnOffsets::kNone ? column : scroll_y;
    }
    const auto my = static_cast<uint32_t>((y + offset) & height_mask);
    const uint32_t* const column_cells = cells + (mx >> 3);
    const uint32_t upper = column_cells[size_t{my >> 3} * cells_wide];
    const uint32_t lower = column_cells[size_t{((my + 8) & height_mask) >> 3} * cells_wide];
    const uint32_t in_upper = 8 - (my & 7);  // rows of the band in the upper cell
    const uint32_t place = (my & 7) * 8 + (mx & 7);
    uint8_t* out = colours + i;
    for (uint32_t row = 0; row < kRows; ++row, out += count) {
      const uint32_t cell = row < in_upper ? upper : lower;
      const uint32_t value = values[(cell ^ ((place + 8 * row) & 63)) & Layer2Tiles::kCellPlace];
      auto index = static_cast<uint8_t>(value != 0 ? (cell >> 24) + value : 0);
      if constexpr (kHideBlack) {
        if (is_black(cgram, index)) index = 0;
      }
      *out = index;
    }
  }
}

Layer2LookupSetup layer2_lookup_setup(const Layer2Frame& f, int64_t y, int64_t x0) {
  const int64_t scroll_x = f.horizontal_scroll(y);
  const int64_t dx = x0 - f.options.origin_x;
  Layer2LookupSetup r;
  r.tiles = &*f.tiles;
  r.offsets = f.column_offsets_from(dx + (scroll_x & 7));
  r.cgram = &f.state.cgram;
  r.y = y;
  r.scroll_y = f.vertical_scroll(y);
  r.width_mask = static_cast<uint32_t>(f.map_width - 1);
  r.height_mask = static_cast<uint32_t>(f.map_height - 1);
  r.first_map_column = static_cast<uint32_t>((scroll_x + dx) & r.width_mask);
  return r;
}

template <uint32_t kRows>
void fill_layer2_lookup_kind(const Layer2LookupSetup& r, bool hide_black, size_t count,
                             uint8_t* colours) {
  const bool offsets = r.offsets != nullptr;
  if (offsets && !hide_black)
    return fill_layer2_lookup_columns<kRows, true, false>(r, count, colours);
  if (offsets) return fill_layer2_lookup_columns<kRows, true, true>(r, count, colours);
  if (!hide_black) return fill_layer2_lookup_columns<kRows, false, false>(r, count, colours);
  fill_layer2_lookup_columns<kRows, false, true>(r, count, colours);
}

}  // namespace

void fill_layer2_lookup_rows(const Layer2Frame& f, int64_t y, uint32_t rows, int64_t x0, int64_t x1,
                             uint8_t* colours) {
  if (x1 <= x0) return;
  const Layer2LookupSetup r = layer2_lookup_setup(f, y, x0);
  const auto count = static_cast<size_t>(x1 - x0);
  const bool hide_black = f.options.transparent_black;
  if (rows == kLayer2LookupBand) {
    return fill_layer2_lookup_kind<kLayer2LookupBand>(r, hide_black, count, colours);
  }
  fill_layer2_lookup_kind<1>(r, hide_black, count, colours);
}

}  // namespace zorvane::render
