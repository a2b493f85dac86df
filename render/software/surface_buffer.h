// Per-pixel surface samples written with model pixels, read later by the lighting, shadow and
// reflection passes.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace zorvane::render {

struct SurfaceSample {
  std::array<float, 4> attributes{0.0F, 0.0F, 1.0F, 0.0F};  // normal x, y, z and depth
  uint8_t index = 0;                                        // palette index written
  uint8_t written = 0;                                      // 1 once written

  bool operator==(const SurfaceSample&) const = default;
};

class SurfaceBuffer {
 public:
  // Both non-zero: a new size resets every sample; zero in either frees the storage.
  void resize(uint32_t width, uint32_t height);

  bool contains(int64_t x, int64_t y) const {
    return x >= 0 && y >= 0 && x < int64_t{width} && y < int64_t{height};
  }

  // Stores the sample at (x, y), which must lie inside, and grows the dirty rectangle over it.
  void write(uint32_t x, uint32_t y, const std::array<float, 4>& attributes, uint8_t index) {
    samples[size_t{y} * width + x] = {attributes, index, 1};
    dirty_x0 = std::min(dirty_x0, x);
    dirty_y0 = std::min(dirty_y0, y);
    dirty_x1 = std::max(dirty_x1, x + 1);
    dirty_y1 = std::max(dirty_y1, y + 1);
  }

  // Resets the samples inside the dirty rectangle and empties it.
  void clear_dirty();

  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<SurfaceSample> samples;  // row-major
  // Bounds every sample written since the last reset; x1 and y1 exclusive. Empty is x0 = width,
  // y0 = height, x1 = y1 = 0.
  uint32_t dirty_x0 = 0;
  uint32_t dirty_y0 = 0;
  uint32_t dirty_x1 = 0;
  uint32_t dirty_y1 = 0;

 private:
  void empty_dirty() {
    dirty_x0 = width;
    dirty_y0 = height;
    dirty_x1 = 0;
    dirty_y1 = 0;
  }
};

}  // namespace zorvane::render
