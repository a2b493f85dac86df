#include "render/styles/colour_styles.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "render/styles/frame_styles.h"
#include "tests/support/rgba_frame_kit.h"

namespace zorvane::render {
namespace {

using test::Colour;
using test::RgbaFrame;

// Every grey level and a few colours, one per model pixel of a 16 x 18 frame at scale 1.
RgbaFrame ramp() {
  RgbaFrame f(16, 18, 1);
  for (uint32_t i = 0; i < 256; ++i) {
    const auto v = static_cast<uint8_t>(i);
    f.paint(i % 16, i / 16, {v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(v * 7), 255});
  }
  for (uint32_t i = 256; i < 288; ++i) {
    const auto v = static_cast<uint8_t>(i * 8);
    f.paint(i % 16, i / 16, {v, v, v, 255});
  }
  return f;
}

void style(RgbaFrame& f, Effect effect, uint8_t strength = 100) {
  std::vector<uint8_t> scratch;
  apply_effect(effect, f.frame, f.rgba, scratch, strength, Effect::kOff, 0, 0.0f);
}

TEST(ColourStyles, NegativeChangesOnlyModelPixels) {
  RgbaFrame f(3, 1, 1);
  f.paint(0, 0, {10, 20, 30, 40}, test::kModelTag);
  f.paint(1, 0, {10, 20, 30, 40}, test::kWorldTag);
  f.paint(2, 0, {10, 20, 30, 40}, test::kHudTag);
  style(f, Effect::kNegative);
  EXPECT_EQ(f.at(0, 0), (Colour{245, 235, 225, 40}));
  EXPECT_EQ(f.at(1, 0), (Colour{10, 20, 30, 40}));
  EXPECT_EQ(f.at(2, 0), (Colour{10, 20, 30, 40}));
}

TEST(ColourStyles, NegativeAtHalfStrengthRounds) {
  RgbaFrame f(1, 1, 1, {0, 255, 100, 255});
  style(f, Effect::kNegative, 50);
  // (0 x 50 + 255 x 50 + 50) / 100 = 128; (255 x 50 + 0 + 50) / 100 = 128;
  // (100 x 50 + 155 x 50 + 50) / 100 = 128.
  EXPECT_EQ(f.at(0, 0), (Colour{128, 128, 128, 255}));
}

TEST(ColourStyles, TableOfSinglePixels) {
  const struct {
    const char* name;
    Effect effect;
    Colour in;
    Colour out;
  } cases[] = {
      {"posterized 25 to 0, 26 to 51, 255 stays",
       Effect::kPosterized,
       {25, 26, 255, 9},
       {0, 51, 255, 9}},
      {"posterized 76 to 51, 77 to 102", Effect::kPosterized, {76, 77, 0, 9}, {51, 102, 0, 9}},
      // S = 77 x 200 + 150 x 100 + 29 x 50 = 31850, L = 124.
      {"monochrome", Effect::kMonochrome, {200, 100, 50, 255}, {124, 124, 124, 255}},
      {"solarized", Effect::kSolarized, {100, 128, 255, 255}, {200, 254, 0, 255}},
      // (101 x 200 + 197 x 100 + 48 x 50) / 256 = 42300 / 256, then 37550 / 256, 29400 / 256.
      {"sepia", Effect::kSepia, {200, 100, 50, 255}, {165, 146, 114, 255}},
      // ((5 c) >> 3) + 96.
      {"pastel", Effect::kPastel, {0, 100, 255, 255}, {96, 158, 255, 255}},
      // Scanlines on logical row 0 keep the colour.
      {"scanlines even row", Effect::kScanlines, {200, 100, 50, 255}, {200, 100, 50, 255}},
      // L = 124: (255, 176, 32) x 124 / 255.
      {"amber", Effect::kAmber, {200, 100, 50, 255}, {124, 85, 15, 255}},
      // A lone pixel: only itself counts, weight 4: ((200 + 15) / 32) x 32 = 192, x 7 / 8 + 24;
      // 96 -> 108; 64 -> 80.
      {"watercolour alone", Effect::kWatercolour, {200, 100, 50, 255}, {192, 108, 80, 255}},
      // One bin holds the pixel alone: v = 6 x 200 - 768 = 432, min(86, 127) + 128 = 214;
      // 6 x 100 - 768 = -168 -> -33 + 128 = 95; 6 x 50 - 768 = -468 -> -93 + 128 = 35.
      {"oil paint alone", Effect::kOilPaint, {200, 100, 50, 255}, {214, 95, 35, 255}},
      // Cell (0, 0) is on the grid lines: a x 2 / 3.
      {"mosaic alone", Effect::kMosaic, {200, 100, 50, 255}, {133, 66, 33, 255}},
      {"teal/orange black", Effect::kTealOrange, {0, 0, 0, 255}, {0, 42, 53, 255}},
      // Legacy ICE is still drawn as its own duotone: L = 255 gives the light colour.
      {"ice white", Effect::kIce, {255, 255, 255, 255}, {224, 250, 246, 255}},
      // v = -648 is below -644: 0; -642 / 5 = -128 + 128 = 0; -636 / 5 = -127 (toward zero,
      // not -128) + 128 = 1.
      {"oil paint dark end", Effect::kOilPaint, {20, 21, 22, 255}, {0, 0, 1, 255}},
  };
  for (const auto& c : cases) {
    RgbaFrame f(1, 1, 1, c.in);
    style(f, c.effect);
    EXPECT_EQ(f.at(0, 0), c.out) << c.name;
  }
}

TEST(ColourStyles, OilPaintTakesTheDarkerOfTwoBandsAsCommon) {
  // Around the centre: four greys of band 1 (luma 100), four of band 2 (luma 180), and the
  // centre itself in band 3. The tie between bands 1 and 2 goes to the darker: 6 x 100 - 768 =
  // -168, -33 + 128 = 95 (band 2 would give 190).
  RgbaFrame f(3, 3, 1, {250, 250, 250, 255});
  const Colour dark{100, 100, 100, 255};
  const Colour light{180, 180, 180, 255};
  f.paint(0, 0, dark);
  f.paint(2, 0, light);
  f.paint(1, 0, dark);
  f.paint(0, 1, light);
  f.paint(2, 1, dark);
  f.paint(0, 2, light);
  f.paint(1, 2, dark);
  f.paint(2, 2, light);
  style(f, Effect::kOilPaint);
  EXPECT_EQ(f.at(1, 1), (Colour{95, 95, 95, 255}));
}

TEST(ColourStyles, DitheredGivesFiveLevels) {
  RgbaFrame f = ramp();
  style(f, Effect::kDithered);
  std::set<uint8_t> levels;
  for (size_t i = 0; i < f.rgba.size(); ++i) {
    if (i % 4 != 3) levels.insert(f.rgba[i]);
  }
  EXPECT_EQ(levels, (std::set<uint8_t>{0, 63, 127, 191, 255}));
}

TEST(ColourStyles, FixedPalettesGiveOneOfTheirFourColours) {
  const struct {
    Effect effect;
    std::set<Colour> palette;
  } cases[] = {
      {Effect::kCga,
       {{0, 0, 0, 255}, {0, 170, 170, 255}, {170, 0, 170, 255}, {255, 255, 255, 255}}},
      {Effect::kHandheld,
       {{15, 56, 15, 255}, {48, 98, 48, 255}, {139, 172, 15, 255}, {155, 188, 15, 255}}},
  };
  for (const auto& c : cases) {
    RgbaFrame f = ramp();
    style(f, c.effect);
    std::set<Colour> seen;
    for (uint32_t y = 0; y < f.height(); ++y) {
      for (uint32_t x = 0; x < f.width(); ++x) seen.insert(f.at(x, y));
    }
    EXPECT_EQ(seen, c.palette) << effect_names[effect_id(c.effect)];
  }
}

TEST(ColourStyles, MonochromeGivesGreys) {
  RgbaFrame f = ramp();
  style(f, Effect::kMonochrome);
  for (uint32_t y = 0; y < f.height(); ++y) {
    for (uint32_t x = 0; x < f.width(); ++x) {
      const Colour c = f.at(x, y);
      EXPECT_TRUE(c[0] == c[1] && c[1] == c[2]) << x << "," << y;
    }
  }
}

TEST(ColourStyles, EdgeFlagsFollowTheirOwnNeighbourRules) {
  // INK: white with a black pixel to the right is an edge (16) whatever that pixel's tag; the
  // last column compares with itself and is no edge (235).
  RgbaFrame ink(3, 1, 1, {255, 255, 255, 255});
  ink.paint(1, 0, {0, 0, 0, 255}, test::kHudTag);
  style(ink, Effect::kInk);
  EXPECT_EQ(ink.at(0, 0), (Colour{16, 16, 16, 255}));
  EXPECT_EQ(ink.at(2, 0), (Colour{235, 235, 235, 255}));

  // CEL-DRAWN ignores a dark HUD neighbour but not a dark world neighbour.
  for (const uint8_t tag : {test::kHudTag, test::kWorldTag}) {
    RgbaFrame cel(2, 1, 1, {200, 200, 200, 255});
    cel.paint(1, 0, {0, 0, 0, 255}, tag);
    style(cel, Effect::kCelDrawn);
    const Colour expected =
        tag == test::kHudTag ? Colour{204, 204, 204, 255} : Colour{50, 50, 50, 255};
    EXPECT_EQ(cel.at(0, 0), expected) << int{tag};
  }
}

TEST(ColourStyles, NeighbourhoodsIgnoreHudAndTheOtherClass) {
  // The centre model pixel of a 3 x 3 frame whose other pixels are HUD or world: WATERCOLOUR
  // uses the pixel alone, as on a frame of one pixel.
  RgbaFrame f(3, 3, 1, {250, 250, 250, 255}, test::kHudTag);
  for (uint32_t x = 0; x < 3; ++x) f.set_tag(x, 0, test::kWorldTag);
  f.paint(1, 1, {200, 100, 50, 255}, test::kModelTag);
  style(f, Effect::kWatercolour);
  EXPECT_EQ(f.at(1, 1), (Colour{192, 108, 80, 255}));
}

TEST(ColourStyles, QuantitiesOfAPixel) {
  RgbaFrame f(4, 4, 2, {200, 100, 50, 255});
  const StyleFrame view{f.rgba.data(), f.frame.layer_tags.data(), 8, 8, 2};
  const ColourQuantities q =
      colour_quantities(effect_id(Effect::kMonochrome), view, 5, 3, PixelClass::kModel);
  EXPECT_EQ(q.sum, 31850);
  EXPECT_EQ(q.luma, 124);
  EXPECT_EQ(q.cell_x, 2);
  EXPECT_EQ(q.cell_y, 1);
  EXPECT_FALSE(q.edge);
}

}  // namespace
}  // namespace zorvane::render
