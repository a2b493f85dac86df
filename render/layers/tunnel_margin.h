// Tunnel walls beyond the console's 256 columns. The game draws a tunnel as layer 2: a 512-pixel
// map whose halves mirror each other, each screen row showing its upper (vertical scroll 24) or
// lower (280) part. Where a wide framebuffer needs wall pixels the map does not have, the wall's
// colour edges are continued along their perspective, fitted once from the tiles.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <vector>

#include "render/layers/tile_layer.h"
#include "simulation/console/tavi_ppu_state.h"

namespace zorvane::render {

// The fit as 488 words, the layout the GPU background pass reads unchanged:
//   0        bit v set when variant v has at least one fit
//   1..4     fits of variants 0..3 (0..3 each)
//   8..39    variant v, fit k: slope (float bits) at 8 + 8v + 2k, palette index at 9 + 8v + 2k
//   40..263  per screen row, the colour at the map's centre column for vertical scroll 24
//   264..487 the same for vertical scroll 280
// Variant of a row: bit 0 = row >= 112 (below the horizon), bit 1 = its vertical scroll is 280.
struct TunnelMargin {
  static constexpr uint32_t kWords = 488;
  static constexpr uint32_t kRows = 224;
  static constexpr uint32_t kMaxFits = 3;

  std::array<uint32_t, kWords> words{};

  uint32_t valid_mask() const { return words[0]; }
  bool variant_valid(uint32_t variant) const { return (words[0] >> variant & 1U) != 0; }
  uint32_t fit_count(uint32_t variant) const { return words[1 + variant]; }
  float slope(uint32_t variant, uint32_t fit) const {
    return std::bit_cast<float>(words[8 + 8 * variant + 2 * fit]);
  }
  uint8_t fit_colour(uint32_t variant, uint32_t fit) const {
    return static_cast<uint8_t>(words[9 + 8 * variant + 2 * fit]);
  }
  // The centre colour of a screen row (below kRows) for the lower (scroll 280) or upper map part.
  uint8_t centre_colour(bool lower_part, uint32_t row) const {
    return static_cast<uint8_t>(words[(lower_part ? 264 : 40) + row]);
  }

  bool operator==(const TunnelMargin&) const = default;
};

// A row's variant: bit 0 below the horizon, bit 1 for the lower map part (scroll 280).
constexpr uint32_t tunnel_variant(uint32_t row, bool lower_part) {
  return (row >= 112 ? 1U : 0U) | (lower_part ? 2U : 0U);
}

// The horizon between the two halves: rows 0..111 measure from 112.5, rows 112..223 from 111.5.
constexpr double tunnel_horizon(uint32_t row) {
  return row >= 112 ? 111.5 : 112.5;
}

// The first palette index with the smallest 77 R + 150 G + 29 B (5-bit channels).
uint8_t darkest_palette_index(const Cgram& cgram);

// The layer-2 colour at screen line min(line, 223), column `column`, with that line's captured
// scroll values; a transparent pixel gives the darkest colour.
uint8_t tunnel_border_index(const simulation::TaviPpuState& state, uint32_t line, uint32_t column);

// The wall colour the tunnel shows at its middle row.
inline uint8_t tunnel_wall_index(const simulation::TaviPpuState& state) {
  return tunnel_border_index(state, 112, 0);
}

// The fit of the state's tunnel; all zero when the state shows no mirrored tunnel.
TunnelMargin fit_tunnel_margin(const simulation::TaviPpuState& state);

// The colour of a pixel outside the map in screen row `row` (below 224) whose unwrapped map
// column is `map_column`, for a row whose variant is valid: the row's centre colour, replaced by
// each fit in turn whose edge the pixel lies beyond.
uint8_t tunnel_margin_colour(const TunnelMargin& margin, uint32_t row, bool lower_part,
                             int64_t map_column);

// The last fit and the inputs it was made from. Each renderer keeps its own, so a draw on one
// thread never sees the entry change under it, and the returned reference stays valid until this
// cache's next call.
class TunnelMarginCache {
 public:
  // The fit of `state`, refitted only when the video memory, the palette, the layer-2 bases or a
  // register the fit depends on changed since the last call.
  const TunnelMargin& margin(const simulation::TaviPpuState& state);

  // How many times margin() has fitted; lets a caller see that a frame reused the last fit.
  uint64_t fits() const { return fits_; }

 private:
  std::vector<uint8_t> vram_;  // empty until the first fit
  Cgram cgram_{};
  uint16_t char_base_ = 0;
  uint16_t map_base_ = 0;
  uint32_t key_ = 0;
  TunnelMargin result_;
  uint64_t fits_ = 0;
};

}  // namespace zorvane::render
