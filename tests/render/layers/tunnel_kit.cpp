/*
 * Builds console states with an artificial tunnel on layer 2. The constructor writes the wall
 * tiles and their half-tile variants first, then fills the map from wall_value. The later changes
 * reuse wall_value when they rewrite cells, so the wall shape stays put while only the mirror
 * symmetry or the priority changes; the swaying variant leaves the map alone and alters scroll and
 * palette.
 */
#include "tests/render/layers/tunnel_kit.h"

#include <cmath>

#include "tests/support/ppu_kit.h"

namespace zorvane::testing {

uint32_t TunnelKit::wall_value(uint32_t tx, uint32_t ty) {
  // Folds the right half onto the left, so column 40 gets the value of column 23.
  if (tx >= 32) tx = 63 - tx;
  const bool lower = ty >= 32;
  const double y = ty * 8.0 + 4 - (lower ? 280 : 24);
  const double a = std::abs(y + 0.5 - (y >= 112 ? 111.5 : 112.5));
  const double distance = (31.0 - tx) * 8 + 4;
  return distance < 0.5 * a ? 1 : distance < a ? 2 : 3;
}

TunnelKit::TunnelKit() {
  state.bg_mode = 1;
  state.main_screen_layers = 0x02;
  state.bg2_map_base = kMapBase;
  state.bg2_char_base = kCharBase;
  state.bg2_map_size = 3;
  state.tunnel_background = true;
  state.bg2_line_vofs_enabled = true;
  for (uint32_t y = 0; y < simulation::TaviPpuState::kLines; ++y) {
    state.bg2_line_vofs[y] = static_cast<int16_t>(y < 10 ? 0 : y < 112 ? 24 : 280);
  }
  fill_distinct_palette(state);
  for (uint8_t v = 1; v <= 3; ++v) {
    write_tile(state, kCharBase * 2 + v * 32, solid_tile(v), 4);
    write_tile(state, kCharBase * 2 + (kHalfTile + v) * 32, striped_tile(15, 4, v), 4);
  }
  for (uint32_t ty = 0; ty < 64; ++ty) {
    for (uint32_t tx = 0; tx < 64; ++tx) {
      write_map_entry(state, {kMapBase, 3}, tx, ty,
                      map_entry(wall_value(tx, ty), ty >= 32 ? 2 : 0));
    }
  }
}

void TunnelKit::break_mirror(uint32_t count) {
  // The mirror test samples map rows 24..244 and 280..500 in steps of 4, so each tile row of
  // those ranges is sampled at its pixel rows 0 and 4; the half tile changes only row 0.
  for (uint32_t k = 1; k < 15 && count > 0; ++k) {
    for (const uint32_t first : {3U, 35U}) {
      for (uint32_t ty = first; ty < first + 28 && count > 0; ++ty, --count) {
        const uint32_t tx = 32 + k;
        write_map_entry(state, {kMapBase, 3}, tx, ty,
                        map_entry(kHalfTile + wall_value(tx, ty), ty >= 32 ? 2 : 0));
      }
    }
  }
}

simulation::TaviPpuState high_walls_tunnel() {
  TunnelKit kit;
  for (uint32_t ty = 0; ty < 64; ++ty) {
    for (uint32_t tx = 0; tx < 64; ++tx) {
      const uint32_t value = TunnelKit::wall_value(tx, ty);
      write_map_entry(kit.state, {TunnelKit::kMapBase, 3}, tx, ty,
                      map_entry(value, ty >= 32 ? 2 : 0, value == 3));
    }
  }
  return kit.state;
}

simulation::TaviPpuState swaying_tunnel() {
  TunnelKit kit;
  kit.state.bg2_horizontal_offsets_enabled = true;
  for (uint32_t y = 0; y < simulation::TaviPpuState::kLines; ++y) {
    // Offsets stay within 70..130, so the unsigned sum cannot go below zero.
    kit.state.bg2_horizontal_offsets[y] = static_cast<int16_t>(100 + (y * 7) % 61 - 30);
  }
  // Blackens the upper part only; the lower walls use palette 2, index 35.
  kit.state.cgram[3] = 0;
  return kit.state;
}

}  // namespace zorvane::testing
