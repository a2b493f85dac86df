// Builders for synthetic picture-unit snapshots: tiles, tile maps, palettes and sprite entries
// written the way the console lays them out, so a test shows the few tiles it draws.
//
//   simulation::TaviPpuState s;
//   testing::write_tile(s, 0x2000, testing::solid_tile(3), 4);         // tile 1 at base $1000
//   testing::write_map_entry(s, {.map_base = 0x0400}, 5, 2, 0x0401);    // tile 1 at column 5
//   testing::write_oam(s, 0, {.x = -8, .y = 20, .tile = 0x61, .h_flip = true});
#pragma once

#include <array>
#include <cstdint>

#include "simulation/console/tavi_ppu_state.h"

namespace zorvane::testing {

using simulation::TaviPpuState;

// The 64 values of an 8 x 8 tile, row-major.
using TilePixels = std::array<uint8_t, 64>;

TilePixels solid_tile(uint8_t value);
// Rows [0, rows) take `top`, the others `rest`.
TilePixels striped_tile(uint8_t top, uint32_t rows, uint8_t rest);
// Values 0..limit-1 from a small generator, about a quarter of them 0 (transparent).
TilePixels pattern_tile(uint32_t seed, uint32_t limit);

// Writes a tile in the console's planar format (2, 4 or 8 bits per pixel) at a VRAM byte address.
void write_tile(TaviPpuState& state, uint32_t byte_address, const TilePixels& pixels,
                uint32_t bits_per_pixel);

struct MapLayout {
  uint16_t map_base = 0;  // VRAM word address
  uint8_t map_size = 0;   // bit 0 wide, bit 1 tall
};

// Writes one tile-map entry of a layer's map.
void write_map_entry(TaviPpuState& state, const MapLayout& layout, uint32_t tile_x, uint32_t tile_y,
                     uint16_t entry);

// Fills a whole map of `layout` with entries of tiles 1..24 (about one in sixteen the empty
// tile 0) with random palettes, priorities and flips, from a small generator seeded by `seed`.
void fill_pattern_map(TaviPpuState& state, const MapLayout& layout, uint32_t seed);

// A map entry from its fields.
constexpr uint16_t map_entry(uint32_t tile, uint32_t palette = 0, bool high = false,
                             bool h_flip = false, bool v_flip = false) {
  return static_cast<uint16_t>((tile & 0x3FF) | (palette & 7) << 10 | uint32_t{high} << 13 |
                               uint32_t{h_flip} << 14 | uint32_t{v_flip} << 15);
}

// A BGR555 colour from 5-bit channels.
constexpr uint16_t bgr555(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<uint16_t>((r & 31) | (g & 31) << 5 | (b & 31) << 10);
}

// Every palette entry a distinct, non-black colour (entry 0 included), so no draw hides pixels
// as black unless a test makes a colour black.
void fill_distinct_palette(TaviPpuState& state);

struct SpriteEntry {
  int32_t x = 0;  // 9-bit signed
  uint8_t y = 0;
  uint32_t tile = 0;  // 9-bit
  uint32_t palette = 0;
  uint32_t priority = 0;
  bool h_flip = false;
  bool v_flip = false;
  bool large = false;
};

void write_oam(TaviPpuState& state, uint32_t index, const SpriteEntry& entry);

}  // namespace zorvane::testing
