// Shared by the layer-2 suites: a patterned layer-2 map, framebuffers that record which pixels
// were written, a draw call with a fresh tunnel cache, and a plane comparison that names the
// first differing pixel.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "render/layers/layer2.h"
#include "tests/support/ppu_kit.h"

namespace zorvane::testing {

inline constexpr uint16_t kLayer2MapBase = 0x0000;
inline constexpr uint16_t kLayer2CharBase = 0x1000;

// Layer 2 over a map of `map_size` (default 64 x 32 tiles) of patterned tiles 1..48 with random
// palettes, priorities and flips; about one entry in sixteen is the empty tile 0.
inline simulation::TaviPpuState layer2_state(uint8_t map_size = 1, uint32_t seed = 3) {
  simulation::TaviPpuState s;
  s.bg_mode = 1;
  s.main_screen_layers = 0x02;
  s.bg2_map_base = kLayer2MapBase;
  s.bg2_char_base = kLayer2CharBase;
  s.bg2_map_size = map_size;
  fill_distinct_palette(s);
  for (uint32_t tile = 1; tile <= 48; ++tile) {
    write_tile(s, kLayer2CharBase * 2 + tile * 32, pattern_tile(tile * 7 + seed, 16), 4);
  }
  fill_pattern_map(s, {kLayer2MapBase, map_size}, seed);
  return s;
}

// The pattern with a captured scroll per line in both directions, in BG mode `mode`.
inline simulation::TaviPpuState per_line_scroll_state(uint8_t mode) {
  simulation::TaviPpuState s = layer2_state();
  s.bg2_horizontal_offsets_enabled = true;
  s.bg2_line_vofs_enabled = true;
  for (uint32_t y = 0; y < simulation::TaviPpuState::kLines; ++y) {
    s.bg2_horizontal_offsets[y] = static_cast<int16_t>(int(y * 5) - 300);
    s.bg2_line_vofs[y] = static_cast<int16_t>(y % 3 == 0 ? -40 : 17);
  }
  s.bg_mode = mode;
  return s;
}

// Mode 2 with its 32 column entries (bit 14: applies to layer 2) from `entry`.
inline void set_column_entries(simulation::TaviPpuState& s, uint16_t (*entry)(uint32_t)) {
  s.bg_mode = 2;
  s.bg2_vertical_offsets_enabled = true;
  for (uint32_t j = 0; j < 32; ++j) {
    s.vram[24384 + 2 * j] = static_cast<uint8_t>(entry(j));
    s.vram[24384 + 2 * j + 1] = static_cast<uint8_t>(entry(j) >> 8);
  }
}

inline render::Framebuffer layer2_frame(uint32_t width, uint32_t scale = 1, uint32_t height = 224) {
  render::Framebuffer f(width, height, scale);
  f.begin_write_coverage();
  return f;
}

inline void draw(const simulation::TaviPpuState& s, const render::Layer2Options& options,
                 render::Framebuffer& f, bool per_pixel = false,
                 render::RowWorkers* workers = nullptr) {
  render::TunnelMarginCache margins;
  render::draw_layer2(s, options, f, margins, {.workers = workers, .per_pixel_only = per_pixel});
}

// Pixels, coverage and tags equal; on failure, the first differing logical pixel.
inline ::testing::AssertionResult same_planes(const render::Framebuffer& a,
                                              const render::Framebuffer& b) {
  if (a.pixels.size() != b.pixels.size()) return ::testing::AssertionFailure() << "sizes differ";
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    const bool covered = a.coverage.empty() || a.coverage[i] == b.coverage[i];
    const bool tagged = a.layer_tags.empty() || a.layer_tags[i] == b.layer_tags[i];
    if (a.pixels[i] != b.pixels[i] || !covered || !tagged) {
      const size_t x = i % a.width / a.scale, y = i / a.width / a.scale;
      return ::testing::AssertionFailure()
             << "first difference at logical " << x << "," << y << ": " << int{a.pixels[i]}
             << " vs " << int{b.pixels[i]} << ", coverage "
             << (a.coverage.empty() ? -1 : int{a.coverage[i]}) << " vs "
             << (b.coverage.empty() ? -1 : int{b.coverage[i]});
    }
  }
  return ::testing::AssertionSuccess();
}

inline uint8_t logical_pixel(const render::Framebuffer& f, uint32_t x, uint32_t y) {
  return f.pixels[size_t{y} * f.scale * f.width + size_t{x} * f.scale];
}

inline bool written(const render::Framebuffer& f, uint32_t x, uint32_t y) {
  return f.coverage[size_t{y} * f.scale * f.width + size_t{x} * f.scale] != 0;
}

}  // namespace zorvane::testing
