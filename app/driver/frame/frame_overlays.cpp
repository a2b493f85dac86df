/*
 * Draws the flat parts of a frame by writing pixels and game text into three separate layers.
 * draw_frame_overlays is the entry: it hands each step its part of the frame's records, the shared
 * renderers and one target layer. Inside the dialogue box the text's top row is settled before
 * anything is written, because text and gauge share the portrait layer and the gauge sits at a
 * fixed place. Nothing is remembered between calls.
 */
#include "app/driver/frame/frame_overlays.h"
#include "app/driver/frame/game_colour_base.h"

#include <algorithm>

#include "render/software/framebuffer.h"
#include "render/text/scaled_text_renderer.h"

namespace zorvane::app {
namespace {

constexpr uint32_t kTextBudget = 256;
constexpr int32_t kGaugeWidth = 44;
constexpr int32_t kGaugeHeight = 12;
constexpr int32_t kGlyphRows = 12;

}  // namespace

// At left 82 and top 177 the frame spans columns 82-125 and rows 177-188, and the fill area
// columns 84-123 in rows 179-186. The second and the second-last row get their side pixels alone,
// which leaves the gap above and below the fill.
void draw_gauge_box(render::Framebuffer& target, int32_t left, int32_t top, uint32_t value,
                    const uint8_t* empty) {
  const int32_t right = left + kGaugeWidth - 1;
  const int32_t bottom = top + kGaugeHeight - 1;
  for (int32_t x = left; x <= right; ++x) {
    target.set(x, top, kGaugeFrameColour);
    target.set(x, bottom, kGaugeFrameColour);
  }
  target.set(left, top + 1, kGaugeFrameColour);
  target.set(right, top + 1, kGaugeFrameColour);
  target.set(left, bottom - 1, kGaugeFrameColour);
  target.set(right, bottom - 1, kGaugeFrameColour);
  // A gauge value above the box's width would paint over the frame and the text beside it.
  const int32_t filled = static_cast<int32_t>(std::min(value, kGaugeFillLimit));
  for (int32_t y = top + 2; y <= bottom - 2; ++y) {
    target.set(left, y, kGaugeFrameColour);
    target.set(right, y, kGaugeFrameColour);
    // Without an `empty` colour the unfilled pixels stay as the layer has them, so a gauge that
    // shrinks needs a cleared layer.
    for (int32_t i = 0; i < static_cast<int32_t>(kGaugeFillLimit); ++i) {
      if (i < filled) {
        target.set(left + 2 + i, y, kGaugeFillColour);
      } else if (empty != nullptr) {
        target.set(left + 2 + i, y, *empty);
      }
    }
  }
}

int32_t dialogue_text_top(size_t line_count, bool raised_layout) {
  const int32_t limit = raised_layout ? 153 : 169;
  if (line_count == 0) return limit;
  // Three lines give 193 - 30 = 163, kept under the 169 limit but cut to 153 in the raised layout;
  // one line gives 183 and stops at the limit in both.
  return std::min(193 - 10 * static_cast<int32_t>(line_count), limit);
}

int32_t dialogue_text_top_above_gauge(int32_t top, uint32_t drawn_lines, int32_t line_step) {
  if (drawn_lines == 0) return top;
  // The last line's 12 glyph rows and its shadow one row lower end above the gauge's top row.
  const int32_t last_line_top = kDialogueGaugeTop - kGlyphRows - 1;
  // The last line may start at 177 - 12 - 1 = 164 at the lowest, so three lines at a step of 10
  // start at 144 or higher.
  return std::min(top, last_line_top - line_step * (static_cast<int32_t>(drawn_lines) - 1));
}

void draw_dialogue_box(const render::ScaledTextRenderer& text,
                       const simulation::DialogueState& dialogue, render::Framebuffer& portrait) {
  if (!dialogue.visible) return;
  text.draw_face(dialogue.portrait, 48, 152, portrait, kGameColourBase, dialogue.second_channel);
  if (dialogue.speaking) {
    const size_t lines = text.translated_game_text_lines(dialogue.message, 92, kTextBudget).size();
    int32_t y = dialogue_text_top(lines, dialogue.text_raised);
    if (dialogue.meter_shown) {
      // The top counts translated lines only; a longer cartridge text would run into the gauge.
      const render::ScaledTextRenderer::GameTextLayout layout =
          text.game_text_layout(dialogue.message, 82, 174, kTextBudget);
      y = dialogue_text_top_above_gauge(y, layout.lines, layout.line_step);
    }
    // The wrap edges are columns of the box: the shadow one column right of the text.
    text.draw_game_text(dialogue.message, 83, y + 1, portrait, kGameColourBase, uint8_t{9}, 175,
                        kTextBudget);
    text.draw_game_text(dialogue.message, 82, y, portrait, kGameColourBase, std::nullopt, 174,
                        kTextBudget);
  }
  // The gauge depends on its own flag, so it also shows while nobody is speaking.
  if (dialogue.meter_shown) {
    draw_gauge_box(portrait, kDialogueGaugeLeft, kDialogueGaugeTop, dialogue.meter_level);
  }
}

void draw_frame_overlays(const OverlayFrame& frame, const OverlayRenderers& renderers,
                         const OverlayLayers& layers) {
  draw_cockpit_overlay(renderers.models, renderers.trig, frame.cockpit, layers.hud);
  if (!frame.hide_configurable_hud) {
    draw_dialogue_box(renderers.text, frame.dialogue, layers.portrait);
  }
  draw_results_screen(renderers.text, renderers.sprites, frame.results_texts, frame.results,
                      layers.message);
  // Drawn after the results into the same layer, so the pause text lies on top where they meet.
  if (frame.paused && frame.pause_text != 0) {
    renderers.text.draw_game_text(frame.pause_text, 90, 90, layers.message, kGameColourBase,
                                  std::nullopt, 224, kTextBudget);
  }
  if (!frame.hide_configurable_hud) {
    draw_meter_overlay(renderers.sprites, renderers.text, frame.meters, layers.hud);
  }
}

}  // namespace zorvane::app
