/*
 * Draws the HUD meters from the live values or, while the layout editor is open, from a copy
 * filled with sample values, and then adds the boss meter's label.
 */
#include "app/driver/frame/meter_overlay.h"
#include "app/driver/frame/game_colour_base.h"

#include "render/software/framebuffer.h"
#include "render/sprites/sprite_renderer.h"
#include "render/text/scaled_text_renderer.h"

namespace zorvane::app {
namespace {

constexpr uint8_t kLabelColour = 14;
// The HUD layer spans the whole canvas, so the right-hand meters keep to its right edge.
constexpr bool kAnchorRight = true;

}  // namespace

simulation::MeterState meters_to_draw(const simulation::MeterState& live, bool editor_open) {
  if (!editor_open) return live;
  // The positions below are tied to the order of kEditorMeterSample: s[4] and s[5], for example,
  // give the boss 180 of 255 hit points.
  const auto& s = kEditorMeterSample;
  simulation::MeterState m = live;
  m.shield = s[0];
  m.boost = s[1];
  m.shield_up = s[2] != 0;
  m.meters_visible = s[3] != 0;
  m.boss_hp = s[4];
  m.boss_max_hp = s[5];
  m.ov_hud = s[6] != 0;
  m.boost_meter = s[7] != 0;
  m.player_two_active = s[8] != 0;
  m.player_two = s[9] != 0;
  m.player_one_down = s[10] != 0;
  return m;
}

void draw_meter_overlay(const render::SpriteRenderer& sprites,
                        const render::ScaledTextRenderer& text, const MeterFrame& frame,
                        render::Framebuffer& hud_layer) {
  // The meters take the layout in force, which may be null; the label further down reads the
  // clamped layout, which is held by value.
  sprites.draw_meters(meters_to_draw(frame.meters, frame.editor_open), hud_layer, kAnchorRight,
                      frame.layout);
  if (!frame.editor_open) return;
  constexpr std::string_view kLabel = "ENEMY";
  const render::HudOffset offset = frame.clamped_layout[kEnemyLabelElement];
  // The label's right end stays the gap away from the layer's right edge: 256 wide, a label
  // measuring 40 and no offset give x = 256 - 40 - 150 = 66.
  const int32_t x = offset.x + static_cast<int32_t>(hud_layer.logical_width()) -
                    static_cast<int32_t>(text.measure_ascii(kLabel)) - kEnemyLabelGap;
  text.draw_ascii(kLabel, x, offset.y + 2, hud_layer, kLabelColour, kGameColourBase);
}

}  // namespace zorvane::app
