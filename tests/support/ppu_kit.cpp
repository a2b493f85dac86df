/*
 * Encodes tiles, map entries, colours and sprites into the VRAM, CGRAM and OAM arrays of a
 * snapshot. The tile makers return plain pixel values, which write_tile splits into bit planes;
 * fill_pattern_map sends its entries through write_map_entry. The pattern makers compute
 * everything from their seed, so equal seeds give equal data.
 */
#include "tests/support/ppu_kit.h"

namespace zorvane::testing {

TilePixels solid_tile(uint8_t value) {
  TilePixels pixels;
  pixels.fill(value);
  return pixels;
}

TilePixels striped_tile(uint8_t top, uint32_t rows, uint8_t rest) {
  TilePixels pixels;
  for (uint32_t i = 0; i < pixels.size(); ++i) pixels[i] = i / 8 < rows ? top : rest;
  return pixels;
}

TilePixels pattern_tile(uint32_t seed, uint32_t limit) {
  TilePixels pixels;
  uint32_t state = seed * 2654435761U + 12345U;
  for (uint8_t& value : pixels) {
    state = state * 1103515245U + 12345U;
    const uint32_t bits = state >> 16;
    // The limit must be at least 2, since limit - 1 is the divisor. A limit of 16 gives 0 or 1 to
    // 15.
    value = (bits & 3) == 0 ? 0 : static_cast<uint8_t>(1 + (bits >> 2) % (limit - 1));
  }
  return pixels;
}

void write_tile(TaviPpuState& state, uint32_t byte_address, const TilePixels& pixels,
                uint32_t bits_per_pixel) {
  for (uint32_t row = 0; row < 8; ++row) {
    for (uint32_t plane = 0; plane < bits_per_pixel; ++plane) {
      uint8_t byte = 0;
      for (uint32_t column = 0; column < 8; ++column) {
        // Column 0 goes to bit 7, the leftmost pixel. A value of 5 sets its bit in planes 0 and 2,
        // which lie 16 bytes apart.
        byte |= static_cast<uint8_t>(((pixels[row * 8 + column] >> plane) & 1) << (7 - column));
      }
      // Planes in pairs: 0 and 1 at 2r, 2r + 1; each further pair 16 bytes on.
      state.vram[(byte_address + row * 2 + (plane / 2) * 16 + (plane & 1)) & 0xFFFF] = byte;
    }
  }
}

void fill_pattern_map(TaviPpuState& state, const MapLayout& layout, uint32_t seed) {
  const uint32_t wide = (layout.map_size & 1) != 0 ? 64 : 32;
  const uint32_t high = (layout.map_size & 2) != 0 ? 64 : 32;
  uint32_t r = seed;
  for (uint32_t ty = 0; ty < high; ++ty) {
    for (uint32_t tx = 0; tx < wide; ++tx) {
      r = r * 1103515245U + 12345U;
      const uint32_t bits = r >> 8;
      const uint32_t tile = (bits & 15) == 0 ? 0 : 1 + (bits >> 4) % 24;
      write_map_entry(
          state, layout, tx, ty,
          map_entry(tile, bits >> 9 & 7, (bits >> 12 & 3) == 0, bits >> 14 & 1, bits >> 15 & 1));
    }
  }
}

void write_map_entry(TaviPpuState& state, const MapLayout& layout, uint32_t tile_x, uint32_t tile_y,
                     uint16_t entry) {
  const uint32_t screens_per_row = (layout.map_size & 1) != 0 ? 2 : 1;
  // Each screen is 32 x 32 entries, or 1024 words. With map_size 3, tile (33, 34) is in screen 3,
  // at 3 * 1024 + 2 * 32 + 1 = 3137 words past the base; the mask wraps the sum within VRAM.
  const uint32_t word = (layout.map_base + ((tile_y / 32) * screens_per_row + tile_x / 32) * 1024 +
                         (tile_y % 32) * 32 + tile_x % 32) &
                        0x7FFF;
  state.vram[word * 2] = static_cast<uint8_t>(entry);
  state.vram[word * 2 + 1] = static_cast<uint8_t>(entry >> 8);
}

void fill_distinct_palette(TaviPpuState& state) {
  for (uint32_t i = 0; i < state.cgram.size(); ++i) {
    // Red and green together differ for the first 961 entries, and channels start at 1, so none is
    // black.
    state.cgram[i] = bgr555(1 + i % 31, 1 + (i / 31) % 31, 1 + i / 8 % 31);
  }
}

void write_oam(TaviPpuState& state, uint32_t index, const SpriteEntry& e) {
  const auto x = static_cast<uint32_t>(e.x) & 0x1FF;
  state.oam[index * 4] = static_cast<uint8_t>(x);
  state.oam[index * 4 + 1] = e.y;
  state.oam[index * 4 + 2] = static_cast<uint8_t>(e.tile);
  state.oam[index * 4 + 3] =
      static_cast<uint8_t>((e.tile >> 8 & 1) | (e.palette & 7) << 1 | (e.priority & 3) << 4 |
                           uint32_t{e.h_flip} << 6 | uint32_t{e.v_flip} << 7);
  // Four sprites share each high byte, so only this sprite's two bits are replaced. An x of -8
  // becomes 0x1F8: 0xF8 in the low table, and 1 here for bit 8. The index must stay below 128, or
  // the low entries would run into this table.
  uint8_t& high = state.oam[512 + index / 4];
  const uint32_t shift = 2 * (index % 4);
  high =
      static_cast<uint8_t>((high & ~(3U << shift)) | ((x >> 8) | uint32_t{e.large} << 1) << shift);
}

}  // namespace zorvane::testing
