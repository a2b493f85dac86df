/*
 * Fills one layer-2 row by turning each drawn column into one map cell lookup. The entry point
 * works out the row's scrolls, masks and first map column once and packs them into a setup record.
 * It then picks one of four instantiations of the pixel loop, so the tests for column offsets and
 * hidden black are settled before the loop starts.
 */
#include "render/layers/layer2_lookup_row.h"

namespace zorvane::render {

namespace {

// What every pixel of one lookup row shares.
struct LookupRowSetup {
  const Layer2Tiles* tiles = nullptr;
  const int32_t* offsets = nullptr;  // per drawn column; null while the table is off
  const Cgram* cgram = nullptr;
  int64_t y = 0;
  int64_t scroll_y = 0;
  uint32_t first_map_column = 0;
  uint32_t width_mask = 0;  // map sizes are powers of two
  uint32_t height_mask = 0;
};

// Pixel by pixel through the map's cells, with every table in a local (stores through the byte
// pointer would otherwise reload them) and no branch.
template <bool kOffsets, bool kHideBlack>
void fill_lookup_pixels(const LookupRowSetup& r, size_t count, uint8_t* colours) {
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
    const uint32_t cell = cells[size_t{my >> 3} * cells_wide + (mx >> 3)];
    // A pixel's place in its 8 x 8 cell is row * 8 + column: my 13 and mx 10 give 5 * 8 + 2 = 42.
    // The XOR lets the cell's low bits mirror that place without a branch; three set low bits turn
    // column 2 into 5.
    const uint32_t value = values[(cell ^ ((my & 7) * 8 + (mx & 7))) & Layer2Tiles::kCellPlace];
    auto index = static_cast<uint8_t>(value != 0 ? (cell >> 24) + value : 0);
    if constexpr (kHideBlack) {
      if (is_black(cgram, index)) index = 0;
    }
    colours[i] = index;
  }
}

}  // namespace

void fill_layer2_lookup_row(const Layer2Frame& f, int64_t y, int64_t x0, int64_t x1,
                            uint8_t* colours) {
  // Must come before the count is taken: a negative x1 - x0 would become a huge size_t.
  if (x1 <= x0) return;
  const Layer2Options& o = f.options;
  const int64_t scroll_x = f.horizontal_scroll(y);
  const int64_t dx = x0 - o.origin_x;
  LookupRowSetup r;
  r.tiles = &*f.tiles;
  r.offsets = f.column_offsets_from(dx + (scroll_x & 7));
  r.cgram = &f.state.cgram;
  r.y = y;
  r.scroll_y = f.vertical_scroll(y);
  r.width_mask = static_cast<uint32_t>(f.map_width - 1);
  r.height_mask = static_cast<uint32_t>(f.map_height - 1);
  // The mask also wraps sums below zero: -3 in a map 512 wide becomes column 509.
  r.first_map_column = static_cast<uint32_t>((scroll_x + dx) & r.width_mask);
  const auto count = static_cast<size_t>(x1 - x0);
  const bool offsets = r.offsets != nullptr;
  if (offsets && !o.transparent_black) {
    return fill_lookup_pixels<true, false>(r, count, colours);
  }
  if (offsets) return fill_lookup_pixels<true, true>(r, count, colours);
  if (!o.transparent_black) return fill_lookup_pixels<false, false>(r, count, colours);
  fill_lookup_pixels<false, true>(r, count, colours);
}

}  // namespace zorvane::render
