/*
 * Draws a rectangle along the outermost logical rows and columns of the frame.
 */
#include "app/window/display_guide.h"

namespace zorvane::app {

void draw_display_guide(render::Framebuffer& frame, uint8_t index) {
  const auto width = static_cast<int32_t>(frame.logical_width());
  const auto height = static_cast<int32_t>(frame.logical_height());
  if (width <= 0 || height <= 0) return;
  for (int32_t x = 0; x < width; ++x) {
    frame.set(x, 0, index);
    frame.set(x, height - 1, index);
  }
  // The corners belong to the rows already drawn; at height 1 or 2 this loop does nothing.
  for (int32_t y = 1; y < height - 1; ++y) {
    frame.set(0, y, index);
    frame.set(width - 1, y, index);
  }
}

}  // namespace zorvane::app
