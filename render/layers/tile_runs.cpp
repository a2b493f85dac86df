/*
 * Draws one layer row by decoding a whole tile row per map entry, collecting the indices in a
 * local buffer and flushing it in pieces. Rejected tiles and hidden black become zeros, which
 * keeps every piece contiguous.
 */
#include "render/layers/tile_runs.h"

#include <algorithm>
#include <array>
#include <span>

namespace zorvane::render {

void draw_tile_runs(Framebuffer& target, int32_t y, int64_t first, int64_t end,
                    const TileRunRow& row) {
  const int64_t map_width = row.layer.map_width();
  const int64_t edge = row.layer.edge();
  const uint32_t fine_row = row.map_row % static_cast<uint32_t>(edge);
  // The row is gathered tile by tile (a skipped tile leaves zeros) and written in long pieces.
  constexpr int64_t kPiece = 512;
  // A flush follows as soon as count reaches 512, so a tile starts at 511 at the latest and ends
  // by 527; the 16 spare bytes hold that overhang.
  std::array<uint8_t, kPiece + 16> gathered;
  int64_t piece_x = first, count = 0;
  const auto flush = [&] {
    target.set_indexed_row(static_cast<int32_t>(piece_x), y,
                           std::span<const uint8_t>(gathered.data(), static_cast<size_t>(count)));
    piece_x += count;
    count = 0;
  };
  for (int64_t x = first; x < end;) {
    const auto mx = static_cast<uint32_t>(wrap_to(x + row.map_shift, map_width));
    const int64_t fine = mx % edge;
    // The first tile may begin midway: fine 5 with edge 8 leaves 3 columns. Later ones start at
    // fine 0, and the last is cut at end.
    const int64_t piece_end = std::min(x - fine + edge, end);
    const int64_t length = piece_end - x;
    uint8_t* const out = gathered.data() + count;
    const uint16_t entry = row.layer.entry_at(*row.vram, mx, row.map_row);
    if (pass_accepts(row.pass, entry)) {
      uint8_t decoded[16] = {};
      row.layer.decode_row(*row.vram, entry, fine_row, decoded);
      if (row.hide_black != nullptr) {
        for (uint8_t& index : decoded) {
          if (index != 0 && is_black(*row.hide_black, index)) index = 0;
        }
      }
      std::copy_n(decoded + fine, length, out);
    } else {
      std::fill_n(out, length, uint8_t{0});
    }
    count += length;
    x = piece_end;
    if (count >= kPiece) flush();
  }
  if (count > 0) flush();
}

}  // namespace zorvane::render
