// Everything one layer-2 draw decides before its first pixel: the scroll source of each row, the
// column-offset table, the tunnel margin, the clamps, the drawn columns, and (for the per-pixel
// path) every map entry and every decoded tile. Built on the calling thread and then only read,
// so the bands can share it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "render/layers/column_offsets.h"
#include "render/layers/layer2.h"

namespace zorvane::render {

// The layer's map entries and 8 x 8 tile values, read once per call.
class Layer2Tiles {
 public:
  // `pass` is the priority filter the cells apply.
  Layer2Tiles(const Vram& vram, const TileLayer& layer, TilePriorityPass pass);

  uint16_t entry_at(uint32_t mx, uint32_t my) const {
    return entries_[size_t{my >> edge_shift_} * tiles_wide_ + (mx >> edge_shift_)];
  }
  // Palette index (0 transparent) of pixel (fx, fy) of an entry's tile, fx and fy below the edge.
  uint8_t index(uint16_t entry, uint32_t fx, uint32_t fy) const {
    const uint32_t last = edge_ - 1;
    if ((entry & 0x4000) != 0) fx = last - fx;
    if ((entry & 0x8000) != 0) fy = last - fy;
    const uint32_t tile = ((entry & 0x3FF) + (fx >= 8 ? 1 : 0) + (fy >= 8 ? 16 : 0)) & 0x3FF;
    const uint32_t value = values_[tile * 64 + (fy & 7) * 8 + (fx & 7)];
    return value == 0 ? 0 : static_cast<uint8_t>(((entry >> 10) & 7) * 16 + value);
  }
  uint8_t index_at(uint32_t mx, uint32_t my) const {
    return index(entry_at(mx, my), mx % edge_, my % edge_);
  }

  // One word per 8 x 8 cell of the map (cells_wide() a row), the entry's work done once: pixel
  // (fx, fy) of the cell has its value at cell_values()[(word ^ (fy * 8 + fx)) & kCellPlace],
  // flips and a large tile's quarters included, and its palette's first index in bits 24-31.
  // Cells whose entry the priority filter drops point at 64 zero values.
  static constexpr uint32_t kCellPlace = 0x1FFFF;
  const uint32_t* cells() const { return cells_.data(); }
  uint32_t cells_wide() const { return cells_wide_; }
  const uint8_t* cell_values() const { return values_.data(); }

 private:
  std::vector<uint16_t> entries_;
  std::vector<uint8_t>
      values_;  // 1,024 tiles x 64 values, only for tiles the map uses, then 64 zeros
  uint32_t edge_;
  uint32_t edge_shift_;  // tile edges are 8 or 16: the divisions by them are shifts
  uint32_t tiles_wide_;
  std::vector<uint32_t> cells_;
  uint32_t cells_wide_;
};

class Layer2Frame {
 public:
  Layer2Frame(const simulation::TaviPpuState& state, const Layer2Options& options,
              const Framebuffer& target, TunnelMarginCache& margins, bool per_pixel);

  // Scroll sources of screen row y (rows past the captured lines use the caller's values).
  int64_t horizontal_scroll(int64_t y) const;
  int64_t vertical_scroll(int64_t y) const;
  // The row's tunnel variant has a fit, so margin pixels may continue the walls.
  bool row_fit_valid(int64_t y) const;
  // A valid row whose scroll shows the upper or lower map part: the fitted colours apply.
  bool row_takes_margin_colour(int64_t y) const;
  uint8_t margin_colour(int64_t y, int64_t map_column) const;

  // The column offset of column k (relative to the origin, plus the fine scroll).
  int32_t column_offset(int64_t k) const {
    if (!column_offsets_on) return ColumnOffsets::kNone;
    const int64_t i = k - offsets_first_;
    if (i < 0 || i >= static_cast<int64_t>(offsets_.size())) return ColumnOffsets::kNone;
    return offsets_[static_cast<size_t>(i)];
  }

  // The column offsets of k, k + 1, ... in a row (kNone where none applies), or null while the
  // table is off. Every k a drawn column asks for lies inside.
  const int32_t* column_offsets_from(int64_t k) const {
    return column_offsets_on ? offsets_.data() + (k - offsets_first_) : nullptr;
  }

  Layer2Path path() const { return path_; }

  const simulation::TaviPpuState& state;
  const Layer2Options& options;
  const TileLayer layer;
  const int64_t map_width;
  const int64_t map_height;
  const int64_t width;       // logical
  const int64_t height;      // logical
  int64_t first_column = 0;  // drawn columns [first_column, end_column)
  int64_t end_column = 0;
  uint8_t darkest = 0;
  uint8_t border = 0;
  int64_t ceiling_page = 0;  // tunnel ceiling scroll for rows 0..9, 0 for none
  int64_t mosaic = 1;
  bool tunnel_wide = false;        // tunnel on a full-width draw
  bool column_offsets_on = false;  // mode 2 with the per-column table
  bool wide_column_offsets = false;
  bool wide_tunnel_clamp = false;
  bool mode1_edge_clamp = false;  // mode 1 metadata rows outside tunnels on a full-width draw
  bool surface_band = false;
  bool floor_memory = false;
  std::optional<Layer2Tiles> tiles;  // the per-pixel path's caches

 private:
  Layer2Path path_ = Layer2Path::kPerPixel;
  const TunnelMargin* margin_ = nullptr;  // set when the margins are in use
  std::vector<int32_t> offsets_;          // column offsets for k in [offsets_first_, ...)
  int64_t offsets_first_ = 0;
};

}  // namespace zorvane::render
