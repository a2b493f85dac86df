// Small pixel-art pictures for the scaler tests: a few colours in blobs, lines and single pixels,
// so that the analysis passes see edges of every kind. ARGB words (alpha in bits 24-31).
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace zorvane::render::test {

inline std::vector<uint32_t> blob_picture(uint32_t width, uint32_t height, uint32_t seed) {
  const uint32_t colours[] = {0xFF000000, 0xFFFFFFFF, 0xFF20A040, 0xFFE03020, 0xFF2040E0};
  std::mt19937 random(seed);
  std::vector<uint32_t> image(size_t{width} * height, colours[0]);
  for (int shape = 0; shape < 12; ++shape) {
    const uint32_t colour = colours[random() % 5];
    const uint32_t x0 = random() % width, y0 = random() % height;
    const uint32_t w = 1 + random() % 6, h = 1 + random() % 6;
    const bool diagonal = random() % 2 == 0;
    for (uint32_t y = y0; y < std::min(height, y0 + h); ++y) {
      for (uint32_t x = x0; x < std::min(width, x0 + w); ++x) {
        if (!diagonal || x - x0 >= y - y0) image[size_t{y} * width + x] = colour;
      }
    }
  }
  return image;
}

}  // namespace zorvane::render::test
