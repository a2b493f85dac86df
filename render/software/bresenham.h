// The coprocessor's line walk, shared by the model lines and the cockpit guide: the longer axis
// steps every plot, the error starts at half of it, and the shorter axis steps when it falls
// below zero. A zero-length line plots once.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace zorvane::render {

template <typename Plot>
void walk_line(int64_t x, int64_t y, int64_t x1, int64_t y1, Plot&& plot) {
  const int64_t sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1;
  const int64_t dx = std::abs(x1 - x), dy = std::abs(y1 - y);
  if (dx < dy) {
    int64_t err = dy / 2;
    for (int64_t step = 0; step <= dy; ++step) {
      plot(x, y);
      err -= dx;
      if (err < 0) {
        x += sx;
        err += dy;
      }
      y += sy;
    }
    return;
  }
  int64_t err = dx / 2;
  for (int64_t step = 0; step <= dx; ++step) {
    plot(x, y);
    err -= dy;
    if (err < 0) {
      y += sy;
      err += dx;
    }
    x += sx;
  }
}

}  // namespace zorvane::render
