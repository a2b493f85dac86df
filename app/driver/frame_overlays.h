// The frame's 2D overlays drawn after the models: the radio dialogue box (face, text, gauge)
// into the portrait layer, the pause text into the message layer and the meters into the HUD
// layer. Functions over explicit inputs, so each placement rule can be checked on a framebuffer.
#pragma once

#include <cstdint>

#include "simulation/game/renderer_readouts.h"

namespace zorvane::render {
class Framebuffer;
class ScaledTextRenderer;
}  // namespace zorvane::render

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

// The radio dialogue box into the portrait layer (224 x 192).
void draw_dialogue_box(const render::ScaledTextRenderer& text,
                       const simulation::DialogueState& dialogue, render::Framebuffer& portrait);

}  // namespace zorvane::app
