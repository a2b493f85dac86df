/*
 * Checks the colour effects that work on a finished picture in memory: fixed colour, circle,
 * spotlight, wipes, dimming, and the text and panels drawn on top. Each test builds a small
 * picture of one colour and one palette index, applies an effect to its RGBA plane and reads back
 * chosen logical pixels. The index plane matters because several effects use it to decide which
 * pixels they may touch. Many expected values come from the five-bit conversions, and the chosen
 * pixels mostly sit just inside and just outside an edge.
 */
#include "app/window/console_colour_effects.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "solid_rgba.h"

namespace zorvane::app {
namespace {

using render::Framebuffer;
using Colour = std::array<uint8_t, 3>;

// An indexed frame of one palette index with an RGBA plane of one colour.
struct Picture {
  // Sizes are given in logical pixels, but the planes hold physical ones: an 8 x 8 picture at
  // scale 2 has 16 x 16 entries.
  Framebuffer frame;
  std::vector<uint8_t> rgba;

  Picture(uint32_t logical_width, uint32_t logical_height, uint32_t scale, Colour colour,
          uint8_t index = 1)
      : frame(logical_width, logical_height, scale) {
    // The index decides how an effect classes the pixel: the default 1 is taken by layer mask bit
    // 0, while 200 counts as a sprite colour.
    std::fill(frame.pixels.begin(), frame.pixels.end(), index);
    rgba = solid_rgba(frame.pixels.size(), colour);
  }
  // The colour of logical pixel (x, y), read at its top-left physical pixel.
  Colour at(uint32_t x, uint32_t y) const {
    // Both coordinates are scaled to physical pixels before the row stride is applied, and the
    // factor 4 steps over RGBA bytes. For (1, 1) in a 4 x 4 picture at scale 2 that is (1 x 2 x 8
    // + 2) x 4 = 72.
    const size_t i = (size_t{y} * frame.scale * frame.width + size_t{x} * frame.scale) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
  }
  bool black(uint32_t x, uint32_t y) const { return at(x, y) == Colour{0, 0, 0}; }
};

TEST(FiveBitArithmetic, RoundTrips) {
  EXPECT_EQ(to_5bit(255), 31);
  EXPECT_EQ(to_5bit(0), 0);
  EXPECT_EQ(to_5bit(200), 24);  // (200 x 31 + 127) / 255
  EXPECT_EQ(from_5bit(31), 255);
  // The widened values fit v x 8 + v / 4: 16 gives 128 + 4. Going down and back up loses detail,
  // so 200 becomes 24 and returns as 192 + 6 = 198, a value the tests below rely on.
  EXPECT_EQ(from_5bit(16), 132);
}

TEST(FixedColour, AddsOrSubtractsInEightBits) {
  struct Case {
    const char* name;
    bool subtract, half;
    uint8_t mask;
    uint8_t index;
    uint8_t expected;
  };
  // The colour 16 is first widened to 132 and then combined. Halving comes before the clamp: 332 /
  // 2 is 166, whereas clamping to 255 first would give 127. Without halving, 332 stops at 255.
  const Case cases[] = {
      {"add half", false, true, 1, 1, 166},     // (200 + 132) / 2
      {"subtract half", true, true, 1, 1, 34},  // (200 - 132) / 2
      {"add clamps", false, false, 1, 1, 255},  //
      {"subtract", true, false, 1, 1, 68},      //
      {"sprite colour untouched", false, true, 1, 200, 200},
      {"bit 4 takes every pixel", false, true, 0x10, 200, 166},
      {"no layers", false, true, 0, 1, 200},
  };
  for (const Case& c : cases) {
    Picture picture(4, 4, 2, {200, 200, 200}, c.index);
    apply_fixed_colour(picture.frame, picture.rgba,
                       {.active = true,
                        .subtract = c.subtract,
                        .half = c.half,
                        .layer_mask = c.mask,
                        .red = 16,
                        .green = 16,
                        .blue = 16});
    EXPECT_EQ(picture.at(1, 1), (Colour{c.expected, c.expected, c.expected})) << c.name;
  }
}

TEST(CircleEffect, ColourInsideTheCircleOnly) {
  struct Case {
    const char* name;
    // In affect_mask 0x80 selects subtraction, 0x40 halves the result and the low bits choose
    // layers, so 0xC0 chooses none and leaves the picture alone.
    simulation::CircleEffectState circle;
    // Scales the circle's colour before it is blended. At 0 nothing is added, yet the pixel still
    // passes through five bits and comes back as 198; the rows where the effect does not run keep
    // 200.
    uint8_t brightness;
    Colour inside;
  };
  // Grey 200 is 24 in 5 bits (198 written back); colour 31 at brightness 15 is 255 x 15 / 120.
  const Case cases[] = {
      {"subtract past zero",
       {.active = true,
        .x = 8,
        .y = 8,
        .radius = 4,
        .red = 31,
        .green = 31,
        .blue = 31,
        .affect_mask = 0x81},
       15,
       {0, 0, 0}},
      {"add stays at 31",
       {.active = true,
        .x = 8,
        .y = 8,
        .radius = 4,
        .red = 31,
        .green = 31,
        .blue = 31,
        .affect_mask = 0x01},
       15,
       {255, 255, 255}},
      {"add half",
       {.active = true, .x = 8, .y = 8, .radius = 4, .red = 8, .affect_mask = 0x41},
       15,
       {from_5bit((24 + 8) >> 1), from_5bit(12), from_5bit(12)}},
      {"radius 0",
       {.active = true, .x = 8, .y = 8, .radius = 0, .red = 31, .affect_mask = 0x81},
       15,
       {200, 200, 200}},
      {"no layer bits",
       {.active = true, .x = 8, .y = 8, .radius = 4, .red = 31, .affect_mask = 0xC0},
       15,
       {200, 200, 200}},
      {"brightness 0",
       {.active = true, .x = 8, .y = 8, .radius = 4, .red = 31, .affect_mask = 0x01},
       0,
       {198, 198, 198}},
  };
  for (const Case& c : cases) {
    Picture picture(16, 16, 2, {200, 200, 200});
    apply_circle_effect(picture.frame, picture.rgba, c.circle, c.brightness, {});
    EXPECT_EQ(picture.at(8, 8), c.inside) << c.name;
    // The corner lies well beyond radius 4 around (8, 8), so it must keep its exact 200 and not
    // the 198 of a pass through five bits.
    EXPECT_EQ(picture.at(0, 0), (Colour{200, 200, 200})) << c.name;
  }
}

TEST(CircleEffect, HugeRadiusCoversTheFrameWithoutOverflow) {
  // 60000 x 4 squared passes 32 bits.
  Picture picture(8, 8, 4, {200, 200, 200});
  apply_circle_effect(picture.frame, picture.rgba,
                      {.active = true,
                       .x = 4,
                       .y = 4,
                       .radius = 60000,
                       .red = 31,
                       .green = 31,
                       .blue = 31,
                       .affect_mask = 0x81},
                      15, {});
  // Opposite corners are checked because the circle must span the whole frame; taking 31 from 24
  // stops at 0.
  EXPECT_TRUE(picture.black(0, 0));
  EXPECT_TRUE(picture.black(7, 7));
}

TEST(CircleEffect, ClipKeepsItInsideTheRectangle) {
  Picture picture(16, 16, 1, {200, 200, 200});
  apply_circle_effect(picture.frame, picture.rgba,
                      {.active = true,
                       .x = 8,
                       .y = 8,
                       .radius = 6,
                       .red = 31,
                       .green = 31,
                       .blue = 31,
                       .affect_mask = 0x81},
                      15, {.active = true, .x0 = 8, .y0 = 0, .x1 = 16, .y1 = 16});
  // Both pixels are one column from the centre and well within radius 6, so only the clip's left
  // edge at 8 separates them.
  EXPECT_TRUE(picture.black(9, 8));
  EXPECT_FALSE(picture.black(7, 8));
}

TEST(Spotlight, MaskedWithAnEmptyMaskDarkensEverything) {
  Picture picture(8, 8, 1, {200, 200, 200});
  apply_spotlight(picture.frame, picture.rgba,
                  {.active = true, .level = 8, .x0 = 2, .y0 = 2, .x1 = 5, .y1 = 5, .masked = true});
  // Grey 200 is 24 in five bits, and level 8 leaves 16, which is written back as 132. The pixel in
  // the box matches the corner because a masked spotlight lights only where a mask bit is set.
  const uint8_t darker = from_5bit(24 - 8);
  EXPECT_EQ(picture.at(3, 3), (Colour{darker, darker, darker}));
  EXPECT_EQ(picture.at(0, 0), (Colour{darker, darker, darker}));
}

TEST(Spotlight, MaskBitsKeepTheirPixelsLit) {
  Picture picture(8, 8, 2, {200, 200, 200});
  Spotlight spotlight{
      .active = true, .level = 40, .x0 = 2, .y0 = 2, .x1 = 5, .y1 = 5, .masked = true};
  // The mask counts from the corner of the box, so entry 1 and bit 1 are both offsets from (2, 2).
  spotlight.mask[1] = 0b10;  // logical (3, 3)
  apply_spotlight(picture.frame, picture.rgba, spotlight);
  EXPECT_EQ(picture.at(3, 3), (Colour{200, 200, 200}));
  EXPECT_TRUE(picture.black(2, 2));  // level 40 darkens by 31
  // With masking off the bits no longer matter and the whole box stays lit.
  spotlight.masked = false;
  Picture open(8, 8, 1, {200, 200, 200});
  apply_spotlight(open.frame, open.rgba, spotlight);
  // The far edge belongs to the box: 5 is still lit and 6 is already dark.
  EXPECT_EQ(open.at(5, 5), (Colour{200, 200, 200}));
  EXPECT_TRUE(open.black(6, 5));
}

TEST(BandWipe, EightHundredWideFrameKeepsPictureColumnFifteen) {
  Picture picture(800, 224, 1, {90, 90, 90});
  // Band rows: picture lines 10-100 stay; others of lines 0-191 (logical rows 16-207) go black.
  apply_band_wipe(picture.frame, picture.rgba, 10.0, 100.0, false, false);
  const uint32_t row = 16 + 50;
  // The 256 picture columns are centred in 800, so column 0 sits at (800 - 256) / 2 = 272. Column
  // 15 is then 287, the lone kept pixel, and column 240 is 512, the last kept one on the right.
  for (uint32_t x = 0; x <= 286; ++x) ASSERT_TRUE(picture.black(x, row)) << x;
  EXPECT_FALSE(picture.black(287, row));
  EXPECT_TRUE(picture.black(288, row));
  EXPECT_FALSE(picture.black(289, row));
  EXPECT_FALSE(picture.black(512, row));
  for (uint32_t x = 513; x < 800; ++x) ASSERT_TRUE(picture.black(x, row)) << x;
  EXPECT_TRUE(picture.black(400, 16 + 5));    // above the band
  EXPECT_TRUE(picture.black(400, 16 + 150));  // below the band
  EXPECT_FALSE(picture.black(400, 10));       // above the picture
  EXPECT_FALSE(picture.black(400, 215));      // below the picture

  // The GPU road gets its bounds from here, and they must agree with the picture wiped above. Rows
  // are picture lines plus 16: the band runs from 10 + 16 = 26 to 100 + 16 = 116, and the picture
  // ends at 192 + 16 = 208.
  const HorizontalWipeBand band = gpu_horizontal_wipe(picture.frame, 10.0, 100.0, false, false);
  EXPECT_EQ(band.picture_first, 16u);
  EXPECT_EQ(band.picture_end, 208u);
  EXPECT_EQ(band.band_first, 26u);
  EXPECT_EQ(band.band_end, 116u);
  EXPECT_EQ(band.offset, 272);
  EXPECT_EQ(band.left_border, 4u);  // (800 + 221) / 223
}

TEST(BandWipe, StretchedBandBlackensTheLeftBorder) {
  Picture picture(256, 224, 2, {90, 90, 90});
  // A band from 0 to 192 spans all the picture lines, so at row 100 only the side border can turn
  // black.
  apply_band_wipe(picture.frame, picture.rgba, 0.0, 192.0, true, true);
  EXPECT_TRUE(picture.black(0, 100));
  EXPECT_TRUE(picture.black(1, 100));  // border 2 x max(1, 477 / 223) = 4 pixels, 2 logical
  EXPECT_FALSE(picture.black(2, 100));
}

TEST(WindowWipe, PixelsOutsideTheEdgesGoBlack) {
  Picture picture(256, 224, 1, {90, 90, 90});
  simulation::WindowWipeState wipe;
  wipe.active = true;
  wipe.kind = 1;  // outside and visible
  // The edges are stored per line; equal values make a straight opening from 100 to 150.
  wipe.left.fill(100);
  wipe.right.fill(150);
  apply_window_wipe(picture.frame, picture.rgba, wipe, false, false);
  EXPECT_TRUE(picture.black(50, 100));
  EXPECT_FALSE(picture.black(120, 100));
  EXPECT_TRUE(picture.black(200, 100));
  EXPECT_FALSE(picture.black(250, 100));  // past column 240: not visible
  EXPECT_FALSE(picture.black(50, 10));    // above the picture lines
}

TEST(Dim, ExclusionFramePartlyOutsideTheImage) {
  Picture picture(8, 8, 1, {200, 200, 200});
  picture.frame.pixels[0] = 200;  // a sprite colour: never dimmed
  Framebuffer exclusion(4, 4, 1);
  std::fill(exclusion.pixels.begin(), exclusion.pixels.end(), uint8_t{1});
  // The 4 x 4 exclusion placed at (6, -2) covers columns 6 to 9 and rows -2 to 1. Only columns 6
  // and 7 of rows 0 and 1 lie in the image, so (7, 1) is spared and (7, 2) is not.
  apply_dim(picture.frame, picture.rgba, 10, &exclusion, 6, -2);
  const uint8_t darker = from_5bit(24 - 10);
  EXPECT_EQ(picture.at(0, 0), (Colour{200, 200, 200}));
  EXPECT_EQ(picture.at(1, 0), (Colour{darker, darker, darker}));
  EXPECT_EQ(picture.at(7, 1), (Colour{200, 200, 200}));  // covered
  EXPECT_EQ(picture.at(7, 2), (Colour{darker, darker, darker}));
}

TEST(FpsCounter, ShadowOutsideTheFrameIsDropped) {
  Picture picture(8, 8, 2, {90, 90, 90});
  Framebuffer digits(2, 2, 1);
  std::fill(digits.pixels.begin(), digits.pixels.end(), uint8_t{1});
  // The digits fill columns and rows 6 and 7. Their shadow lies one logical pixel down and to the
  // right, so here it is either under the digits or outside the frame.
  draw_fps_counter(picture.frame, picture.rgba, digits, 6, 6);
  EXPECT_EQ(picture.at(7, 7), (Colour{255, 255, 255}));
  EXPECT_EQ(picture.at(6, 6), (Colour{255, 255, 255}));
  EXPECT_EQ(picture.at(5, 5), (Colour{90, 90, 90}));
  // Now the digits cover 1 and 2, and the shadow shows at column 3.
  draw_fps_counter(picture.frame, picture.rgba, digits, 1, 1);
  EXPECT_TRUE(picture.black(3, 3));
  EXPECT_TRUE(picture.black(3, 2));
}

TEST(ConfirmationPanel, CentredBoxWithBorderClippedToTheFrame) {
  Picture picture(40, 20, 1, {90, 90, 90});
  Framebuffer panel(10, 6, 1);
  // A single set pixel tells text from background: it is drawn white at the panel's origin, while
  // its neighbour with index 0 stays black.
  panel.pixels[0] = 1;
  draw_confirmation_panel(picture.frame, picture.rgba, panel);
  // ox = 15, oy = 7: box rows 3-16, columns 9-30.
  EXPECT_EQ(picture.at(9, 3), (Colour{255, 255, 255}));
  // The box reaches 6 columns and 4 rows beyond the panel: 15 + 10 + 6 - 1 = 30 and 7 + 6 + 4 - 1
  // = 16.
  EXPECT_EQ(picture.at(30, 16), (Colour{255, 255, 255}));
  EXPECT_TRUE(picture.black(10, 4));
  EXPECT_EQ(picture.at(15, 7), (Colour{255, 255, 255}));
  EXPECT_TRUE(picture.black(16, 7));
  EXPECT_EQ(picture.at(8, 3), (Colour{90, 90, 90}));
  // A panel larger than the frame draws only what fits.
  Framebuffer large(60, 30, 1);
  // Centring gives a negative origin of (-10, -5), so the white border falls outside and (0, 0) is
  // panel background.
  draw_confirmation_panel(picture.frame, picture.rgba, large);
  EXPECT_TRUE(picture.black(0, 0));
}

TEST(MenuText, ColoursByLowBitsAndFade) {
  struct Case {
    uint8_t value;
    // Scales the text colour in fifteenths: 255 x 5 / 15 is 85, and 0 draws black text. The
    // darkening of the band behind it does not depend on it.
    uint8_t fade;
    Colour colour;
  };
  const Case cases[] = {
      {0x1A, 15, {255, 220, 64}},  {0x0A, 0, {0, 0, 0}},        {0x04, 15, {105, 124, 138}},
      {0x0E, 15, {255, 255, 255}}, {0x03, 15, {180, 200, 215}}, {0x0E, 5, {85, 85, 85}},
  };
  for (const Case& c : cases) {
    Picture picture(256, 224, 1, {200, 100, 40});
    Framebuffer text(256, 224, 1);
    text.pixels[30 * 256 + 40] = c.value;
    // The planes start at 7, a value no case expects, so a match shows that the text colour was
    // also written into the bloom plane.
    std::vector<std::vector<uint8_t>> bloom(2, std::vector<uint8_t>(picture.rgba.size(), 7));
    draw_menu_text(picture.frame, picture.rgba, text, 12, 243, c.fade, bloom);
    EXPECT_EQ(picture.at(40, 30), c.colour) << int{c.value};
    EXPECT_EQ(bloom[1][(30 * 256 + 40) * 4], c.colour[0]) << int{c.value};
    // The band darkens by a shift of two; rows above 20 and columns outside keep their colour.
    EXPECT_EQ(picture.at(100, 30), (Colour{50, 25, 10}));
    EXPECT_EQ(picture.at(100, 10), (Colour{200, 100, 40}));
    EXPECT_EQ(picture.at(5, 30), (Colour{200, 100, 40}));
  }
}

TEST(MenuText, SmallTextFrameIsReadOnlyWhereItExists) {
  Picture picture(64, 64, 2, {200, 100, 40});
  Framebuffer text(8, 8, 1);
  std::fill(text.pixels.begin(), text.pixels.end(), uint8_t{14});
  // The band limits lie far outside the 64 columns and must be cut to the frame, and the bloom
  // list may be empty. The text ends at (7, 7), so (8, 8) has none and, being above row 20, is not
  // darkened either.
  draw_menu_text(picture.frame, picture.rgba, text, -1000, 1000, 15, {});
  EXPECT_EQ(picture.at(7, 7), (Colour{255, 255, 255}));
  EXPECT_EQ(picture.at(8, 8), (Colour{200, 100, 40}));
}

TEST(GlobalDim, DarkensEveryPixel) {
  Picture picture(2, 2, 1, {255, 0, 200});
  apply_global_dim(picture.rgba, 50);
  EXPECT_EQ(picture.at(1, 1), (Colour{0, 0, 0}));
  Picture lighter(2, 2, 1, {255, 0, 200});
  apply_global_dim(lighter.rgba, 1);
  // One step down in five bits takes 31 to 30 and 24 to 23, while 0 stays 0. No index plane is
  // passed, so no pixel can be exempt, and a level above 31 gives black.
  EXPECT_EQ(lighter.at(0, 0), (Colour{from_5bit(30), 0, from_5bit(23)}));
}

}  // namespace
}  // namespace zorvane::app
