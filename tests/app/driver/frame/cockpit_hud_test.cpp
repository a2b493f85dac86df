/*
 * Checks the cockpit overlay from its inputs to its pixels: whether a roll is shown and at what
 * angle, which colour replaces the normal one, and where the guide lands on the canvas. The
 * drawing test uses the same packed roll words and blend fraction as the roll table, so the two
 * have to agree.
 */
#include "app/driver/frame/cockpit_hud.h"

#include <gtest/gtest.h>

#include "overlay_kit.h"

namespace zorvane::app {
namespace {

using overlay_test::at;
using overlay_test::blank;
using overlay_test::retail_kit;

TEST(CockpitHud, TheRollIsDrawnOnlyFromTheCockpitInALevel) {
  // Bit 15 of a roll word marks the cockpit and the low byte is the angle, 256 to a turn. Halfway
  // from 0x8010 to 0x8020 is 16 + (32 - 16) / 2 = 24. From 0xFE to 0x02 the short way is +4, so
  // half gives 254 + 2 = 256, which is not wrapped to 0.
  const struct {
    const char* name;
    CockpitHudFrame frame;
    std::optional<double> roll;
  } cases[] = {
      {"outside the cockpit",
       {.previous_roll = 0x8010, .current_roll = 0x0020, .in_level = true},
       std::nullopt},
      {"not in a level",
       {.previous_roll = 0x8010, .current_roll = 0x8020, .in_level = false},
       std::nullopt},
      {"halfway",
       {.previous_roll = 0x8010, .current_roll = 0x8020, .in_level = true, .alpha = 0.5},
       24.0},
      {"the previous tick at 0",
       {.previous_roll = 0x8010, .current_roll = 0x8020, .in_level = true, .alpha = 0.0},
       16.0},
      {"just entered the cockpit: the current roll",
       {.previous_roll = 0x0010, .current_roll = 0x8020, .in_level = true, .alpha = 0.5},
       32.0},
      {"the short way across 0",
       {.previous_roll = 0x80FE, .current_roll = 0x8002, .in_level = true, .alpha = 0.5},
       256.0},
      {"a fraction past 1 is clamped",
       {.previous_roll = 0x8010, .current_roll = 0x8020, .in_level = true, .alpha = 1.5},
       32.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cockpit_roll(c.frame), c.roll) << c.name;
  }
}

TEST(CockpitHud, AChosenCrosshairColourRecoloursTheGuide) {
  const struct {
    uint32_t setting;
    uint8_t colour;
  } cases[] = {{0, 0}, {1, 207}, {3, 207}, {7, 207}, {8, 0}, {255, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(cockpit_override_colour(c.setting), c.colour) << c.setting;
  }
}

TEST(CockpitHud, TheGuideSitsInTheMessageAreaAtTheBlendedRoll) {
  const auto& kit = retail_kit();
  const auto draw = [&](const CockpitHudFrame& frame) {
    render::Framebuffer hud(320, 192, 1);
    draw_cockpit_overlay(kit.models, kit.trig, frame, hud);
    return hud;
  };
  // The lower tick hangs below the guide's centre, 112 columns into the message area.
  const CockpitHudFrame level{.previous_roll = 0x8000,
                              .current_roll = 0x8040,
                              .in_level = true,
                              .alpha = 0.0,
                              .hud_colour = 5,
                              .message_left = 48};
  const render::Framebuffer upright = draw(level);
  // The pixel is 112 plus the hud_colour of 5, and its column includes message_left. The next
  // check finds column 112 empty, where the tick would be without that shift.
  EXPECT_EQ(at(upright, 48 + 112, 150), 112 + 5);
  EXPECT_EQ(at(upright, 112, 150), 0);

  // A quarter turn later the tick lies on its side.
  CockpitHudFrame turned = level;
  // Fraction 1 selects the current roll, 0x40 = 64 of 256, a quarter turn.
  turned.alpha = 1.0;
  EXPECT_EQ(at(draw(turned), 48 + 112, 150), 0);

  CockpitHudFrame red = level;
  red.crosshair_colour = 3;
  EXPECT_EQ(at(draw(red), 48 + 112, 150), kCockpitOverrideColour);

  CockpitHudFrame outside = level;
  // Only the current word loses its cockpit bit. Nothing is drawn even though fraction 0 would
  // pick the previous roll, which still has it.
  outside.current_roll = 0x0040;
  EXPECT_TRUE(blank(draw(outside)));
}

}  // namespace
}  // namespace zorvane::app
