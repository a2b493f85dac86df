// The cartridge's sine and cosine tables, copied once from the ROM.
#pragma once

#include <array>
#include <cstdint>

#include "simulation/math/fixed_point.h"

namespace zorvane::assets {
class RomImage;
class SymbolMap;
}  // namespace zorvane::assets

namespace zorvane::simulation {

// The value `fraction`/256 of the way from one sine step to the next, rounded down.
constexpr int16_t interpolate_sine_q15(int16_t from, int16_t to, unsigned fraction) {
  return wrap16(from + arithmetic_shift_right(static_cast<int32_t>(fraction) * (to - from), 8));
}

// Angles are unsigned 16-bit: 65,536 units per turn, the high byte one of 256 table steps and
// the low byte the fraction between two steps.
class TrigTables {
 public:
  // Reads "SINTAB", "COSTAB" (256 signed bytes each) and "SINTAB16" (256 Q15 words) from the
  // first ROM-space address of each symbol. The tables are unchanged when this throws.
  void load(const assets::RomImage& rom, const assets::SymbolMap& symbols);

  int8_t sin8(uint8_t step) const { return sine8_[step]; }
  int8_t cos8(uint8_t step) const { return cosine8_[step]; }

  // Linear interpolation between two SINTAB16 steps, as the cartridge's routine does it.
  int16_t sin_q15(uint16_t angle) const { return interpolate(angle >> 8, angle & 0xFF); }
  // The sine a quarter turn (64 steps) ahead, with the same fraction.
  int16_t cos_q15(uint16_t angle) const {
    return interpolate(((angle >> 8) + 64) & 0xFF, angle & 0xFF);
  }

 private:
  int16_t interpolate(unsigned step, unsigned fraction) const {
    return interpolate_sine_q15(sine16_[step], sine16_[(step + 1) & 0xFF], fraction);
  }

  std::array<int8_t, 256> sine8_{};
  std::array<int8_t, 256> cosine8_{};
  std::array<int16_t, 256> sine16_{};
};

}  // namespace zorvane::simulation
