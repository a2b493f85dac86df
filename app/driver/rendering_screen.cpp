/*
 * Produces the waiting picture and its palette, which belong together: the text is drawn with
 * index kWhite, the one entry the palette makes white.
 */
#include "app/driver/rendering_screen.h"

#include <string_view>

#include "render/text/scaled_text_renderer.h"

namespace zorvane::app {
namespace {

constexpr std::string_view kText = "RENDERING...";
constexpr uint32_t kCanvasHeight = 224;
constexpr uint8_t kWhite = 1;

}  // namespace

render::Framebuffer draw_rendering_screen(const render::ScaledTextRenderer& text,
                                          uint32_t canvas_width) {
  render::Framebuffer frame(canvas_width, kCanvasHeight, 1);
  // Width 256 and text 96 wide give 128 - 48 = 80. Signed casts let over-wide text start at a
  // negative x.
  const auto x =
      static_cast<int32_t>(canvas_width / 2) - static_cast<int32_t>(text.measure_ascii(kText) / 2);
  text.draw_ascii(kText, x, kRenderingTextY, frame, kWhite, 0);
  return frame;
}

std::array<render::Rgba8, 256> rendering_screen_palette() {
  std::array<render::Rgba8, 256> palette;
  palette.fill({0, 0, 0, 255});
  palette[kWhite] = {255, 255, 255, 255};
  return palette;
}

}  // namespace zorvane::app
