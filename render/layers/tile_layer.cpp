#include "render/layers/tile_layer.h"

#include <cstring>

namespace zorvane::render {

namespace {

// Byte c of kSpread[b] is bit (7 - c) of b: one plane byte spread over a row's eight pixels, so
// a row's values are the planes' spreads shifted into place and or-ed together.
constexpr std::array<uint64_t, 256> make_spread() {
  std::array<uint64_t, 256> spread{};
  for (uint32_t b = 0; b < 256; ++b) {
    for (uint32_t column = 0; column < 8; ++column) {
      spread[b] |= uint64_t{(b >> (7 - column)) & 1U} << (8 * column);
    }
  }
  return spread;
}

constexpr std::array<uint64_t, 256> kSpread = make_spread();

// Row values from the plane bytes at `address` (planes 0/1 there, 2/3 at +16, 4/5 at +32, ...).
template <uint32_t kBits>
uint64_t spread_tile_row(const Vram& vram, uint32_t address) {
  uint64_t values = 0;
  for (uint32_t plane = 0; plane < kBits; ++plane) {
    values |= kSpread[vram[(address + (plane / 2) * 16 + (plane & 1)) & 0xFFFF]] << plane;
  }
  return values;
}

template <uint32_t kBits>
void spread_whole_tile(const Vram& vram, uint32_t address, uint8_t* out) {
  for (uint32_t row = 0; row < 8; ++row) {
    const uint64_t values = spread_tile_row<kBits>(vram, address + row * 2);
    std::memcpy(out + row * 8, &values, sizeof values);
  }
}

constexpr uint64_t kLowSeven = 0x7F7F7F7F7F7F7F7FULL;  // + a byte below 0x80: bit 7 set unless 0
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

}  // namespace

TileLayer TileLayer::bg1(const simulation::TaviPpuState& state) {
  return {state.bg1_char_base, state.bg1_map_base, state.bg1_map_size, state.bg1_large_tiles,
          static_cast<uint8_t>(state.bg_mode == 3 ? 8 : 4)};
}

TileLayer TileLayer::bg2(const simulation::TaviPpuState& state) {
  return {state.bg2_char_base, state.bg2_map_base, state.bg2_map_size, state.bg2_large_tiles, 4};
}

TileLayer TileLayer::bg3(const simulation::TaviPpuState& state) {
  return {state.bg3_char_base, state.bg3_map_base, state.bg3_map_size, state.bg3_large_tiles, 2};
}

uint16_t TileLayer::entry(const Vram& vram, uint32_t tile_x, uint32_t tile_y) const {
  // 32 x 32-entry screens of 1,024 words, two per row when the map is 64 tiles wide.
  const uint32_t screens_per_row = (map_size & 1) != 0 ? 2 : 1;
  const uint32_t word = (map_base + ((tile_y / 32) * screens_per_row + tile_x / 32) * 1024 +
                         (tile_y % 32) * 32 + (tile_x % 32)) &
                        0x7FFF;
  return static_cast<uint16_t>(vram[word * 2] | (vram[word * 2 + 1] << 8));
}

uint32_t TileLayer::tile_value(const Vram& vram, uint32_t tile, uint32_t row,
                               uint32_t column) const {
  const uint32_t tile_bytes = 8 * bits_per_pixel;
  const uint32_t address = char_base * 2U + tile * tile_bytes + row * 2;
  const unsigned bit = 7 - column;
  uint32_t value = 0;
  for (uint32_t pair = 0; pair < bits_per_pixel / 2U; ++pair) {
    const uint32_t at = address + pair * 16;
    value |= ((vram[at & 0xFFFF] >> bit) & 1U) << (2 * pair);
    value |= ((vram[(at + 1) & 0xFFFF] >> bit) & 1U) << (2 * pair + 1);
  }
  return value;
}

uint32_t TileLayer::value(const Vram& vram, uint16_t entry, uint32_t fx, uint32_t fy) const {
  const uint32_t last = edge() - 1;
  if ((entry & 0x4000) != 0) fx = last - fx;
  if ((entry & 0x8000) != 0) fy = last - fy;
  const uint32_t tile = ((entry & 0x3FF) + (fx >= 8 ? 1 : 0) + (fy >= 8 ? 16 : 0)) & 0x3FF;
  return tile_value(vram, tile, fy & 7, fx & 7);
}

uint64_t TileLayer::tile_row_values(const Vram& vram, uint32_t tile, uint32_t row) const {
  const uint32_t address = char_base * 2U + tile * 8U * bits_per_pixel + row * 2;
  if (bits_per_pixel == 2) return spread_tile_row<2>(vram, address);
  if (bits_per_pixel == 4) return spread_tile_row<4>(vram, address);
  return spread_tile_row<8>(vram, address);
}

void TileLayer::tile_values(const Vram& vram, uint32_t tile, uint8_t* out) const {
  const uint32_t address = char_base * 2U + tile * 8U * bits_per_pixel;
  if (bits_per_pixel == 2) return spread_whole_tile<2>(vram, address, out);
  if (bits_per_pixel == 4) return spread_whole_tile<4>(vram, address, out);
  spread_whole_tile<8>(vram, address, out);
}

void TileLayer::decode_row(const Vram& vram, uint16_t entry, uint32_t fy, uint8_t* out) const {
  const uint32_t size = edge();
  if ((entry & 0x8000) != 0) fy = size - 1 - fy;
  const bool mirrored = (entry & 0x4000) != 0;
  // Each 8-pixel half of the row is decoded from its plane bytes at once.
  for (uint32_t half = 0; half < size / 8; ++half) {
    const uint32_t tile = ((entry & 0x3FF) + half + (fy >= 8 ? 16 : 0)) & 0x3FF;
    uint64_t values = tile_row_values(vram, tile, fy & 7);
    // Byte c is column c's value; 2 and 4 bpp values (below 16) move up by the palette's base
    // where they are not 0, without a carry between bytes. 8 bpp values are the index.
    if (bits_per_pixel == 2 || bits_per_pixel == 4) {
      const uint64_t base = ((entry >> 10) & 7U) * (bits_per_pixel == 2 ? 4U : 16U);
      const uint64_t opaque = ((values + kLowSeven) & kHighBits) >> 7;
      values += opaque * base;
    }
    const uint32_t at = mirrored ? size - 8 - half * 8 : half * 8;
    if (mirrored) values = __builtin_bswap64(values);
    std::memcpy(out + at, &values, sizeof values);
  }
}

}  // namespace zorvane::render
