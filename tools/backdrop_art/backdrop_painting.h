// The demo set's backdrop pictures: their sizes and channel layouts, and the painter that
// draws each one from noise, gradients and discs.
#pragma once

#include <cstdint>
#include <vector>

namespace zorvane::tools {

inline constexpr uint32_t kBackdropCount = 38;
inline constexpr uint32_t kFirstBackdropResource = 200;

struct PaintedBackdrop {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t channels = 3;       // 3: RGB, 4: RGBA
  std::vector<uint8_t> bytes;  // row-major, top row first
};

// Picture `index` (0-37, resource 200 + index).
PaintedBackdrop paint_backdrop(uint32_t index);

}  // namespace zorvane::tools
