/*
 * Draws overlays onto finished RGBA bytes, either from a palette-indexed layer enlarged to the
 * frame's scale or from frame-sized colour words blended by alpha. Both turn the brightness into
 * one darkening amount for the whole call, and both leave the picture untouched when the sizes
 * disagree.
 */
#include "app/window/overlay_layers.h"

#include <algorithm>

#include "app/window/console_colour_effects.h"

namespace zorvane::app {
namespace {

uint8_t darkened(uint8_t value, uint8_t amount) {
  // Returned early because the trip through 5 bits would lose the low bits. Otherwise the level
  // stops at 0: 3 less 5 gives 0.
  if (amount == 0) return value;
  return from_5bit(static_cast<uint8_t>(std::max(to_5bit(value) - amount, 0)));
}

}  // namespace

void compose_overlay_layer(const render::Framebuffer& frame, std::span<uint8_t> rgba,
                           const render::Framebuffer& layer, std::span<const render::Rgba8> palette,
                           uint32_t brightness) {
  const uint64_t pixels = uint64_t{frame.width} * frame.height;
  if (rgba.size() != pixels * 4 || frame.scale == 0) return;
  const uint8_t amount = overlay_darkening(brightness);
  const uint32_t s = frame.scale;
  const uint32_t width = std::min(layer.logical_width(), frame.logical_width());
  const uint32_t height = std::min(layer.logical_height(), frame.logical_height());
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Takes the top-left sample of each logical pixel: at layer scale 2 and width 512, logical
      // (3, 2) reads 2 * 2 * 512 + 3 * 2 = 2054.
      const size_t source = size_t{y} * layer.scale * layer.width + size_t{x} * layer.scale;
      if (source >= layer.pixels.size()) continue;
      const uint8_t index = layer.pixels[source];
      // Index 0 is transparent, and an index beyond the palette is skipped.
      if (index == 0 || index >= palette.size()) continue;
      const render::Rgba8 colour = palette[index];
      const uint8_t out[4] = {darkened(colour.r, amount), darkened(colour.g, amount),
                              darkened(colour.b, amount), colour.a};
      // At frame scale 3, logical x = 2 fills columns 6 to 8.
      for (uint32_t py = y * s; py < (y + 1) * s; ++py) {
        for (uint32_t px = x * s; px < (x + 1) * s; ++px) {
          std::copy(out, out + 4,
                    rgba.begin() + static_cast<ptrdiff_t>((size_t{py} * frame.width + px) * 4));
        }
      }
    }
  }
}

void blend_overlay_words(std::span<uint8_t> rgba, std::span<const uint32_t> words,
                         uint32_t brightness) {
  if (rgba.size() != words.size() * 4) return;
  const uint8_t amount = overlay_darkening(brightness);
  for (size_t i = 0; i < words.size(); ++i) {
    const uint32_t word = words[i];
    const uint32_t alpha = word >> 24;
    if (alpha == 0) continue;
    const uint8_t colour[3] = {darkened(static_cast<uint8_t>(word >> 16), amount),
                               darkened(static_cast<uint8_t>(word >> 8), amount),
                               darkened(static_cast<uint8_t>(word), amount)};
    uint8_t* pixel = rgba.data() + i * 4;
    if (alpha == 255) {
      std::copy(colour, colour + 3, pixel);
      pixel[3] = 255;
      continue;
    }
    for (int c = 0; c < 3; ++c) {
      // Adding 127 rounds to the nearest value: 200 over 100 at alpha 128 gives 38427 / 255 = 150.
      // The pixel's own alpha is kept.
      pixel[c] = static_cast<uint8_t>((colour[c] * alpha + pixel[c] * (255 - alpha) + 127) / 255);
    }
  }
}

}  // namespace zorvane::app
