/*
 * Draws the console's late layers from one frame's values: layer 1 into an ink buffer, the rest as
 * pixels into the target it is given. Nothing is kept between calls, so what ends on top depends
 * on the order in which the functions are called. The frame's picture-unit pointer is dereferenced
 * without a test and must be set before any draw that takes the frame. For the top band, one
 * function answers whether it is blanked and another paints it, and neither calls the other.
 */
#include "app/driver/frame/late_layers.h"

#include <algorithm>

#include "render/scene/recording_background_renderer.h"
#include "render/sprites/sprite_renderer.h"
#include "render/text/scaled_text_renderer.h"

namespace zorvane::app {
namespace {

using render::TilePriorityPass;

constexpr uint32_t kInkMargin = 16;  // layer 1's tag argument for the ink and the title
using simulation::kMainScreenSprites;
constexpr uint8_t kBriefingPalette = 96;
constexpr uint8_t kPshipTopBand = 0x20;
constexpr int32_t kTopBandRows = 16;

bool black(uint16_t word) {
  // The mask drops bit 15, which carries no colour, so 0x8000 counts as black just as 0x0000 does.
  return (word & 0x7FFF) == 0;
}

void draw_sprites(const LateLayerFrame& frame, const render::SpriteRenderer& sprites,
                  render::Framebuffer& canvas, uint8_t priority, const render::HudLayout* layout,
                  bool hide, const simulation::MeterState* meters) {
  sprites.draw_objects(*frame.ppu, canvas, priority, frame.game_left, frame.full_height,
                       frame.wide_sprites, layout, hide, meters, render::SpriteSelection::All);
}

}  // namespace

void clear_black_ink(render::Framebuffer& ink, std::span<const uint16_t, 256> cgram) {
  const uint8_t tag = ink.stored_tag(static_cast<uint8_t>(render::PixelLayer::Overlay));
  for (size_t i = 0; i < ink.pixels.size(); ++i) {
    const uint8_t index = ink.pixels[i];
    // Index 0 is already the empty pixel, so it is left alone with its coverage and tag even when
    // colour word 0 is black.
    if (index == 0 || !black(cgram[index])) continue;
    ink.pixels[i] = 0;
    // The side planes are optional and are written only when the buffer carries them. A cleared
    // pixel counts as covered, takes the overlay tag and loses its dither pair, which would
    // otherwise outlive its index.
    if (ink.coverage_enabled) ink.coverage[i] = 1;
    if (!ink.dither_pairs.empty()) ink.dither_pairs[i] = 0;
    if (ink.tags_enabled) ink.layer_tags[i] = tag;
  }
}

void draw_layer1_ink(const LateLayerFrame& frame, render::RecordingBackgroundRenderer& backgrounds,
                     bool see_through, render::Framebuffer& ink) {
  // Within the game area, so that the margin trims its edge columns as it does when the layer is
  // recorded late over a resident scene.
  backgrounds.draw_bg1(*frame.ppu, ink, TilePriorityPass::kBoth, 0, false, kInkMargin, false);
  if (see_through) {
    clear_black_ink(ink, frame.ppu->cgram);
    return;
  }
  // Only the indices and dither pairs are wiped; coverage and tags stay as the draw above left
  // them, which is why the layer is drawn even when none of its colours are kept.
  std::fill(ink.pixels.begin(), ink.pixels.end(), uint8_t{0});
  std::fill(ink.dither_pairs.begin(), ink.dither_pairs.end(), uint16_t{0});
}

void draw_hud_sprites(const LateLayerFrame& frame, const render::SpriteRenderer& sprites,
                      const simulation::MeterState& meters, render::Framebuffer& canvas) {
  // Both flags are needed: out of level the request to hide has no effect.
  const bool hide = frame.hide_configurable_hud && frame.in_level;
  // Priorities go upwards, so a sprite of priority 3 is drawn after, and so over, one of priority
  // 0.
  for (uint8_t priority = 0; priority < 4; ++priority) {
    draw_sprites(frame, sprites, canvas, priority, frame.hud_layout, hide, &meters);
  }
}

void draw_title_layers(const LateLayerFrame& frame,
                       render::RecordingBackgroundRenderer& backgrounds, bool title_flag,
                       render::Framebuffer& canvas) {
  // The call goes to the wrapped software renderer itself, so the tiles land in the canvas as
  // pixels; record_title_layers is the counterpart that records them.
  backgrounds.software.draw_title_foreground(*frame.ppu, frame.bg2_scroll_x, frame.bg2_scroll_y,
                                             canvas, frame.game_left, true, title_flag);
}

void draw_briefing_texts(const render::ScaledTextRenderer& text,
                         const simulation::BriefingState& briefing, int32_t game_left,
                         render::Framebuffer& target) {
  if (!briefing.active) return;
  const int32_t x = game_left;
  // A message word of 0 means there is no message, and each of the two is tested on its own.
  if (briefing.text_1 != 0) {
    // The shadow goes first, two pixels right and down, so the text covers it. Both passes span
    // 188 pixels (30 to 218 and 28 to 216) and get the same budget, so they are typed out in step.
    text.draw_game_text(briefing.text_1, x + 30, 173, target, kBriefingPalette, 5, x + 218,
                        briefing.shown_1);
    text.draw_game_text(briefing.text_1, x + 28, 171, target, kBriefingPalette, 13, x + 216,
                        briefing.shown_1);
  }
  if (briefing.text_2 != 0) {
    text.draw_game_text(briefing.text_2, x + 30, 41, target, kBriefingPalette, 1, x + 224,
                        briefing.shown_2);
    text.draw_game_text(briefing.text_2, x + 28, 39, target, kBriefingPalette, 4, x + 224,
                        briefing.shown_2);
  }
}

void draw_top_layers(const LateLayerFrame& frame, render::RecordingBackgroundRenderer& backgrounds,
                     const render::SpriteRenderer& sprites, render::Framebuffer& canvas) {
  const simulation::TaviPpuState& ppu = *frame.ppu;
  // draw_hud_sprites runs up to priority 3 as well, so without the last test those sprites could
  // be drawn twice.
  if ((ppu.main_screen_layers & kMainScreenSprites) != 0 && !frame.isolated_layers &&
      !frame.hud_sprites) {
    draw_sprites(frame, sprites, canvas, 3, nullptr, false, nullptr);
  }
  if (ppu.bg_mode == 1 && ppu.bg3_priority) {
    backgrounds.draw_bg3(ppu, canvas, TilePriorityPass::kHighOnly, frame.game_left,
                         frame.full_height);
  }
}

bool top_band_blanked(simulation::GameFlowState flow, bool meter_word, uint8_t pshipflags) {
  return flow == simulation::GameFlowState::kLevel && !meter_word &&
         (pshipflags & kPshipTopBand) != 0;
}

void blank_top_band(render::Framebuffer& canvas, std::span<const uint16_t, 256> cgram) {
  const auto first_black = std::find_if(cgram.begin(), cgram.end(), black);
  // The first black entry wins: if words 0 to 4 have colour and word 5 is 0, the band gets index
  // 5.
  const auto colour =
      first_black == cgram.end() ? uint8_t{0} : static_cast<uint8_t>(first_black - cgram.begin());
  // A canvas with fewer than 16 logical rows is filled only as far as it goes.
  const auto rows = std::min<int32_t>(kTopBandRows, static_cast<int32_t>(canvas.logical_height()));
  for (int32_t y = 0; y < rows; ++y) {
    canvas.set_solid_indexed_row(0, y, canvas.logical_width(), colour);
  }
}

}  // namespace zorvane::app
