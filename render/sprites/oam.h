// The console's sprite table (OAM) and sprite images: 128 four-byte entries (x low byte, y, tile
// low byte, attributes) followed by a 32-byte high table with two bits per entry (x bit 8, large
// size). Sprite tiles are 4bpp planar, 16 tiles to a row of 512 bytes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "simulation/console/tavi_ppu_state.h"

namespace zorvane::render {

using Oam = std::array<uint8_t, 544>;

inline constexpr uint32_t kOamEntries = 128;
inline constexpr uint32_t kOamHighTable = 512;

struct OamEntry {
  int32_t x = 0;        // 9-bit signed, -256..255
  uint32_t x_bits = 0;  // the same 9 bits unsigned, 0..511
  uint8_t y = 0;
  uint8_t tile_byte = 0;
  uint8_t attributes = 0;  // bit 0 name table, 1-3 palette, 4-5 priority, 6 h-flip, 7 v-flip
  bool large = false;

  uint32_t tile() const { return tile_byte | (attributes & 1U) << 8; }  // 9-bit tile number
  uint32_t tile_low7() const { return tile_byte & 0x7FU; }
  uint32_t palette() const { return (attributes >> 1) & 7U; }
  uint32_t priority() const { return (attributes >> 4) & 3U; }
  uint32_t flips() const { return attributes >> 6; }  // bit 0 horizontal, bit 1 vertical
};

OamEntry read_oam_entry(const Oam& oam, uint32_t index);

// Writes an entry's position: x modulo 512 (bit 8 into the high table), y modulo 256.
void write_oam_position(Oam& oam, uint32_t index, int64_t x, int64_t y);

// The two high-table bits of an entry, at bits 2 (i mod 4) of byte 512 + i / 4.
inline uint8_t& oam_high_byte(Oam& oam, uint32_t index) {
  return oam[kOamHighTable + index / 4];
}
inline uint32_t oam_high_shift(uint32_t index) {
  return 2 * (index % 4);
}

// Small and large sprite edge by `obsel` bits 5-7 (values 6 and 7 repeat value 5's sizes).
uint32_t sprite_size(uint8_t obsel, bool large);

// The byte address of a sprite's first tile: name table 0 at (obsel & 7) x 16,384, table 1 a
// further 8,192 + ((obsel >> 3) & 3) x 8,192 on; modulo 65,536.
uint32_t sprite_tile_address(uint8_t obsel, uint32_t tile);

// The 4-bit value of pixel (sx, sy) of a `size` x `size` sprite whose first tile is at
// `first_tile`, flips applied: the same addressing as a recorded sprite command.
uint32_t sprite_value(const std::array<uint8_t, 0x10000>& vram, uint32_t first_tile, uint32_t sx,
                      uint32_t sy, uint32_t size, uint32_t flips);

// The size x size 4-bit values of one sprite image, row-major; name table 0 tiles wrap within
// the 2,048 tiles of video memory from the tile base (obsel & 3) x 512.
std::vector<uint8_t> object_inks(const simulation::TaviPpuState& state, uint32_t tile,
                                 uint32_t size);

}  // namespace zorvane::render
