/*
 * Checks how 256 console colour words become the frame's RGBA palette, and how the display
 * brightness is settled while a window wipe closes. frame_palette applies the crosshair and
 * outline colours first and the brightness last. frame_brightness can raise the master brightness
 * from a count of held frames, and WipeHoldCounter keeps such a count. The counter is the only
 * object with state, so the order of its calls matters.
 */
#include "app/driver/frame/frame_palette.h"

#include <gtest/gtest.h>

#include <array>

namespace zorvane::app {
namespace {

using render::Rgba8;

// Colour words hold five bits each for red, green and blue, with red lowest, so all fifteen bits
// set is full white.
constexpr uint16_t kWhite = 0x7FFF;
constexpr uint16_t kOrange = 0x021F;  // red 31, green 16, blue 0

// Entries not set here stay 0, which is black, so a colour found in them must have been put there
// by frame_palette.
std::array<uint16_t, 256> test_cgram() {
  std::array<uint16_t, 256> cgram{};
  cgram[1] = kWhite;
  cgram[2] = kOrange;
  for (size_t i = 193; i <= 207; ++i) cgram[i] = 0x1CE7;  // grey 7
  return cgram;
}

// Channels are widened to eight bits first and then scaled by brightness / 15, rounding down.
// Green 16 widens to 132, and at brightness 8 it gives 132 * 8 / 15 = 70. A brightness above 15,
// such as 200, counts as 15.
TEST(FramePalette, DisplayBrightnessScalesEveryColour) {
  // 0 is the blanked or fully faded display: a black frame; 15 the colours as stored.
  const std::array<uint16_t, 256> cgram = test_cgram();
  const struct {
    uint8_t brightness;
    Rgba8 white;
    Rgba8 orange;
  } cases[] = {
      {.brightness = 0, .white = {0, 0, 0, 255}, .orange = {0, 0, 0, 255}},
      {.brightness = 15, .white = {255, 255, 255, 255}, .orange = {255, 132, 0, 255}},
      {.brightness = 8, .white = {136, 136, 136, 255}, .orange = {136, 70, 0, 255}},
      {.brightness = 1, .white = {17, 17, 17, 255}, .orange = {17, 8, 0, 255}},
      {.brightness = 200, .white = {255, 255, 255, 255}, .orange = {255, 132, 0, 255}},
  };
  for (const auto& c : cases) {
    const auto palette = frame_palette({.cgram = cgram, .brightness = c.brightness});
    // The braces turn the byte into an int, since a stream would print a uint8_t as a character.
    EXPECT_EQ(palette[1], c.white) << int{c.brightness};
    EXPECT_EQ(palette[2], c.orange) << int{c.brightness};
    EXPECT_EQ(palette[0], (Rgba8{0, 0, 0, 255}));
  }
  const auto dark = frame_palette({.cgram = cgram, .brightness = 0});
  for (const Rgba8& entry : dark) EXPECT_EQ(entry, (Rgba8{0, 0, 0, 255}));
}

TEST(FramePalette, CrosshairOutlineAndEditions) {
  const std::array<uint16_t, 256> cgram = test_cgram();
  const Rgba8 grey = frame_palette({.cgram = cgram})[200];
  // Later checks compare against this grey, so the test stops here if it is wrong.
  ASSERT_EQ(grey, (Rgba8{57, 57, 57, 255}));

  // Red (setting 3): the entries keep their brightness with the setting's hue; 207 is the colour.
  const auto red = frame_palette({.cgram = cgram, .crosshair_colour = 3});
  // The setting's colour is scaled by the entry's own level: 64 * 57 / 255 rounds down to 14.
  // Entries 192 and 208 below mark the ends of the recoloured range.
  EXPECT_EQ(red[193], (Rgba8{57, 14, 14, 255}));
  EXPECT_EQ(red[206], (Rgba8{57, 14, 14, 255}));
  EXPECT_EQ(red[207], (Rgba8{255, 64, 64, 255}));
  EXPECT_EQ(red[192], (Rgba8{0, 0, 0, 255}));
  EXPECT_EQ(red[208], (Rgba8{0, 0, 0, 255}));

  // Setting 0: the retail game keeps its colours, the enhanced edition's centre turns green.
  EXPECT_EQ(frame_palette({.cgram = cgram, .crosshair_colour = 0})[207], grey);
  const auto ov = frame_palette({.cgram = cgram, .crosshair_colour = 0, .ov_edition = true});
  EXPECT_EQ(ov[207], kOvDefaultCrosshair);
  EXPECT_EQ(ov[206], grey);
  // A setting of 8 selects no colour and leaves the entries as stored.
  EXPECT_EQ(frame_palette({.cgram = cgram, .crosshair_colour = 8})[207], grey);

  // The outline colours come before the brightness, so they fade with the rest.
  const auto outline = frame_palette({.cgram = cgram, .text_outline = true, .brightness = 5});
  // The stored entry 254 is black, so this grey comes from the outline's white: 255 * 5 / 15 = 85.
  EXPECT_EQ(outline[254], (Rgba8{85, 85, 85, 255}));
  EXPECT_EQ(outline[255], (Rgba8{0, 0, 0, 255}));
}

// At 60 fps each held frame after the first adds 3, up to 15; at 120 fps it takes twice as many
// frames. The result is never below the master value, so master 9 with hold 2 stays 9. When the
// wipe is not closing, the hold is ignored.
TEST(FramePalette, HeldClosingWipeRaisesTheBrightness) {
  const struct {
    uint8_t master;
    uint32_t hold;
    bool closing;
    uint16_t fps;
    uint8_t brightness;
  } cases[] = {
      {.master = 0, .hold = 0, .closing = true, .fps = 60, .brightness = 0},
      {.master = 0, .hold = 1, .closing = true, .fps = 60, .brightness = 0},
      {.master = 0, .hold = 2, .closing = true, .fps = 60, .brightness = 3},
      {.master = 0, .hold = 3, .closing = true, .fps = 60, .brightness = 6},
      {.master = 0, .hold = 3, .closing = true, .fps = 120, .brightness = 3},
      {.master = 0, .hold = 9, .closing = true, .fps = 60, .brightness = 15},
      {.master = 0, .hold = 5, .closing = false, .fps = 60, .brightness = 0},
      {.master = 9, .hold = 2, .closing = true, .fps = 60, .brightness = 9},
      // A rate of 0 divides by 1.
      {.master = 0, .hold = 2, .closing = true, .fps = 0, .brightness = 15},
      {.master = 20, .hold = 0, .closing = false, .fps = 60, .brightness = 15},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(frame_brightness(c.master, c.hold, c.closing, c.fps), c.brightness)
        << int{c.master} << " hold " << c.hold << " closing " << c.closing << " fps " << c.fps;
  }
}

// Gives every line the same window edges; a test can then change a single line.
simulation::WindowWipeState wipe(bool active, int16_t left, int16_t right) {
  simulation::WindowWipeState state;
  state.active = active;
  state.left.fill(left);
  state.right.fill(right);
  return state;
}

// Edges of 16 and 239 count as fully open, and one narrower line is enough to make the wipe a
// closing one. One counter is carried through all the steps, so each expected count depends on the
// calls before it.
TEST(FramePalette, WipeHoldCountsClosingFrames) {
  const simulation::WindowWipeState closing = wipe(true, 40, 200);
  const simulation::WindowWipeState open = wipe(true, 16, 239);
  simulation::WindowWipeState one_line = open;
  one_line.right[191] = 238;
  EXPECT_FALSE(closing_wipe_frame(open));
  EXPECT_TRUE(closing_wipe_frame(one_line));

  WipeHoldCounter counter;
  EXPECT_TRUE(counter.update(true, closing));
  EXPECT_TRUE(counter.update(true, one_line));
  EXPECT_EQ(counter.count(), 2u);
  EXPECT_FALSE(counter.update(true, open));  // a fully open frame keeps the count
  EXPECT_EQ(counter.count(), 2u);
  EXPECT_FALSE(counter.update(true, wipe(false, 40, 200)));
  EXPECT_EQ(counter.count(), 0u);
  // Makes the count non-zero again, so that the reset by a false first argument can be seen below.
  counter.update(true, closing);
  EXPECT_FALSE(counter.update(false, closing));
  EXPECT_EQ(counter.count(), 0u);
}

}  // namespace
}  // namespace zorvane::app
