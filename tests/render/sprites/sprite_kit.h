// Sprite test states: sprites shown on the main screen, name base 0 (obsel 0: 8 and 16 pixel
// sprites), and every tile of both name tables patterned so each sprite pixel is easy to check.
#pragma once

#include <cstdint>

#include "render/software/framebuffer.h"
#include "tests/support/ppu_kit.h"

namespace zorvane::testing {

inline simulation::TaviPpuState sprite_state(uint8_t obsel = 0) {
  simulation::TaviPpuState s;
  s.main_screen_layers = 0x10;
  s.obsel = obsel;
  fill_distinct_palette(s);
  for (uint32_t tile = 0; tile < 2048; ++tile) {
    write_tile(s, tile * 32, pattern_tile(tile + 1, 16), 4);
  }
  // Hide every entry: x 248, y 248 marks an unused entry.
  for (uint32_t i = 0; i < 128; ++i) write_oam(s, i, {.x = 248, .y = 248});
  return s;
}

inline render::Framebuffer sprite_frame(uint32_t width = 256, uint32_t scale = 1) {
  render::Framebuffer f(width, 224, scale);
  f.begin_write_coverage();
  f.enable_layer_tags(true);
  return f;
}

inline uint8_t pixel_at(const render::Framebuffer& f, int64_t x, int64_t y) {
  return f.pixels[static_cast<size_t>(y) * f.scale * f.width + static_cast<size_t>(x) * f.scale];
}

inline bool written_at(const render::Framebuffer& f, int64_t x, int64_t y) {
  return f.coverage[static_cast<size_t>(y) * f.scale * f.width +
                    static_cast<size_t>(x) * f.scale] != 0;
}

}  // namespace zorvane::testing
