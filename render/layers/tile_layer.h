// The picture unit's tile and tile-map formats, shared by the three background layers and the
// tunnel fit: where a layer's map entries and tile rows lie in video memory and how a map pixel
// becomes a palette index.
#pragma once

#include <array>
#include <cstdint>

#include "render/software/rounding.h"
#include "simulation/console/tavi_ppu_state.h"

namespace zorvane::render {

using Vram = std::array<uint8_t, 0x10000>;
using Cgram = std::array<uint16_t, 256>;

// Which tiles a call draws, by bit 13 (priority) of their map entries.
enum class TilePriorityPass : uint32_t { kBoth = 0, kLowOnly = 1, kHighOnly = 2 };

constexpr bool pass_accepts(TilePriorityPass pass, uint16_t entry) {
  const bool high = (entry & 0x2000) != 0;
  return pass == TilePriorityPass::kBoth || (pass == TilePriorityPass::kHighOnly) == high;
}

// A palette index whose colour has its low 15 bits zero: what "transparent black" hides.
constexpr bool is_black(const Cgram& cgram, uint8_t index) {
  return (cgram[index] & 0x7FFF) == 0;
}

// One layer's geometry from its registers. Map entry: bits 0-9 tile, 10-12 palette, 13 priority,
// 14 horizontal flip, 15 vertical flip.
struct TileLayer {
  uint16_t char_base = 0;  // VRAM word address of tile 0
  uint16_t map_base = 0;   // VRAM word address of the first 32 x 32 screen
  uint8_t map_size = 0;    // bit 0: 64 tiles wide, bit 1: 64 tiles high
  bool large_tiles = false;
  uint8_t bits_per_pixel = 4;  // 2, 4 or 8

  static TileLayer bg1(const simulation::TaviPpuState& state);  // 8bpp in mode 3, else 4bpp
  static TileLayer bg2(const simulation::TaviPpuState& state);  // always 4bpp
  static TileLayer bg3(const simulation::TaviPpuState& state);  // always 2bpp

  uint32_t edge() const { return large_tiles ? 16 : 8; }
  uint32_t tiles_wide() const { return (map_size & 1) != 0 ? 64 : 32; }
  uint32_t tiles_high() const { return (map_size & 2) != 0 ? 64 : 32; }
  uint32_t map_width() const { return tiles_wide() * edge(); }
  uint32_t map_height() const { return tiles_high() * edge(); }

  // The entry of tile (tile_x, tile_y), both inside the map.
  uint16_t entry(const Vram& vram, uint32_t tile_x, uint32_t tile_y) const;
  // The entry under map pixel (mx, my), both inside the map.
  uint16_t entry_at(const Vram& vram, uint32_t mx, uint32_t my) const {
    return entry(vram, mx / edge(), my / edge());
  }

  // The raw value (0 transparent) of pixel (fx, fy) of an entry's tile, both below edge():
  // flips mirror within the edge, a large tile's right and lower halves are tiles +1 and +16.
  uint32_t value(const Vram& vram, uint16_t entry, uint32_t fx, uint32_t fy) const;
  // The value of one 8 x 8 tile's pixel: planes at +0/+1, +16/+17, +32/+33, +48/+49 of a row.
  uint32_t tile_value(const Vram& vram, uint32_t tile, uint32_t row, uint32_t column) const;

  // The palette index of a value under an entry's palette; 0 stays 0 (transparent).
  uint8_t palette_index(uint16_t entry, uint32_t value) const {
    if (value == 0) return 0;
    const uint32_t palette = (entry >> 10) & 7;
    if (bits_per_pixel == 2) return static_cast<uint8_t>(palette * 4 + value);
    if (bits_per_pixel == 4) return static_cast<uint8_t>(palette * 16 + value);
    return static_cast<uint8_t>(value);
  }
  uint8_t index(const Vram& vram, uint16_t entry, uint32_t fx, uint32_t fy) const {
    return palette_index(entry, value(vram, entry, fx, fy));
  }
  // The palette index at map pixel (mx, my), both inside the map, whatever its priority.
  uint8_t index_at(const Vram& vram, uint32_t mx, uint32_t my) const {
    return index(vram, entry_at(vram, mx, my), mx % edge(), my % edge());
  }

  // Row `row` (0-7) of one 8 x 8 tile as eight raw values, byte c the value of column c.
  uint64_t tile_row_values(const Vram& vram, uint32_t tile, uint32_t row) const;
  // All of one 8 x 8 tile: its 64 raw values row by row into out[0..63].
  void tile_values(const Vram& vram, uint32_t tile, uint8_t* out) const;

  // Row fy of an entry's tile as edge() palette indices (0 transparent), flips applied.
  void decode_row(const Vram& vram, uint16_t entry, uint32_t fy, uint8_t* out) const;
};

// The console's picture is 256 columns wide: the game area of a wider framebuffer.
inline constexpr int64_t kGameWidth = 256;

// The columns a layer call draws: the 256-column game area from `origin_x`, or the whole width
// with `full_width`, clipped to the target.
struct ColumnRange {
  int64_t first = 0;
  int64_t end = 0;  // exclusive
};

constexpr ColumnRange drawn_columns(int32_t origin_x, bool full_width, uint32_t logical_width) {
  if (full_width) return {0, logical_width};
  const int64_t first = origin_x < 0 ? 0 : origin_x;
  const int64_t end = int64_t{origin_x} + kGameWidth;
  return {first, end < logical_width ? end : int64_t{logical_width}};
}

// Map coordinates wrap in both directions: the non-negative remainder.
constexpr int64_t wrap_to(int64_t value, int64_t size) {
  return floor_modulo(value, size);
}

}  // namespace zorvane::render
