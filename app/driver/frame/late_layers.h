// The console layers that composition draws over the driver's own layers, each a function of the
// frame's values: layer 1 as the enhanced HUD's ink, the HUD sprites with the user's layout, the
// title screen's foreground, the briefing texts, the top sprites and layer 3's high tiles, and
// the front-end finish (side margins, the game-over stars over them, the blank top band).
#pragma once

#include <cstdint>
#include <span>

#include "render/hud_layout.h"
#include "render/software/framebuffer.h"
#include "simulation/console/tavi_ppu_state.h"
#include "simulation/game/game_flow.h"
#include "simulation/game/game_host_records.h"
#include "simulation/game/renderer_readouts.h"

namespace zorvane::render {
class RecordingBackgroundRenderer;
class ScaledTextRenderer;
class SpriteRenderer;
}  // namespace zorvane::render

namespace zorvane::app {

struct LateLayerFrame {
  const simulation::TaviPpuState* ppu = nullptr;  // the frame's picture-unit copy
  simulation::GameFlowState flow = simulation::GameFlowState::kLevel;
  int32_t game_left = 0;
  bool full_height = false;
  bool wide_sprites = false;
  bool in_level = false;
  bool hud_sprites = false;
  bool isolated_layers = false;
  int16_t bg2_scroll_x = 0;
  int16_t bg2_scroll_y = 0;
  const render::HudLayout* hud_layout = nullptr;  // the HUD sprites' layout
  bool hide_configurable_hud = false;             // in level, the test switch hides it
};

// Layer 1 drawn into the ink layer. With `see_through` (out of level, no radio call, or paused)
// its pixels whose colour is black become transparent; otherwise the whole layer is cleared.
void draw_layer1_ink(const LateLayerFrame& frame, render::RecordingBackgroundRenderer& backgrounds,
                     bool see_through, render::Framebuffer& ink);
// Every non-zero pixel whose colour-memory word is black (low 15 bits 0) becomes index 0.
void clear_black_ink(render::Framebuffer& ink, std::span<const uint16_t, 256> cgram);

// The console sprites of priorities 0 to 3 with the HUD layout and the meters.
void draw_hud_sprites(const LateLayerFrame& frame, const render::SpriteRenderer& sprites,
                      const simulation::MeterState& meters, render::Framebuffer& canvas);

// The title screen's foreground over everything: layer 2's high tiles, layer 1 and layer 3's
// high tiles. `title_flag` is the enhanced title with its background (wide layer 2, layer 1
// trimmed by 16 columns).
void draw_title_layers(const LateLayerFrame& frame,
                       render::RecordingBackgroundRenderer& backgrounds, bool title_flag,
                       render::Framebuffer& canvas);

// The briefing's two messages, each as a shadow and then the text, typed out to their budgets.
void draw_briefing_texts(const render::ScaledTextRenderer& text,
                         const simulation::BriefingState& briefing, int32_t game_left,
                         render::Framebuffer& target);

// Priority-3 sprites when the main screen shows sprites and no HUD sprites or isolated layers
// take them; layer 3's high tiles in mode 1 when they have priority.
void draw_top_layers(const LateLayerFrame& frame, render::RecordingBackgroundRenderer& backgrounds,
                     const render::SpriteRenderer& sprites, render::Framebuffer& canvas);

// In level, with the meter word clear and "PSHIPFLAGS" bit 5 set, the top 16 rows are blanked.
bool top_band_blanked(simulation::GameFlowState flow, bool meter_word, uint8_t pshipflags);
// Rows 0-15 across the canvas set to the first black colour (index 0 when none is black).
void blank_top_band(render::Framebuffer& canvas, std::span<const uint16_t, 256> cgram);

}  // namespace zorvane::app
