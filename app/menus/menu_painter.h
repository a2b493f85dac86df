// The drawing helpers every page of the options menu shares: text through the scaled text
// renderer at the menu palette, the two-column value rows, the cursor marker, the scroll arrows
// and plain filled or outlined boxes. Coordinates are logical canvas pixels; x values given
// relative to the menu column are offset by `origin`.
#pragma once

#include <cstdint>
#include <string_view>

#include "render/software/framebuffer.h"
#include "render/text/scaled_text_renderer.h"

namespace zorvane::app {

// Palette indices of the menu (text colours are offsets into the text palette).
namespace menu_colour {
inline constexpr uint8_t kText = 7;
inline constexpr uint8_t kSelected = 14;
inline constexpr uint8_t kTitle = 10;
inline constexpr uint8_t kHint = 13;
inline constexpr uint8_t kAccent = 4;
// The HUD editor's button captions. Not 15: the menu's colours go by the low four bits, and 15
// shows in the same grey as the band (113) the captions sit on, which hid them.
inline constexpr uint8_t kCaption = 4;
inline constexpr uint8_t kBorder = 116;
inline constexpr uint8_t kMarker = 126;
inline constexpr uint8_t kBand = 113;
inline constexpr uint8_t kHighlight = 122;
inline constexpr uint8_t kBody = 119;
}  // namespace menu_colour

inline constexpr uint8_t kMenuTextPalette = 112;
inline constexpr uint32_t kMenuCanvasHeight = 224;

struct MenuPainter {
  render::Framebuffer& canvas;
  const render::ScaledTextRenderer& text;
  int32_t origin = 0;          // x of the 256-pixel menu column
  int32_t left_margin = 32;    // label column, relative to origin
  int32_t right_edge = 236;    // where right-aligned values end, relative to origin
  int32_t cursor_column = 20;  // marker column, relative to origin

  int32_t width_of(std::string_view s) const { return static_cast<int32_t>(text.measure_ascii(s)); }
  void draw_text(std::string_view s, int32_t x, int32_t y, uint8_t colour) const;
  // Centred on the menu column.
  void draw_centred_text(std::string_view s, int32_t y, uint8_t colour) const;
  // Centred on canvas column `centre`.
  void draw_text_centred_on(std::string_view s, int32_t centre, int32_t y, uint8_t colour) const;
  void draw_value_row(std::string_view label, std::string_view value, int32_t y,
                      bool selected) const;
  void draw_cursor_marker(int32_t y) const;
  void draw_scroll_arrow(bool up) const;

  // Inclusive canvas rectangles; pixels outside the canvas are skipped.
  void fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t index) const;
  void outline(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t index) const;
  void plot(int32_t x, int32_t y, uint8_t index) const;
};

}  // namespace zorvane::app
