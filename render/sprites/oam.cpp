/*
 * Decodes and rewrites entries of the packed sprite table and fetches sprite pixels from video
 * memory. An entry is split between its four bytes and two bits of a shared high-table byte, so
 * reads and writes combine both places. Pixel lookups first turn a tile number into a byte
 * address, then planar_value gathers one bit from each of four planes and wraps addresses at 64
 * KiB.
 */
#include "render/sprites/oam.h"

#include <cstddef>

namespace zorvane::render {

namespace {

// The 4bpp value at bit (7 - column) of the plane bytes a, a + 1, a + 16 and a + 17.
uint32_t planar_value(const std::array<uint8_t, 0x10000>& vram, uint32_t address, uint32_t column) {
  const unsigned bit = 7 - column % 8;
  uint32_t value = 0;
  const uint32_t offsets[4] = {0, 1, 16, 17};
  for (uint32_t plane = 0; plane < 4; ++plane) {
    value |= ((vram[(address + offsets[plane]) & 0xFFFF] >> bit) & 1U) << plane;
  }
  return value;
}

}  // namespace

// `index` must be below 128. Entry 5 takes its high bits from byte 513, shifted down by 2; x bits
// of 500 read as -12.
OamEntry read_oam_entry(const Oam& oam, uint32_t index) {
  OamEntry e;
  const uint32_t base = index * 4;
  const uint32_t high = oam[kOamHighTable + index / 4] >> oam_high_shift(index);
  e.x_bits = oam[base] | (high & 1U) << 8;
  e.x = e.x_bits >= 256 ? static_cast<int32_t>(e.x_bits) - 512 : static_cast<int32_t>(e.x_bits);
  e.y = oam[base + 1];
  e.tile_byte = oam[base + 2];
  e.attributes = oam[base + 3];
  e.large = (high & 2U) != 0;
  return e;
}

void write_oam_position(Oam& oam, uint32_t index, int64_t x, int64_t y) {
  // The remainder of a negative number is negative in C++, hence the second addition: x = -3
  // becomes 509, stored as low byte 253 with bit 8 set.
  const auto bits = static_cast<uint32_t>(((x % 512) + 512) % 512);
  oam[index * 4] = static_cast<uint8_t>(bits);
  oam[index * 4 + 1] = static_cast<uint8_t>(((y % 256) + 256) % 256);
  uint8_t& high = oam_high_byte(oam, index);
  const uint32_t shift = oam_high_shift(index);
  // Four entries share this byte, so just this entry's x bit is replaced; its size bit and the
  // neighbours' bits survive.
  high = static_cast<uint8_t>((high & ~(1U << shift)) | (bits >> 8) << shift);
}

uint32_t sprite_size(uint8_t obsel, bool large) {
  static constexpr uint32_t kSizes[6][2] = {{8, 16},  {8, 32},  {8, 64},
                                            {16, 32}, {16, 64}, {32, 64}};
  const uint32_t row = obsel >> 5;
  return kSizes[row > 5 ? 5 : row][large ? 1 : 0];
}

uint32_t sprite_tile_address(uint8_t obsel, uint32_t tile) {
  uint32_t base = (obsel & 7U) * 16384;
  // With obsel 2, tile 0x161 starts at 32,768 + 8,192 + 97 x 32 = 44,064.
  if ((tile & 0x100) != 0) base += 8192 + ((obsel >> 3) & 3U) * 8192;
  return (base + (tile & 0xFF) * 32) & 0xFFFF;
}

uint32_t sprite_value(const std::array<uint8_t, 0x10000>& vram, uint32_t first_tile, uint32_t sx,
                      uint32_t sy, uint32_t size, uint32_t flips) {
  // Mirroring spans the whole sprite, so its tiles swap places too: in a 16-pixel sprite,
  // h-flipped column 0 reads column 15, in the second tile.
  const uint32_t fx = (flips & 1) != 0 ? size - 1 - sx : sx;
  const uint32_t fy = (flips & 2) != 0 ? size - 1 - sy : sy;
  const uint32_t address = (first_tile + (fy / 8) * 512 + (fx / 8) * 32 + (fy % 8) * 2) & 0xFFFF;
  return planar_value(vram, address, fx);
}

std::vector<uint8_t> object_inks(const simulation::TaviPpuState& state, uint32_t tile,
                                 uint32_t size) {
  std::vector<uint8_t> inks(std::size_t{size} * size);
  const bool second_table = (tile & 0x100) != 0;
  const uint32_t second_base = sprite_tile_address(state.obsel, 0x100);
  for (uint32_t y = 0; y < size; ++y) {
    for (uint32_t x = 0; x < size; ++x) {
      const uint32_t tile_offset = x / 8 + (y / 8) * 16;
      uint32_t address;
      if (second_table) {
        address = second_base + ((tile & 0xFF) + tile_offset) * 32 + (y % 8) * 2;
      } else {
        // Two obsel bits are enough here: the third would add 65,536 bytes, which wraps to
        // nothing.
        address = ((tile_offset + (state.obsel & 3U) * 512 + tile) & 2047) * 32 + (y % 8) * 2;
      }
      inks[std::size_t{y} * size + x] = static_cast<uint8_t>(planar_value(state.vram, address, x));
    }
  }
  return inks;
}

}  // namespace zorvane::render
