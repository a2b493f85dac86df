// Small frames for the enhancement tests: a tagged framebuffer with its RGBA expansion and a
// surface buffer of the same size.
#pragma once

#include <cstdint>
#include <vector>

#include "render/software/framebuffer.h"
#include "render/software/surface_buffer.h"

namespace zorvane::render::test {

struct EnhanceFrame {
  Framebuffer frame;
  std::vector<uint8_t> rgba;
  SurfaceBuffer surfaces;

  // Every pixel world-tagged, palette index 5, grey `grey`, alpha 255.
  EnhanceFrame(uint32_t width, uint32_t height, uint8_t grey = 200) : frame(width, height, 1) {
    frame.enable_layer_tags(true);
    std::fill(frame.layer_tags.begin(), frame.layer_tags.end(), uint8_t{2});
    std::fill(frame.pixels.begin(), frame.pixels.end(), uint8_t{5});
    rgba.assign(size_t{width} * height * 4, grey);
    for (size_t k = 3; k < rgba.size(); k += 4) rgba[k] = 255;
    surfaces.resize(width, height);
  }

  void paint(uint32_t x, uint32_t y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* p = &rgba[4 * (size_t{y} * frame.width + x)];
    p[0] = r;
    p[1] = g;
    p[2] = b;
  }
  // A surface sample at every pixel: the given depth and normal, the frame's palette index.
  void flat_surface(float depth, float nx = 0, float ny = 0, float nz = 1) {
    for (uint32_t y = 0; y < frame.height; ++y) {
      for (uint32_t x = 0; x < frame.width; ++x) {
        surfaces.write(x, y, {nx, ny, nz, depth}, frame.pixels[size_t{y} * frame.width + x]);
      }
    }
  }
  void set_depth(uint32_t x, uint32_t y, float depth) {
    surfaces.write(x, y, {0, 0, -1, depth}, frame.pixels[size_t{y} * frame.width + x]);
  }
  const uint8_t* pixel(uint32_t x, uint32_t y) const {
    return &rgba[4 * (size_t{y} * frame.width + x)];
  }
};

// A busy picture: every channel of every pixel differs from its neighbours.
inline void fill_pattern(EnhanceFrame& f) {
  for (size_t i = 0; i < f.rgba.size(); ++i) {
    if (i % 4 != 3) f.rgba[i] = static_cast<uint8_t>((i * 53 + i / 97 * 31) & 0xFF);
  }
}

}  // namespace zorvane::render::test
