/*
 * Allocates the sample grid and wipes it by the touched rectangle alone, which works because
 * write() grows that rectangle over every sample it stores.
 */
#include "render/software/surface_buffer.h"

#include <algorithm>
#include <cstddef>

namespace zorvane::render {

void SurfaceBuffer::resize(uint32_t new_width, uint32_t new_height) {
  if (new_width == 0 || new_height == 0) {
    width = 0;
    height = 0;
    samples.clear();
    samples.shrink_to_fit();
    empty_dirty();
    return;
  }
  // An unchanged size keeps the old samples and dirty rectangle, so blanking the buffer still
  // takes clear_dirty().
  if (new_width == width && new_height == height) return;
  width = new_width;
  height = new_height;
  samples.assign(size_t{width} * height, SurfaceSample{});
  empty_dirty();
}

void SurfaceBuffer::clear_dirty() {
  const uint32_t x1 = std::min(dirty_x1, width);
  const uint32_t y1 = std::min(dirty_y1, height);
  for (uint32_t y = dirty_y0; y < y1 && dirty_x0 < x1; ++y) {
    const auto row = samples.begin() + static_cast<ptrdiff_t>(size_t{y} * width);
    std::fill(row + dirty_x0, row + x1, SurfaceSample{});
  }
  empty_dirty();
}

}  // namespace zorvane::render
