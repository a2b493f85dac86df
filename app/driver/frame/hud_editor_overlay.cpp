/*
 * Draws the HUD layout editor's own graphics over a finished canvas: two dark bands, a title line,
 * the button captions, brackets around the highlighted element and a notice. Everything is written
 * as palette indices, so the dark and light colours are first matched against the palette passed
 * in. Later drawing covers earlier drawing, which is why the bands come before the text and
 * outlines that lie on them.
 */
#include "app/driver/frame/hud_editor_overlay.h"

#include <algorithm>
#include <string_view>

#include "app/menus/hud_layout_editor.h"

namespace zorvane::app {
namespace {

constexpr int32_t kTopBandLast = 10;
constexpr int32_t kTitleRow = 2;
constexpr int32_t kCaptionRow = 211;
constexpr int32_t kNoticeRow = 196;  // just above the bottom band
constexpr int32_t kTitleGap = 8;
constexpr uint8_t kTextIndex = 0;

// Both `first` and `last` are filled, so 0 to kTopBandLast covers 11 rows.
void fill_rows(render::Framebuffer& canvas, int32_t first, int32_t last, uint8_t index) {
  const auto width = static_cast<int32_t>(canvas.logical_width());
  for (int32_t y = first; y <= last; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      if (canvas.contains_logical(x, y)) canvas.set(x, y, index);
    }
  }
}

void plot(render::Framebuffer& canvas, int32_t x, int32_t y, uint8_t index) {
  if (canvas.contains_logical(x, y)) canvas.set(x, y, index);
}

// Text in palette entry 0 over a one-pixel shadow in `shadow`, down and to the right.
void shadowed_text(const render::ScaledTextRenderer& text, std::string_view s, int32_t x, int32_t y,
                   render::Framebuffer& canvas, uint8_t shadow) {
  // The shadow goes first so that the text covers it where they overlap. Its palette index is
  // passed in two halves: 0x7B becomes 0x0B and 0x70.
  text.draw_ascii(s, x + 1, y + 1, canvas, static_cast<uint8_t>(shadow & 0x0F),
                  static_cast<uint8_t>(shadow & 0xF0));
  text.draw_ascii(s, x, y, canvas, kTextIndex, 0);
}

// The width is made signed because the centring sums subtract it and may fall below zero, where an
// unsigned value would wrap round.
int32_t width_of(const render::ScaledTextRenderer& text, std::string_view s) {
  return static_cast<int32_t>(text.measure_ascii(s));
}

std::string_view title_of(const HudEditorOverlayFrame& frame) {
  if (frame.ov) return "OV HUD";
  return frame.canvas_width == 256 ? "HUD" : "HUD LAYOUT";
}

}  // namespace

// Compares squared RGB distances, at most 3 * 255 * 255 = 195075, which fits an int32_t. Entry 0
// seeds the search, and the strict comparison keeps the lowest index among equal matches.
uint8_t nearest_palette_index(const std::array<render::Rgba8, 256>& palette, uint8_t r, uint8_t g,
                              uint8_t b) {
  uint8_t best = 0;
  int32_t best_distance = 0;
  for (size_t i = 0; i < palette.size(); ++i) {
    const int32_t dr = int32_t{palette[i].r} - r;
    const int32_t dg = int32_t{palette[i].g} - g;
    const int32_t db = int32_t{palette[i].b} - b;
    const int32_t distance = dr * dr + dg * dg + db * db;
    if (i == 0 || distance < best_distance) {
      best = static_cast<uint8_t>(i);
      best_distance = distance;
    }
  }
  return best;
}

void draw_hud_editor_overlay(render::Framebuffer& canvas, const render::ScaledTextRenderer& text,
                             const std::array<render::Rgba8, 256>& palette,
                             const HudEditorOverlayFrame& frame) {
  // Looked up on every call, so the bands and shadows follow a palette that changes between
  // frames.
  const uint8_t dark = nearest_palette_index(palette, 48, 48, 60);
  const uint8_t light = nearest_palette_index(palette, 238, 238, 242);
  const int32_t w = frame.canvas_width;

  fill_rows(canvas, 0, kTopBandLast, dark);
  fill_rows(canvas, kHudEditorBandTop, kHudEditorBandBottom, dark);

  const std::string_view title = title_of(frame);
  const std::string_view shape = hud_shape_name(frame.display_mode);
  const int32_t title_width = width_of(text, title);
  // Centres title, gap and shape name as one line: with w 256 and widths of 40 and 60, x is (256 -
  // 40 - 60 - 8) / 2 = 74 and the shape name starts at 122. A line too wide for the canvas starts
  // at column 0.
  const int32_t x = std::max(0, (w - title_width - width_of(text, shape) - kTitleGap) / 2);
  shadowed_text(text, title, x, kTitleRow, canvas, light);
  shadowed_text(text, shape, x + title_width + kTitleGap, kTitleRow, canvas, light);

  const int32_t centre = w / 2;
  // The hit test takes the same width as the drawing below, so that the button found matches the
  // one outlined.
  const HudEditorButton hovered =
      hud_editor_button_at(frame.editor.pointer_x, frame.editor.pointer_y, w);
  for (const HudEditorButtonSpan& span : hud_editor_buttons()) {
    const int32_t left = centre + span.left;
    const int32_t right = centre + span.right;
    if (hovered == span.button) {
      // The outline includes the `right` column and both band edge rows; plot skips whatever falls
      // outside the canvas.
      for (int32_t column = left; column <= right; ++column) {
        plot(canvas, column, kHudEditorBandTop, light);
        plot(canvas, column, kHudEditorBandBottom, light);
      }
      for (int32_t row = kHudEditorBandTop; row <= kHudEditorBandBottom; ++row) {
        plot(canvas, left, row, light);
        plot(canvas, right, row, light);
      }
    }
    // The caption is centred within caption_width, measured from the button's left edge, and not
    // within the whole span: a width of 40 and a 30-pixel text give an inset of 5.
    const int32_t caption_x = left + (span.caption_width - width_of(text, span.caption)) / 2;
    shadowed_text(text, span.caption, caption_x, kCaptionRow, canvas, light);
  }

  // The highlight and its box are worked out from the same width, `ov` flag and layout; no
  // brackets are drawn when nothing is highlighted.
  if (const std::optional<uint8_t> element =
          hud_editor_highlight(frame.editor, w, frame.ov, frame.layout)) {
    draw_hud_box_brackets(canvas, hud_element_box(*element, w, frame.ov, frame.layout), light);
  }
  // A failed save says so until the editor closes.
  if (!frame.editor.notice.empty()) {
    const std::string_view notice = frame.editor.notice;
    shadowed_text(text, notice, std::max(0, (w - width_of(text, notice)) / 2), kNoticeRow, canvas,
                  light);
  }
}

}  // namespace zorvane::app
