// Reading the console's second background layer straight from video memory: the map word of a
// tile and the 4-bit colour index of a pixel of an 8 x 8 character.
#pragma once

#include <cstdint>

#include "simulation/console/tavi_ppu_state.h"

namespace zorvane::render {

inline uint16_t vram_word(const simulation::TaviPpuState& ppu, uint32_t word) {
  const uint32_t at = (word & 0x7FFF) * 2;
  return static_cast<uint16_t>(ppu.vram[at] | ppu.vram[at + 1] << 8);
}

// The BG2 map word index of tile (tx, ty): 32 x 32 screens, the second one to the right when
// the map is 64 tiles wide.
inline uint32_t bg2_map_word_index(const simulation::TaviPpuState& ppu, uint32_t tx, uint32_t ty) {
  const uint32_t wide = ppu.bg2_map_size & 1;
  return ((((ty & 31) << 5) | (tx & 31) | ((((ty >> 5) << wide) + (tx >> 5)) << 10)) +
          ppu.bg2_map_base) &
         0x7FFF;
}

// The colour index (0-15) at (px, py) of a 4-bit planar character; `base` is its VRAM byte.
inline uint32_t character_pixel(const simulation::TaviPpuState& ppu, uint32_t base, uint32_t px,
                                uint32_t py) {
  const uint32_t row = base + 2 * (py & 7);
  const uint32_t bit = 7 - (px & 7);
  uint32_t colour = 0;
  const uint32_t planes[4] = {row, row + 1, row + 16, row + 17};
  for (uint32_t plane = 0; plane < 4; ++plane)
    colour |= ((ppu.vram[planes[plane] & 0xFFFF] >> bit) & 1U) << plane;
  return colour;
}

// The VRAM byte of BG2 character `character` (0-1023).
inline uint32_t bg2_character_base(const simulation::TaviPpuState& ppu, uint32_t character) {
  return (uint32_t{ppu.bg2_char_base} * 2 + (character & 1023) * 32) & 0xFFFF;
}

}  // namespace zorvane::render
