// RGBA planes for the window suites.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zorvane::app {

// `pixels` opaque pixels of one colour.
inline std::vector<uint8_t> solid_rgba(size_t pixels, std::array<uint8_t, 3> colour) {
  std::vector<uint8_t> rgba(pixels * 4);
  for (size_t i = 0; i < pixels; ++i) {
    rgba[i * 4] = colour[0];
    rgba[i * 4 + 1] = colour[1];
    rgba[i * 4 + 2] = colour[2];
    rgba[i * 4 + 3] = 255;
  }
  return rgba;
}

}  // namespace zorvane::app
