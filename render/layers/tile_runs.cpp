#include "render/layers/tile_runs.h"

#include <algorithm>
#include <span>

namespace zorvane::render {

void draw_tile_runs(Framebuffer& target, int32_t y, int64_t first, int64_t end,
                    const TileRunRow& row) {
  const int64_t map_width = row.layer.map_width();
  const int64_t edge = row.layer.edge();
  const uint32_t fine_row = row.map_row % static_cast<uint32_t>(edge);
  uint8_t decoded[16] = {};
  for (int64_t x = first; x < end;) {
    const auto mx = static_cast<uint32_t>(wrap_to(x + row.map_shift, map_width));
    const int64_t fine = mx % edge;
    const int64_t piece_end = std::min(x - fine + edge, end);
    const uint16_t entry = row.layer.entry_at(*row.vram, mx, row.map_row);
    if (pass_accepts(row.pass, entry)) {
      row.layer.decode_row(*row.vram, entry, fine_row, decoded);
      if (row.hide_black != nullptr) {
        for (uint8_t& index : decoded) {
          if (index != 0 && is_black(*row.hide_black, index)) index = 0;
        }
      }
      target.set_indexed_row(static_cast<int32_t>(x), y,
                             std::span<const uint8_t>(decoded + fine, size_t(piece_end - x)));
    }
    x = piece_end;
  }
}

}  // namespace zorvane::render
