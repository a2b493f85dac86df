#include "app/driver/frame/frame_overlays.h"

#include <gtest/gtest.h>

#include "app/driver/frame/overlay_frame.h"
#include "assets/symbol_map.h"
#include "overlay_kit.h"
#include "render/software/framebuffer.h"

namespace zorvane::app {
namespace {

uint8_t at(const render::Framebuffer& fb, int32_t x, int32_t y) {
  return fb.pixels[static_cast<size_t>(y) * fb.width + static_cast<size_t>(x)];
}

TEST(FrameOverlays, GaugeFillStaysInsideItsBox) {
  // A value past the box's width (the meter byte is not clamped by the cartridge) once painted
  // over the right edge and the text beyond it.
  for (const uint32_t value : {0u, 1u, 40u, 41u, 43u, 200u, 255u}) {
    render::Framebuffer fb(224, 192, 1);
    draw_gauge_box(fb, 82, 177, value);
    const uint32_t filled = std::min(value, 40u);
    for (int32_t x = 0; x < 224; ++x) {
      const uint8_t p = at(fb, x, 182);
      if (x == 82 || x == 125) {
        EXPECT_EQ(p, kGaugeFrameColour) << "value " << value << " x " << x;
      } else if (x >= 84 && x < 84 + static_cast<int32_t>(filled)) {
        EXPECT_EQ(p, kGaugeFillColour) << "value " << value << " x " << x;
      } else {
        EXPECT_EQ(p, 0) << "value " << value << " x " << x;
      }
    }
    EXPECT_EQ(at(fb, 83, 178), 0);  // the second row shows only the ends
    EXPECT_EQ(at(fb, 82, 178), kGaugeFrameColour);
    EXPECT_EQ(at(fb, 100, 188), kGaugeFrameColour);
    EXPECT_EQ(at(fb, 100, 189), 0);
  }
}

TEST(FrameOverlays, ResultsGaugePaintsTheEmptyPart) {
  render::Framebuffer fb(224, 192, 1);
  const uint8_t empty = kGaugeEmptyColour;
  draw_gauge_box(fb, 11, 138, 10, &empty);
  EXPECT_EQ(at(fb, 13, 143), kGaugeFillColour);
  EXPECT_EQ(at(fb, 22, 143), kGaugeFillColour);
  EXPECT_EQ(at(fb, 23, 143), kGaugeEmptyColour);
  EXPECT_EQ(at(fb, 52, 143), kGaugeEmptyColour);
  EXPECT_EQ(at(fb, 53, 143), 0);  // the gap before the right edge
  EXPECT_EQ(at(fb, 54, 143), kGaugeFrameColour);
}

TEST(FrameOverlays, DialogueTextTopByLinesAndLayout) {
  const struct {
    size_t lines;
    bool raised;
    int32_t top;
  } cases[] = {{0, false, 169}, {0, true, 153}, {1, false, 169}, {2, false, 169},
               {3, false, 163}, {3, true, 153}, {4, true, 153},  {5, true, 143}};
  for (const auto& c : cases) {
    EXPECT_EQ(dialogue_text_top(c.lines, c.raised), c.top) << c.lines << " " << c.raised;
  }
}

TEST(FrameOverlays, DialogueTextRisesAboveTheGauge) {
  // (the layout's top, lines drawn, line step): the last line's rows and shadow end by row 176.
  const struct {
    int32_t top;
    uint32_t lines;
    int32_t step;
    int32_t expected;
  } cases[] = {{153, 0, 13, 153}, {153, 1, 13, 153}, {153, 2, 13, 151}, {153, 3, 13, 138},
               {153, 2, 10, 153}, {153, 3, 10, 144}, {143, 5, 10, 124}};
  for (const auto& c : cases) {
    EXPECT_EQ(dialogue_text_top_above_gauge(c.top, c.lines, c.step), c.expected)
        << c.top << " " << c.lines << " " << c.step;
  }
}

}  // namespace
}  // namespace zorvane::app

namespace zorvane::app {
namespace {

size_t drawn_pixels(const render::Framebuffer& fb, int32_t left, int32_t top, int32_t right,
                    int32_t bottom) {
  size_t count = 0;
  for (int32_t y = top; y < bottom; ++y) {
    for (int32_t x = left; x < right; ++x) count += overlay_test::at(fb, x, y) != 0 ? 1 : 0;
  }
  return count;
}

// The demo's first radio call wraps to four lines in the box; with the wingman's gauge below it,
// its third line once lay under the gauge and lost its first word, and the fourth fell off the
// layer.
TEST(FrameOverlays, TheDialogueGaugeLeavesEveryTextLineVisible) {
  const auto& kit = overlay_test::retail_kit();
  const uint32_t table = *kit.edition.symbols.first("MESSAGES", assets::SymbolSpace::kRom);
  const uint32_t radio = (table & 0xFF0000U) | (kit.edition.rom.read16(table) + 2U);
  ASSERT_EQ(kit.text.game_text_layout(radio, 82, 174, 256).lines, 4U);
  const simulation::DialogueState dialogue{.visible = true,
                                           .speaking = true,
                                           .text_raised = true,
                                           .portrait = 1,
                                           .message = radio,
                                           .meter_shown = true,
                                           .meter_level = 40};
  render::Framebuffer box(224, 192, 1);
  draw_dialogue_box(kit.text, dialogue, box);

  // The text alone, both passes, far from everything.
  render::Framebuffer alone(224, 192, 1);
  kit.text.draw_game_text(radio, 83, 21, alone, 112, uint8_t{9}, 175, 256);
  kit.text.draw_game_text(radio, 82, 20, alone, 112, std::nullopt, 174, 256);
  const size_t text_pixels = drawn_pixels(alone, 82, 0, 224, 192);
  ASSERT_GT(text_pixels, 0U);
  EXPECT_EQ(drawn_pixels(box, 82, 0, 224, kDialogueGaugeTop), text_pixels);

  // Inside the gauge's rows, only the gauge.
  render::Framebuffer gauge(224, 192, 1);
  draw_gauge_box(gauge, kDialogueGaugeLeft, kDialogueGaugeTop, 40);
  for (int32_t y = kDialogueGaugeTop; y < 192; ++y) {
    for (int32_t x = 82; x < 224; ++x) {
      ASSERT_EQ(overlay_test::at(box, x, y), overlay_test::at(gauge, x, y)) << x << "," << y;
    }
  }
}

// A frame with every overlay up: the cockpit guide, a radio call with its gauge, the results,
// the pause text and the meters.
OverlayFrame busy_frame(const overlay_test::OverlayKit& kit, bool hide_configurable_hud) {
  OverlayFrame f;
  f.cockpit = {.previous_roll = 0x8000, .current_roll = 0x8000, .in_level = true, .hud_colour = 3};
  f.dialogue = {.visible = true,
                .speaking = true,
                .portrait = 1,
                .message = kit.symbols.pausetxt,
                .meter_shown = true,
                .meter_level = 20};
  f.results_texts = results_texts(kit.symbols);
  f.results.results = {.active = true, .percent = 50, .score = 7, .wingman_status = {1, 2, 3}};
  f.paused = true;
  f.pause_text = kit.symbols.pausetxt;
  f.meters.meters = {.shield = 20, .meters_visible = true};
  f.hide_configurable_hud = hide_configurable_hud;
  return f;
}

struct OverlayLayerSet {
  render::Framebuffer hud{256, 192, 1};
  render::Framebuffer portrait{224, 192, 1};
  render::Framebuffer message{224, 192, 1};
};

OverlayLayerSet draw_busy(bool hide_configurable_hud) {
  const auto& kit = overlay_test::retail_kit();
  OverlayLayerSet layers;
  draw_frame_overlays(busy_frame(kit, hide_configurable_hud),
                      {kit.models, kit.trig, kit.text, kit.sprites},
                      {layers.hud, layers.portrait, layers.message});
  return layers;
}

TEST(FrameOverlays, HidingTheConfigurableHudKeepsTheResultsAndTheCockpitGuide) {
  const OverlayLayerSet shown = draw_busy(false);
  const OverlayLayerSet hidden = draw_busy(true);
  EXPECT_FALSE(overlay_test::blank(shown.portrait));
  EXPECT_TRUE(overlay_test::blank(hidden.portrait));
  // Results and pause text are not configurable.
  EXPECT_EQ(hidden.message.pixels, shown.message.pixels);
  EXPECT_FALSE(overlay_test::blank(hidden.message));

  // The HUD layer keeps the guide alone.
  const auto& kit = overlay_test::retail_kit();
  render::Framebuffer guide(256, 192, 1);
  draw_cockpit_overlay(kit.models, kit.trig, busy_frame(kit, true).cockpit, guide);
  EXPECT_FALSE(overlay_test::blank(guide));
  EXPECT_EQ(hidden.hud.pixels, guide.pixels);
  EXPECT_NE(shown.hud.pixels, guide.pixels);  // the meters
}

}  // namespace
}  // namespace zorvane::app
