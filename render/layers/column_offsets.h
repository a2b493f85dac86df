// Mode 2's per-column vertical offsets of layer 2: 32 words in video memory, one per tile column
// of the game area. A wide framebuffer needs values left and right of those 32 columns too, so
// they are extrapolated: along the line through the first and last entries, or, for full-width
// drawing, along a least-squares line through all of them.
#pragma once

#include <array>
#include <cstdint>

#include "render/layers/tile_layer.h"

namespace zorvane::render {

class ColumnOffsets {
 public:
  static constexpr int32_t kNone = -1;
  static constexpr uint32_t kTableAddress = 24384;  // VRAM bytes 24,384..24,447
  static constexpr uint32_t kEntries = 32;

  struct Rules {
    // Full-width drawing on a framebuffer wider than 256: the least-squares line.
    bool wide = false;
    // The period against which successive entries are unwrapped for the line: the map height,
    // or 8,192 while a terrain switch is on.
    uint32_t unwrap_range = 8192;
    // The first entry is sign-extended from 13 bits instead of reduced modulo the range (a valid
    // surface band keeps offsets signed).
    bool sign_extend_first = false;
    // A negative value exactly halfway between integers rounds towards zero (no terrain switch).
    bool negative_halves_towards_zero = false;
  };

  ColumnOffsets(const Vram& vram, const Rules& rules);

  // The offset (0..8191) for column k (the screen column minus the origin plus the row's fine
  // scroll), or kNone where no entry applies.
  int32_t value(int64_t k) const;

 private:
  std::array<uint16_t, kEntries> entries_{};
  uint32_t applying_ = 0;
  bool least_squares_ = false;
  // Straight extrapolation: difference and index distance of the last and first applying entries.
  int64_t difference_ = 0;
  int64_t distance_ = 0;
  // The least-squares line over (entry + 1, unwrapped value).
  double slope_ = 0;
  double intercept_ = 0;
  bool negative_halves_towards_zero_ = false;
  bool wide_ = false;

  bool applies(uint32_t j) const { return (entries_[j] & 0x4000) != 0; }
  int64_t raw(uint32_t j) const { return entries_[j] & 0x1FFF; }
  void fit_line(uint32_t range, bool sign_extend_first);
};

// The low 13 bits of a value as a signed number.
constexpr int64_t sign_extend13(int64_t value) {
  return ((value & 0x1FFF) ^ 0x1000) - 0x1000;
}

}  // namespace zorvane::render
