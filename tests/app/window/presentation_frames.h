// Small indexed frames and palettes for the presentation suites.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "render/software/framebuffer.h"
#include "render/software/rgba8.h"

namespace zorvane::app {

// Index i shows (i, 2i, 3i) (each modulo 256), opaque.
inline std::array<render::Rgba8, 256> ramp_palette() {
  std::array<render::Rgba8, 256> palette{};
  for (int i = 0; i < 256; ++i) {
    palette[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i * 2), static_cast<uint8_t>(i * 3),
                  255};
  }
  return palette;
}

// A tagged frame of one index and one layer at `scale`.
inline render::Framebuffer solid_indexed(uint32_t width, uint32_t height, uint32_t scale,
                                         uint8_t index, render::PixelLayer layer) {
  render::Framebuffer frame(width, height, scale);
  frame.enable_layer_tags(true);
  std::fill(frame.pixels.begin(), frame.pixels.end(), index);
  std::fill(frame.layer_tags.begin(), frame.layer_tags.end(), static_cast<uint8_t>(layer));
  return frame;
}

// The RGBA pixel at physical (x, y) of a plane `width` pixels wide.
inline std::array<uint8_t, 4> rgba_at(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t x,
                                      uint32_t y) {
  const size_t i = (size_t{y} * width + x) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

}  // namespace zorvane::app
