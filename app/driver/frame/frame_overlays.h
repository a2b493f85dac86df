// The frame's 2D overlays drawn after the models: the cockpit guide and the meters into the HUD
// layer, the radio dialogue box (face, text, gauge) into the portrait layer, the results screen
// and the pause text into the message layer. Functions over explicit inputs, so each placement
// rule can be checked on a framebuffer.
#pragma once

#include <cstdint>

#include "app/driver/frame/cockpit_hud.h"
#include "app/driver/frame/meter_overlay.h"
#include "app/driver/frame/results_screen.h"
#include "simulation/game/renderer_readouts.h"

namespace zorvane::render {
class Framebuffer;
class ScaledTextRenderer;
class SoftwareRenderer;
class SpriteRenderer;
}  // namespace zorvane::render
namespace zorvane::simulation {
class TrigTables;
}

namespace zorvane::app {

inline constexpr uint8_t kGaugeFrameColour = 126;
inline constexpr uint8_t kGaugeFillColour = 114;
inline constexpr uint8_t kGaugeEmptyColour = 112;
// The widest fill a 44-pixel gauge box shows: its inside less a one-pixel gap on each side.
inline constexpr uint32_t kGaugeFillLimit = 40;

// A 44 x 12 gauge box with its left column at `left` and its top row at `top`, filled from
// left + 2 with `value` pixels (at most kGaugeFillLimit); `empty`, when given, paints the rest of
// the inside rows' fill area.
void draw_gauge_box(render::Framebuffer& target, int32_t left, int32_t top, uint32_t value,
                    const uint8_t* empty = nullptr);

// The top row of the dialogue text: 193 less ten per line, capped by the box's layout.
int32_t dialogue_text_top(size_t line_count, bool raised_layout);

// The dialogue's gauge box, below the text.
inline constexpr int32_t kDialogueGaugeLeft = 82;
inline constexpr int32_t kDialogueGaugeTop = 177;
// With the gauge shown, the text moves up until its last drawn line (with its shadow) ends above
// the gauge, so the gauge never covers a word.
int32_t dialogue_text_top_above_gauge(int32_t top, uint32_t drawn_lines, int32_t line_step);

// The radio dialogue box into the portrait layer (224 x 192).
void draw_dialogue_box(const render::ScaledTextRenderer& text,
                       const simulation::DialogueState& dialogue, render::Framebuffer& portrait);

// Everything the overlays read of one frame.
struct OverlayFrame {
  CockpitHudFrame cockpit;
  simulation::DialogueState dialogue;
  ResultsTexts results_texts;
  ResultsFrame results;
  bool paused = false;
  uint32_t pause_text = 0;  // "PAUSETXT"
  MeterFrame meters;
  // ZORVANE_TEST_HIDE_CONFIGURABLE_HUD: no dialogue box and no meters, for captures that must
  // not depend on the player's HUD layout.
  bool hide_configurable_hud = false;
};

struct OverlayRenderers {
  const render::SoftwareRenderer& models;
  const simulation::TrigTables& trig;
  const render::ScaledTextRenderer& text;
  const render::SpriteRenderer& sprites;
};

struct OverlayLayers {
  render::Framebuffer& hud;       // canvas width x 192
  render::Framebuffer& portrait;  // 224 x 192
  render::Framebuffer& message;   // 224 x 192
};

// The overlay steps in their order: cockpit guide, dialogue box, results screen, pause text,
// meters.
void draw_frame_overlays(const OverlayFrame& frame, const OverlayRenderers& renderers,
                         const OverlayLayers& layers);

}  // namespace zorvane::app
