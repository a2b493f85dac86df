// A rectangle of the layer-2 map whose scenery is unique: in the margins of a wide framebuffer the
// map repeats, and a landmark must not show up twice, so its pixels are re-sampled elsewhere in
// the map or filled.
#pragma once

#include <cstdint>

namespace zorvane::render {

struct BackgroundUniqueRegion {
  int32_t left = 0;  // map pixels; right and bottom exclusive
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  uint8_t colour_min = 0;  // the palette indices the region acts on
  uint8_t colour_max = 0;
  uint8_t fill = 0;  // palette index used where nothing is re-sampled
  // Bits 0-28 and the sign bit 31: a horizontal map offset. While bit 31 is clear, bit 29 makes
  // the region act everywhere and bit 30 only outside the game area.
  int32_t offset = 0;

  static constexpr uint32_t kAlways = 1U << 29;
  static constexpr uint32_t kOutsideOnly = 1U << 30;

  bool always() const { return (static_cast<uint32_t>(offset) & (kAlways | 1U << 31)) == kAlways; }
  bool outside_only() const {
    return (static_cast<uint32_t>(offset) & (kOutsideOnly | 1U << 31)) == kOutsideOnly;
  }
  // The offset without its flag bits; a negative offset keeps its sign extension.
  int32_t shift() const {
    const auto bits = static_cast<uint32_t>(offset);
    const uint32_t flags = kAlways | kOutsideOnly;
    return static_cast<int32_t>((bits & 1U << 31) != 0 ? bits | flags : bits & ~flags);
  }

  bool operator==(const BackgroundUniqueRegion&) const = default;
};

}  // namespace zorvane::render
