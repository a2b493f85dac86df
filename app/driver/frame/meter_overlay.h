// The HUD meters in the HUD layer. While the HUD layout editor is open they show sample values,
// so the player sees every meter (the boss's too) while placing them, and the boss meter gets
// its "ENEMY" label.
#pragma once

#include <array>
#include <cstdint>

#include "render/hud_layout.h"
#include "simulation/game/game_host_records.h"

namespace zorvane::render {
class Framebuffer;
class ScaledTextRenderer;
class SpriteRenderer;
}  // namespace zorvane::render

namespace zorvane::app {

// The first eleven meter fields while the editor is open, in field order: shield, boost, shield
// up, shown, boss hit points and maximum, enhanced HUD, boost meter, second player active,
// second player, player one down. The last four fields keep their live values.
inline constexpr std::array<uint8_t, 11> kEditorMeterSample = {30, 26, 0, 1, 180, 255,
                                                               0,  1,  0, 0, 0};

// The label sits left of the boss meter and moves with it.
inline constexpr render::HudElement kEnemyLabelElement = render::HudElement::kBossHealth;
inline constexpr int32_t kEnemyLabelGap = 150;

struct MeterFrame {
  simulation::MeterState meters;  // the live read-out
  bool editor_open = false;
  const render::HudLayout* layout = nullptr;  // the layout in force, or none
  render::HudLayout clamped_layout;           // the frame's clamped profile
};

simulation::MeterState meters_to_draw(const simulation::MeterState& live, bool editor_open);

void draw_meter_overlay(const render::SpriteRenderer& sprites,
                        const render::ScaledTextRenderer& text, const MeterFrame& frame,
                        render::Framebuffer& hud_layer);

}  // namespace zorvane::app
