/*
 * Checks how overlays are drawn into an RGBA copy of the frame. One path looks up palette indices
 * and fills a block per logical pixel; the other blends ready-made 32-bit colour words, one per
 * physical pixel. Both take a brightness, which overlay_darkening turns into an amount subtracted
 * from five-bit colour.
 */
#include "app/window/overlay_layers.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "app/window/console_colour_effects.h"
#include "solid_rgba.h"

namespace zorvane::app {
namespace {

using render::Framebuffer;
using render::Rgba8;
using Pixel = std::array<uint8_t, 4>;

Pixel pixel(const std::vector<uint8_t>& rgba, size_t i) {
  return {rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]};
}

// The result is 30 minus the brightness, held at 0 above 30 so that the unsigned subtraction
// cannot wrap.
TEST(OverlayLayers, BrightnessDarkensInFiveBits) {
  struct Case {
    uint32_t brightness;
    uint8_t darkening;
  };
  for (const Case& c : {Case{30, 0}, Case{45, 0}, Case{0, 30}, Case{20, 10}}) {
    EXPECT_EQ(overlay_darkening(c.brightness), c.darkening) << c.brightness;
  }
}

TEST(OverlayLayers, OpaqueIndicesFillTheirBlocks) {
  Framebuffer frame(4, 4, 2);
  std::vector<uint8_t> rgba = solid_rgba(frame.pixels.size(), {9, 9, 9});
  Framebuffer layer(8, 8, 1);  // larger than the frame: the rest is dropped
  layer.pixels[0] = 1;         // (0, 0)
  layer.pixels[1] = 5;         // past the palette: transparent
  layer.pixels[8 + 1] = 2;     // (1, 1)
  layer.pixels[7] = 1;         // (7, 0): outside the frame
  const std::vector<Rgba8> palette{{0, 0, 0, 255}, {255, 255, 255, 200}, {132, 0, 0, 255}};
  // Brightness 20 takes 10 off each five-bit component: 132 is 16 in five bits and ends as 6,
  // while 0 stays 0. Alpha comes straight from the palette, without blending.
  compose_overlay_layer(frame, rgba, layer, palette, 20);
  const uint8_t white = from_5bit(31 - 10);
  EXPECT_EQ(pixel(rgba, 0), (Pixel{white, white, white, 200}));
  EXPECT_EQ(pixel(rgba, 8 + 1), (Pixel{white, white, white, 200}));
  EXPECT_EQ(pixel(rgba, 2), (Pixel{9, 9, 9, 255}));
  EXPECT_EQ(pixel(rgba, 2 * 8 + 2), (Pixel{from_5bit(16 - 10), 0, 0, 255}));
}

TEST(OverlayLayers, FilteredWordsReplaceBlendOrSkip) {
  std::vector<uint8_t> rgba = solid_rgba(3, {100, 100, 100});
  // The top byte is alpha, then red, green and blue: 0 skips the pixel, 255 replaces it and 0x80
  // blends.
  const std::vector<uint32_t> words{0x00FF0000u, 0xFF0000FFu, 0x80FF0000u};
  blend_overlay_words(rgba, words, 30);
  EXPECT_EQ(pixel(rgba, 0), (Pixel{100, 100, 100, 255}));
  EXPECT_EQ(pixel(rgba, 1), (Pixel{0, 0, 255, 255}));
  // (255 x 128 + 100 x 127 + 127) / 255 and (100 x 127 + 127) / 255.
  EXPECT_EQ(pixel(rgba, 2), (Pixel{178, 50, 50, 255}));
  // A count that does not match the frame changes nothing.
  const std::vector<uint8_t> before = rgba;
  blend_overlay_words(rgba, std::vector<uint32_t>{0xFFFFFFFFu}, 30);
  EXPECT_EQ(rgba, before);
}

}  // namespace
}  // namespace zorvane::app
