// Small tagged RGBA frames for the CPU frame-pass tests: a Framebuffer whose tag plane is on and
// the expanded RGBA bytes beside it, painted pixel by pixel (physical coordinates).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "render/software/framebuffer.h"

namespace zorvane::render::test {

using Colour = std::array<uint8_t, 4>;

inline constexpr uint8_t kModelTag = 0;
inline constexpr uint8_t kHudTag = 1;
inline constexpr uint8_t kWorldTag = 2;
inline constexpr uint8_t kTexturedTag = 4;

struct RgbaFrame {
  Framebuffer frame;
  std::vector<uint8_t> rgba;

  RgbaFrame(uint32_t logical_width, uint32_t logical_height, uint32_t scale, Colour fill = {},
            uint8_t tag = kModelTag)
      : frame(logical_width, logical_height, scale) {
    frame.enable_layer_tags(true);
    std::fill(frame.layer_tags.begin(), frame.layer_tags.end(), tag);
    for (size_t i = 0; i < frame.pixels.size(); ++i)
      rgba.insert(rgba.end(), fill.begin(), fill.end());
  }

  uint32_t width() const { return frame.width; }
  uint32_t height() const { return frame.height; }
  size_t offset(uint32_t x, uint32_t y) const { return 4 * (size_t{y} * frame.width + x); }

  void paint(uint32_t x, uint32_t y, Colour colour) {
    std::copy(colour.begin(), colour.end(), rgba.begin() + static_cast<ptrdiff_t>(offset(x, y)));
  }
  void paint(uint32_t x, uint32_t y, Colour colour, uint8_t tag) {
    paint(x, y, colour);
    set_tag(x, y, tag);
  }
  void set_tag(uint32_t x, uint32_t y, uint8_t tag) {
    frame.layer_tags[size_t{y} * frame.width + x] = tag;
  }
  Colour at(uint32_t x, uint32_t y) const {
    Colour c;
    std::copy_n(rgba.begin() + static_cast<ptrdiff_t>(offset(x, y)), 4, c.begin());
    return c;
  }
};

// A frame of random colours and tags (mostly model and world pixels, some HUD, some textured and
// some of the alternate world layers), for comparing two roads through a pass.
inline RgbaFrame random_frame(uint32_t logical_width, uint32_t logical_height, uint32_t scale,
                              uint32_t seed) {
  RgbaFrame f(logical_width, logical_height, scale);
  std::mt19937 random(seed);
  for (uint32_t y = 0; y < f.height(); ++y) {
    for (uint32_t x = 0; x < f.width(); ++x) {
      const uint32_t bits = random();
      f.paint(x, y,
              {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
               static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(random() % 4 == 0 ? 0 : 255)},
              static_cast<uint8_t>(random() % 6));
    }
  }
  return f;
}

}  // namespace zorvane::render::test
