// The late indexed layers composed onto the RGBA frame after the 2D filter, at a brightness
// 0-30 (30 and above: not darkened; 0: every channel darkened by 30).
#pragma once

#include <cstdint>
#include <span>

#include "render/software/framebuffer.h"
#include "render/software/rgba8.h"

namespace zorvane::app {

// The 5-bit darkening of a layer's brightness.
constexpr uint8_t overlay_darkening(uint32_t brightness) {
  return brightness >= 30 ? 0 : static_cast<uint8_t>(30 - brightness);
}

// Without a filter: each opaque logical pixel of `layer` (index v with 0 < v < palette size) is
// written into its block of `rgba`, darkened, with the palette entry's alpha. Pixels of the layer
// outside the frame are dropped; a plane of another size is left alone.
void compose_overlay_layer(const render::Framebuffer& frame, std::span<uint8_t> rgba,
                           const render::Framebuffer& layer, std::span<const render::Rgba8> palette,
                           uint32_t brightness);

// A filtered layer, one word A << 24 | R << 16 | G << 8 | B per pixel of `rgba`: alpha 0 is
// skipped, alpha 255 replaces the pixel, any other alpha blends; the colour is darkened first.
// Words of another count than the pixels are left alone.
void blend_overlay_words(std::span<uint8_t> rgba, std::span<const uint32_t> words,
                         uint32_t brightness);

}  // namespace zorvane::app
