// A palette entry as the frame post-processing and the GPU upload see it.
#pragma once

#include <cstdint>

namespace zorvane::render {

struct Rgba8 {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 0;

  bool operator==(const Rgba8&) const = default;
};

static_assert(sizeof(Rgba8) == 4);

// A console BGR555 colour (red in bits 0-4): each 5-bit channel c becomes (c << 3) | (c >> 2),
// so 31 reaches 255 exactly.
constexpr Rgba8 rgba_from_bgr555(uint16_t colour) {
  const auto expand = [](unsigned c) { return static_cast<uint8_t>((c << 3) | (c >> 2)); };
  return {expand(colour & 0x1F), expand((colour >> 5) & 0x1F), expand((colour >> 10) & 0x1F), 255};
}

}  // namespace zorvane::render
