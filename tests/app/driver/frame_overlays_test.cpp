#include "app/driver/frame_overlays.h"

#include <gtest/gtest.h>

#include "app/driver/overlay_frame.h"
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

}  // namespace
}  // namespace zorvane::app

namespace zorvane::app {
namespace {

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
