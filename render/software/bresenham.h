// The coprocessor's line walk, shared by the model lines and the cockpit guide: the longer axis
// steps every plot, the error starts at half of it, and the shorter axis steps when it falls
// below zero. A zero-length line plots once.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace zorvane::render {

template <typename Plot>
void walk_line(int64_t x, int64_t y, int64_t x1, int64_t y1, Plot&& plot) {
  const int64_t dx = std::abs(x1 - x), dy = std::abs(y1 - y);
  const bool steep = dx < dy;  // equal spans step along x
  int64_t& major = steep ? y : x;
  int64_t& minor = steep ? x : y;
  const int64_t major_span = steep ? dy : dx, minor_span = steep ? dx : dy;
  const int64_t major_step = (steep ? y < y1 : x < x1) ? 1 : -1;
  const int64_t minor_step = (steep ? x < x1 : y < y1) ? 1 : -1;
  int64_t err = major_span / 2;
  for (int64_t step = 0; step <= major_span; ++step) {
    plot(x, y);
    err -= minor_span;
    if (err < 0) {
      minor += minor_step;
      err += major_span;
    }
    major += major_step;
  }
}

}  // namespace zorvane::render
