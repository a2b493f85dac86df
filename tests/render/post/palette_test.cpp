/*
 * Pins the palette helpers: decoding 15-bit colour words, scaling by brightness, and the fixed
 * preview palette. The decode and brightness tests push the same values through a 256-entry and a
 * 16-entry palette, so both sizes must follow one rule. Expected colours are written out as
 * numbers instead of being computed, which keeps the tests independent of the formula they check.
 */
#include "render/post/palette.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace zorvane::render {
namespace {

TEST(Palette, DecodesEachFiveBitChannelToEightBits) {
  const struct {
    uint16_t word;
    Rgba8 colour;
  } cases[] = {
      {.word = 0x0000, .colour = {0, 0, 0, 255}},
      {.word = 0x7FFF, .colour = {255, 255, 255, 255}},
      {.word = 0xFFFF, .colour = {255, 255, 255, 255}},  // bit 15 is not a colour bit
      {.word = 0x801F, .colour = {255, 0, 0, 255}},
      {.word = 0x001F, .colour = {255, 0, 0, 255}},
      {.word = 0x03E0, .colour = {0, 255, 0, 255}},
      {.word = 0x7C00, .colour = {0, 0, 255, 255}},
      {.word = 0x0421, .colour = {8, 8, 8, 255}},        // c = 1: (1 << 3) | 0
      {.word = 0x4210, .colour = {132, 132, 132, 255}},  // c = 16: 128 | 4
  };
  std::array<uint16_t, 256> words{};
  std::array<uint16_t, 16> small{};
  // A stride of 7 spreads the nine words over the large palette, up to index 56, so a decoder that
  // loses track of the entry position fails. The small palette takes them side by side.
  for (size_t i = 0; i < std::size(cases); ++i) {
    words[i * 7] = cases[i].word;
    small[i] = cases[i].word;
  }
  const std::array<Rgba8, 256> full = decode_bgr555_palette(words);
  const std::array<Rgba8, 16> sixteen = decode_bgr555_palette(small);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(full[i * 7], cases[i].colour) << std::hex << cases[i].word;
    EXPECT_EQ(sixteen[i], cases[i].colour) << std::hex << cases[i].word;
  }
}

TEST(Palette, BrightnessScalesColoursAndKeepsAlpha) {
  const Rgba8 input{255, 100, 31, 77};
  const struct {
    uint8_t brightness;
    Rgba8 colour;
  } cases[] = {
      {.brightness = 15, .colour = {255, 100, 31, 77}},
      {.brightness = 16, .colour = {255, 100, 31, 77}},
      {.brightness = 255, .colour = {255, 100, 31, 77}},
      {.brightness = 0, .colour = {0, 0, 0, 77}},
      {.brightness = 7, .colour = {119, 46, 14, 77}},  // floor(c x 7 / 15)
      {.brightness = 1, .colour = {17, 6, 2, 77}},
  };
  std::array<Rgba8, 256> palette{};
  palette[200] = input;
  std::array<Rgba8, 16> small{};
  small[15] = input;
  // Each case starts from the same unscaled palette, so levels do not build up from one case to
  // the next.
  for (const auto& c : cases) {
    EXPECT_EQ(apply_tavi_brightness(palette, c.brightness)[200], c.colour) << int{c.brightness};
    EXPECT_EQ(apply_tavi_brightness(small, c.brightness)[15], c.colour) << int{c.brightness};
  }
  EXPECT_EQ(palette[200], input) << "the input palette is not changed";
}

TEST(Palette, PreviewPaletteIsOpaque) {
  const auto preview = preview_palette();
  ASSERT_EQ(preview.size(), 16u);
  EXPECT_EQ(preview[0], (Rgba8{0, 0, 0, 255}));
  EXPECT_EQ(preview[4], (Rgba8{188, 72, 24, 255}));
  EXPECT_EQ(preview[15], (Rgba8{255, 255, 255, 255}));
  for (const Rgba8& colour : preview) EXPECT_EQ(colour.a, 255);
}

}  // namespace
}  // namespace zorvane::render
