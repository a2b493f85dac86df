// What every frame style reads: the unchanged copy of the RGBA frame, the layer tags and the
// frame's size and scale, with the class rule that keeps a style from taking colour across the
// boundary between model and world pixels or from the HUD.
#pragma once

#include <algorithm>
#include <cstdint>

#include "render/software/pixel_class.h"

namespace zorvane::render {

// Rec. 601-like integer weights shared by every style: S is 0 to 65280, L = S >> 8.
constexpr uint32_t luma_sum(const uint8_t* rgb) {
  return 77u * rgb[0] + 150u * rgb[1] + 29u * rgb[2];
}
constexpr uint32_t luma(const uint8_t* rgb) {
  return luma_sum(rgb) >> 8;
}

// A style's result for one channel mixed with the pixel's own at strength p (0-100), rounded.
constexpr uint8_t blend_strength(int own, int styled, int p) {
  return static_cast<uint8_t>((own * (100 - p) + styled * p + 50) / 100);
}

constexpr int clamp_channel(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, 0, 255));
}

struct StyleFrame {
  const uint8_t* source;  // RGBA, every read comes from here
  const uint8_t* tags;
  int64_t width;
  int64_t height;
  int64_t scale;

  size_t index(int64_t x, int64_t y) const { return static_cast<size_t>(y * width + x); }
  const uint8_t* at(int64_t x, int64_t y) const { return source + 4 * index(x, y); }
  uint8_t tag(int64_t x, int64_t y) const { return tags[index(x, y)]; }
  int64_t clamp_x(int64_t x) const { return std::clamp<int64_t>(x, 0, width - 1); }
  int64_t clamp_y(int64_t y) const { return std::clamp<int64_t>(y, 0, height - 1); }

  // Whether the pixel at (x, y) may lend its colour to a pixel of class `own`.
  bool same_class(int64_t x, int64_t y, PixelClass own) const {
    const PixelClass c = pixel_class(tag(x, y));
    return c != PixelClass::kHud && c == own;
  }

  // The pixel at (x, y) clamped into the frame, or the current pixel (cx, cy) when that one is
  // HUD or of the other class.
  const uint8_t* sample(int64_t x, int64_t y, int64_t cx, int64_t cy, PixelClass own) const {
    x = clamp_x(x);
    y = clamp_y(y);
    return same_class(x, y, own) ? at(x, y) : at(cx, cy);
  }
};

// A colour word of red, green and blue (0-255) in memory order R, G, B; the fourth byte is 0.
constexpr uint32_t pack_rgb(int r, int g, int b) {
  return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
}

// The styled colour (before the blend at the pixel's strength) of pixel (x, y), of class `own`,
// as pack_rgb of the three styled channels. One such function per style, the slow and plain
// form that the row kernels fall back on and are compared with.
using StyledPixel = uint32_t (*)(const StyleFrame& frame, int64_t x, int64_t y, PixelClass own,
                                 float time);

// Styles pixels [first, end) of row y, all of class `own`, at strength p (1-100) into `target`
// (the RGBA frame being written). One such function per style, with the style fixed at compile
// time, so the per-pixel work carries no dispatch.
using StyleRun = void (*)(const StyleFrame& frame, int64_t y, int64_t first, int64_t end,
                          PixelClass own, int p, float time, uint8_t* target);

}  // namespace zorvane::render
