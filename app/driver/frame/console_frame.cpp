/*
 * Builds a whole picture from one console snapshot: it clears the canvas, paints the enabled
 * layers so that later ones cover earlier ones, and decodes the palette. The pixels are palette
 * indices, so pixels and palette have to come from the same snapshot.
 */
#include "app/driver/frame/console_frame.h"

#include <algorithm>

#include "render/post/palette.h"

namespace zorvane::app {
namespace {

using simulation::kMainScreenBg1;
using simulation::kMainScreenBg2;
using simulation::kMainScreenBg3;

}  // namespace

ConsoleFrame::ConsoleFrame() : frame_(256, 224, 1) {
  clear_black();
}

void ConsoleFrame::draw(const simulation::TaviPpuState& state) {
  std::fill(frame_.pixels.begin(), frame_.pixels.end(), uint8_t{0});
  const uint8_t layers = state.main_screen_layers;
  if ((layers & kMainScreenBg2) != 0) {
    layers_.draw_bg2(state, state.bg2_hofs, state.bg2_vofs, frame_, render::TilePriorityPass::kBoth,
                     0, false, true, false, 0, {}, false, false, 0, false, false, {});
  }
  // The main-screen bit alone is not enough: layer 1 also needs mode 1, 2 or 3, and layer 3 needs
  // mode 1.
  if ((layers & kMainScreenBg1) != 0 && state.bg_mode >= 1 && state.bg_mode <= 3) {
    layers_.draw_bg1(state, frame_, render::TilePriorityPass::kBoth, 0, false, 0, true, false,
                     false);
  }
  if ((layers & kMainScreenBg3) != 0 && state.bg_mode == 1) {
    layers_.draw_bg3(state, frame_, render::TilePriorityPass::kBoth, 0, false);
  }
  palette_ = render::decode_bgr555_palette(std::span<const uint16_t, 256>(state.cgram));
}

// Both parts are reset, because index 0 through a palette left by draw could be another colour.
void ConsoleFrame::clear_black() {
  std::fill(frame_.pixels.begin(), frame_.pixels.end(), uint8_t{0});
  palette_.fill(render::Rgba8{0, 0, 0, 255});
}

}  // namespace zorvane::app
