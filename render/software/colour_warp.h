// The enhanced edition's colour warp: faces take pseudo-random colour entries from the
// cartridge's generator, restarted for every draw so that a pose always warps the same way.
#pragma once

#include <cstdint>

namespace zorvane::render {

class ColourWarp {
 public:
  ColourWarp() = default;
  // The cartridge seeds with the address of its projected points after six bytes per point.
  ColourWarp(uint32_t point_count, uint16_t projected_points_address)
      : seed_(static_cast<uint16_t>(6 * point_count + projected_points_address)) {}

  // The next colour entry. Entries whose top bits read 0b10 are not colours (nor textures), so
  // the generator runs on past them, 32 times at most.
  uint16_t next() {
    for (int attempt = 0; attempt < 32; ++attempt) {
      const uint32_t old = seed_;
      // Bytes swapped, rotated right through the carry, then the old seed added twice, the
      // second time with the first sum's carry.
      uint32_t r = ((old & 0xFF) << 8) | (old >> 8);
      r = (uint32_t{carry_} << 15) | (r >> 1);
      const uint32_t s1 = r + old;
      const uint32_t s2 = (s1 & 0xFFFF) + old + (s1 > 0xFFFF ? 1 : 0);
      carry_ = s2 > 0xFFFF;
      seed_ = static_cast<uint16_t>(s2 + 1);
      if ((seed_ & 0xC000) != 0x8000) return seed_;
    }
    return seed_ & 0x3FFF;
  }

 private:
  uint16_t seed_ = 0;
  bool carry_ = false;
};

}  // namespace zorvane::render
