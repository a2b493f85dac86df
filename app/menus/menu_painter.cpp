/*
 * Draws the menu's text and simple shapes straight onto the canvas. Text goes to the scaled
 * renderer with the menu palette, while shapes are built pixel by pixel through plot, which does
 * the clipping.
 */
#include "app/menus/menu_painter.h"

namespace zorvane::app {

void MenuPainter::draw_text(std::string_view s, int32_t x, int32_t y, uint8_t colour) const {
  text.draw_ascii(s, x, y, canvas, colour, kMenuTextPalette);
}

void MenuPainter::draw_centred_text(std::string_view s, int32_t y, uint8_t colour) const {
  draw_text_centred_on(s, origin + 128, y, colour);
}

void MenuPainter::draw_text_centred_on(std::string_view s, int32_t centre, int32_t y,
                                       uint8_t colour) const {
  // Text 51 wide centred on 128 starts at 128 - 25 = 103.
  draw_text(s, centre - width_of(s) / 2, y, colour);
}

void MenuPainter::draw_value_row(std::string_view label, std::string_view value, int32_t y,
                                 bool selected) const {
  const uint8_t colour = selected ? menu_colour::kSelected : menu_colour::kText;
  draw_text(label, origin + left_margin, y, colour);
  if (!value.empty()) draw_text(value, origin + right_edge - width_of(value), y, colour);
}

void MenuPainter::draw_cursor_marker(int32_t y) const {
  const int32_t x0 = origin + cursor_column;
  for (int32_t step = 0; step <= 4; ++step) {
    // Columns shrink from 9 pixels to 1, forming a triangle that points right with its tip on row
    // y.
    for (int32_t row = y - (4 - step); row <= y + (4 - step); ++row) {
      plot(x0 + step, row, menu_colour::kMarker);
    }
  }
}

void MenuPainter::draw_scroll_arrow(bool up) const {
  const int32_t c = origin + left_margin - 10;
  for (int32_t step = 0; step < 4; ++step) {
    // The tip is drawn first, at row 33 or 212, and each step widens by two pixels towards the
    // list, up to 7.
    const int32_t row = up ? 33 + step : 212 - step;
    for (int32_t x = c - step; x <= c + step; ++x) plot(x, row, menu_colour::kSelected);
  }
}

void MenuPainter::plot(int32_t x, int32_t y, uint8_t index) const {
  // Coordinates off the canvas are dropped here, so callers may pass shapes that cross its edge.
  if (canvas.contains_logical(x, y)) canvas.set(x, y, index);
}

void MenuPainter::fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t index) const {
  for (int32_t y = y0; y <= y1; ++y) {
    for (int32_t x = x0; x <= x1; ++x) plot(x, y, index);
  }
}

void MenuPainter::outline(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t index) const {
  for (int32_t x = x0; x <= x1; ++x) {
    plot(x, y0, index);
    plot(x, y1, index);
  }
  for (int32_t y = y0; y <= y1; ++y) {
    plot(x0, y, index);
    plot(x1, y, index);
  }
}

}  // namespace zorvane::app
