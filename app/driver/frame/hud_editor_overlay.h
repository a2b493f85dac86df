// The HUD layout editor drawn over the game's own frame, in a run made for it and in place over
// a running game alike: dark bands at the top and bottom with the profile's name and the RESET,
// CANCEL and APPLY buttons, corner marks around the HUD element under the pointer, and the
// editor's notice (a failed save) above the bottom band. The colours are the frame's own palette
// entries nearest to a dark and a light grey, so the marks survive whatever palette the level
// shows.
#pragma once

#include <array>
#include <cstdint>

#include "app/menus/options_menu.h"
#include "render/hud_layout.h"
#include "render/software/framebuffer.h"
#include "render/software/rgba8.h"
#include "render/text/scaled_text_renderer.h"
#include "simulation/game/game_settings.h"

namespace zorvane::app {

struct HudEditorOverlayFrame {
  int32_t canvas_width = 256;  // logical
  simulation::DisplayMode display_mode = simulation::DisplayMode::kStandard4By3;
  bool ov = false;  // the enhanced edition: its own title and lives anchor
  render::HudLayout layout{};
  HudEditorState editor{};
};

// The entry whose colour is nearest to (r, g, b) by squared distance; the lowest index on ties.
uint8_t nearest_palette_index(const std::array<render::Rgba8, 256>& palette, uint8_t r, uint8_t g,
                              uint8_t b);

void draw_hud_editor_overlay(render::Framebuffer& canvas, const render::ScaledTextRenderer& text,
                             const std::array<render::Rgba8, 256>& palette,
                             const HudEditorOverlayFrame& frame);

}  // namespace zorvane::app
