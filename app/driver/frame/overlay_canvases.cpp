/*
 * Draws the FPS counter and the dialog notices, either into small canvases of their own or
 * straight into the menu picture. The two canvas functions fix size and scale, clear, then write,
 * so a missing FPS value or a closed notice leaves the canvas empty. The menu function draws over
 * the picture it is given and blanks only the panel behind an open notice.
 */
#include "app/driver/frame/overlay_canvases.h"

#include <algorithm>
#include <string>

#include "render/software/framebuffer.h"
#include "render/text/scaled_text_renderer.h"

namespace zorvane::app {
namespace {

constexpr uint8_t kNoticeColour = 1;
// 126 is 0x7E, which write() splits into colour 14 and palette 0x70; kNoticeColour splits into
// colour 1 and palette 0.
constexpr uint8_t kPlainMenuColour = 126;
constexpr int32_t kDialogWidth = static_cast<int32_t>(kDialogCanvasWidth);
constexpr std::string_view kChoiceGap = "       ";  // seven spaces between YES and NO

// One text in a palette colour (the renderer takes the colour's low nibble and its palette).
void write(const render::ScaledTextRenderer& text, std::string_view s, int32_t x, int32_t y,
           render::Framebuffer& target, uint8_t colour) {
  text.draw_ascii(s, x, y, target, static_cast<uint8_t>(colour & 0x0F),
                  static_cast<uint8_t>(colour & 0xF0));
}

int32_t width_of(const render::ScaledTextRenderer& text, std::string_view s) {
  return static_cast<int32_t>(text.measure_ascii(s));
}

void shape(render::Framebuffer& canvas, uint32_t width, uint32_t height) {
  canvas.scale = 1;
  canvas.resize(width, height);
}

std::string fps_text(uint32_t fps) {
  return "FPS " + std::to_string(fps);
}

void draw_exit_confirmation(const render::ScaledTextRenderer& text, render::Framebuffer& canvas,
                            bool yes) {
  const int32_t title = width_of(text, "EXIT GAME?");
  write(text, "EXIT GAME?", (kDialogWidth - title) / 2, 4, canvas, kNoticeColour);
  const int32_t yes_width = width_of(text, "YES");
  const int32_t no_width = width_of(text, "NO");
  const int32_t gap = width_of(text, kChoiceGap);
  // The two words and the gap are centred as one block. If each character measured 8 pixels, the
  // block would be 24 + 56 + 16 = 96 wide, YES would start at 8 and NO at 88.
  const int32_t yes_x = (kDialogWidth - (yes_width + gap + no_width)) / 2;
  const int32_t no_x = yes_x + yes_width + gap;
  write(text, "YES", yes_x, 22, canvas, kNoticeColour);
  write(text, "NO", no_x, 22, canvas, kNoticeColour);
  const int32_t underline_x = yes ? yes_x : no_x;
  const int32_t underline_width = yes ? yes_width : no_width;
  for (int32_t x = underline_x; x < underline_x + underline_width; ++x) {
    // A block wider than the canvas starts left of 0, so each underline pixel is checked before it
    // is set.
    if (canvas.contains_logical(x, 35)) canvas.set(x, 35, kNoticeColour);
  }
}

}  // namespace

void clear_canvas(render::Framebuffer& canvas) {
  std::fill(canvas.pixels.begin(), canvas.pixels.end(), uint8_t{0});
  std::fill(canvas.coverage.begin(), canvas.coverage.end(), uint8_t{0});
  std::fill(canvas.dither_pairs.begin(), canvas.dither_pairs.end(), uint16_t{0});
  std::fill(canvas.layer_tags.begin(), canvas.layer_tags.end(), uint8_t{0});
}

void draw_fps_canvas(const render::ScaledTextRenderer& text, render::Framebuffer& canvas,
                     std::optional<uint32_t> fps) {
  // The canvas gets its final size first, so that the clear covers all of its buffers.
  shape(canvas, kFpsCanvasWidth, kFpsCanvasHeight);
  clear_canvas(canvas);
  if (fps) write(text, fps_text(*fps), 0, 0, canvas, kNoticeColour);
}

void draw_dialog_canvas(const render::ScaledTextRenderer& text, render::Framebuffer& canvas,
                        const DialogNotice& notice) {
  shape(canvas, kDialogCanvasWidth, kDialogCanvasHeight);
  clear_canvas(canvas);
  if (notice.slot_picker) {
    write(text, "SAVE SLOT", 18, 3, canvas, kNoticeColour);
    write(text, "SLOT " + std::to_string(notice.slot), 30, 16, canvas, kNoticeColour);
    write(text, "ENTER: CLOSE", 8, 29, canvas, kNoticeColour);
  } else if (notice.exit_confirm) {
    draw_exit_confirmation(text, canvas, notice.exit_yes);
  }
}

void draw_plain_menu_notices(const render::ScaledTextRenderer& text, render::Framebuffer& menu,
                             std::optional<uint32_t> fps, const DialogNotice& notice) {
  const auto w = static_cast<int32_t>(menu.logical_width());
  // Drawn before the test for an open notice, so the counter shows without one as well.
  if (fps) write(text, fps_text(*fps), w - 76, 2, menu, kPlainMenuColour);
  if (!notice.open()) return;
  // Both ends are inclusive: 48 rows by 156 columns, which is x 50 to 205 on a 256-wide menu.
  // Parts outside a narrower menu are skipped.
  for (int32_t y = 88; y <= 135; ++y) {
    for (int32_t x = w / 2 - 78; x <= w / 2 + 77; ++x) {
      if (menu.contains_logical(x, y)) menu.set(x, y, 0);
    }
  }
  if (notice.slot_picker) {
    write(text, "SAVE SLOT " + std::to_string(notice.slot), w / 2 - 44, 94, menu, kPlainMenuColour);
    return;
  }
  write(text, "EXIT GAME?", w / 2 - 44, 94, menu, kPlainMenuColour);
  // Both strings have eleven characters with YES at index 2 and NO at index 9, so in a fixed-width
  // font only the arrow moves when the choice changes.
  write(text, notice.exit_yes ? "> YES    NO" : "  YES  > NO", w / 2 - 50, 116, menu,
        kPlainMenuColour);
}

}  // namespace zorvane::app
