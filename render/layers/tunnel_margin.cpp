/*
 * Describes the walls of a mirrored tunnel background as straight lines through a horizon, so that
 * a colour can be computed for map columns on either side of the centre. The cache compares the
 * registers and memory the fit reads and refits only on a change. A fit first checks that the
 * picture qualifies and is mirrored, then handles each half of both map parts as its own variant.
 * The results share one word array, which the colour lookup reads back.
 */
#include "render/layers/tunnel_margin.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace zorvane::render {

namespace {

using simulation::TaviPpuState;

constexpr uint32_t kHalfRows = TunnelMargin::kRows / 2;
// A colour edge is fitted only when it appears in more rows than this beyond the horizon band.
constexpr uint32_t kMinEdgeRows = 15;
// Rows this close to the horizon carry no usable perspective.
constexpr double kHorizonBand = 4.0;
// More differing mirror samples than this (of 1,680) mean the map is not a mirrored tunnel.
constexpr uint32_t kMirrorTolerance = 210;

// One colour change along a row, scanning from the map's centre outwards.
struct Transition {
  uint8_t colour = 0;
  uint32_t position = 0;  // 1..128: map column - 127
};

// Layer-2 colours with the fit's rule that transparent counts as the darkest colour.
class LayerColours {
 public:
  explicit LayerColours(const TaviPpuState& state)
      : vram_(state.vram),
        layer_(TileLayer::bg2(state)),
        darkest_(darkest_palette_index(state.cgram)) {}

  // Coordinates may lie outside the map on either side, since both are wrapped first.
  uint8_t at(int64_t mx, int64_t my) const {
    const uint8_t index = layer_.index_at(vram_, static_cast<uint32_t>(wrap_to(mx, width())),
                                          static_cast<uint32_t>(wrap_to(my, height())));
    return index == 0 ? darkest_ : index;
  }
  int64_t width() const { return layer_.map_width(); }
  int64_t height() const { return layer_.map_height(); }

 private:
  const Vram& vram_;
  TileLayer layer_;
  uint8_t darkest_;
};

// Each register tested here is also packed into fit_key; a condition added only here would let the
// cache return an outdated result.
bool fit_applies(const TaviPpuState& state) {
  return state.tunnel_background && (state.main_screen_layers & 2) != 0 &&
         state.bg2_line_vofs_enabled &&
         !(state.bg_mode == 2 && state.bg2_vertical_offsets_enabled) && (state.mosaic & 2) == 0;
}

// Samples 15 column pairs mirrored about the map's centre on every fourth row of both parts.
bool mirrored(const LayerColours& colours) {
  uint32_t differing = 0;
  for (const int64_t scroll : {24, 280}) {
    for (int64_t row = 0; row < TunnelMargin::kRows; row += 4) {
      for (int64_t k = 0; k < 15; ++k) {
        // The two columns add up to 511, so they lie equally far from 255.5: 260 pairs with 251,
        // and the last pair is 372 with 139.
        if (colours.at(260 + 8 * k, row + scroll) != colours.at(251 - 8 * k, row + scroll)) {
          ++differing;
        }
      }
    }
  }
  return differing <= kMirrorTolerance;
}

// Fits one variant: the half of the rows [first, first + 112) of one map part.
void fit_variant(const LayerColours& colours, int64_t scroll, uint32_t first, uint32_t variant,
                 TunnelMargin& margin) {
  const double horizon = tunnel_horizon(first);
  const bool lower = scroll == 280;
  const int64_t centre_column = colours.width() >= 512 ? 256 : 0;
  std::vector<std::vector<Transition>> rows(kHalfRows);
  for (uint32_t i = 0; i < kHalfRows; ++i) {
    const uint32_t y = first + i;
    const int64_t map_row = y + scroll;
    uint8_t previous = colours.at(centre_column, map_row);
    // The upper part's 224 centre colours fill words 40 to 263 and the lower part's follow from
    // 264.
    margin.words[(lower ? 264 : 40) + y] = previous;
    for (int64_t column = 255; column >= 128; --column) {
      const uint8_t colour = colours.at(column, map_row);
      if (colour != previous) rows[i].push_back({colour, static_cast<uint32_t>(column - 127)});
      previous = colour;
    }
  }
  auto distance = [&](uint32_t i) { return (first + i) + 0.5 - horizon; };
  auto beyond_band = [&](uint32_t i) { return std::abs(distance(i)) > kHorizonBand; };

  // In how many rows beyond the horizon band each colour appears as an edge.
  std::array<uint32_t, 256> rows_with{};
  for (uint32_t i = 0; i < kHalfRows; ++i) {
    if (!beyond_band(i)) continue;
    std::array<bool, 256> seen{};
    for (const Transition& t : rows[i]) {
      // A colour counts once per row, however often the row changes to it.
      if (!seen[t.colour]) rows_with[t.colour] += 1;
      seen[t.colour] = true;
    }
  }
  auto common = [&](const Transition& t) { return rows_with[t.colour] > kMinEdgeRows; };

  // The reference row shows the most common edges; the first such row wins a tie.
  uint32_t reference = 0;
  std::ptrdiff_t best = -1;
  for (uint32_t i = 0; i < kHalfRows; ++i) {
    const std::ptrdiff_t count = std::count_if(rows[i].begin(), rows[i].end(), common);
    if (count > best) best = count, reference = i;
  }

  std::array<bool, 256> tried{};
  uint32_t fits = 0;
  // Edges are taken from the centre outwards, and tunnel_margin_colour relies on that order: a
  // later fit overrides an earlier one.
  for (const Transition& edge : rows[reference]) {
    if (fits == TunnelMargin::kMaxFits) break;
    if (!common(edge) || tried[edge.colour]) continue;
    tried[edge.colour] = true;
    double sxy = 0, syy = 0;
    uint32_t contributing = 0;
    for (uint32_t i = 0; i < kHalfRows; ++i) {
      if (!beyond_band(i)) continue;
      const auto found = std::find_if(rows[i].begin(), rows[i].end(),
                                      [&](const Transition& t) { return t.colour == edge.colour; });
      if (found == rows[i].end()) continue;
      const double d = distance(i);
      // Least squares for a line through the horizon: slope = sxy / syy. The width 128 - position
      // equals 255 - column, so an edge at column 215 has position 88 and width 40; at distance 20
      // that means slope 2.
      sxy += (128.0 - found->position) * std::abs(d);
      syy += d * d;
      ++contributing;
    }
    if (contributing < 3 || syy == 0) break;
    const auto slope = static_cast<float>(sxy / syy);
    // Ends this variant's fitting but keeps the fits already stored.
    if (!(slope > 0) || !std::isfinite(slope)) break;
    // Each variant has eight words from 8 + 8 * variant, used as slope and colour pairs: variant
    // 2's second fit is at words 26 and 27. The slope is stored as its float bits.
    margin.words[8 + 8 * variant + 2 * fits] = std::bit_cast<uint32_t>(slope);
    margin.words[9 + 8 * variant + 2 * fits] = edge.colour;
    ++fits;
    margin.words[1 + variant] = fits;
    margin.words[0] |= 1U << variant;
  }
}

// The key word of the registers the fit reads.
uint32_t fit_key(const TaviPpuState& state) {
  return uint32_t{state.bg_mode} << 16 | uint32_t{(state.mosaic & 2) != 0} << 15 |
         uint32_t{state.bg2_vertical_offsets_enabled} << 13 |
         uint32_t{state.bg2_line_vofs_enabled} << 12 |
         uint32_t{(state.main_screen_layers & 2) != 0} << 11 |
         uint32_t{state.tunnel_background} << 9 | uint32_t{state.bg2_large_tiles} << 8 |
         (state.bg2_map_size & 3U);
}

}  // namespace

// Compares weighted brightness and ignores bit 15. The strict comparison gives ties to the lowest
// index. Pure blue 31 (899) counts as darker than pure red 31 (2387).
uint8_t darkest_palette_index(const Cgram& cgram) {
  uint32_t best = UINT32_MAX;
  uint8_t index = 0;
  for (uint32_t i = 0; i < cgram.size(); ++i) {
    const uint32_t c = cgram[i];
    const uint32_t luma = 77 * (c & 31) + 150 * ((c >> 5) & 31) + 29 * ((c >> 10) & 31);
    if (luma < best) best = luma, index = static_cast<uint8_t>(i);
    if (luma == 0) break;  // nothing is darker
  }
  return index;
}

// Lines past the last row reuse its scroll, which keeps the table indices in range. Each call
// searches the palette for its darkest colour again.
uint8_t tunnel_border_index(const TaviPpuState& state, uint32_t line, uint32_t column) {
  line = std::min(line, TunnelMargin::kRows - 1);
  const int64_t horizontal =
      state.bg2_horizontal_offsets_enabled ? state.bg2_horizontal_offsets[line] : state.bg2_hofs;
  const int64_t vertical = state.bg2_line_vofs_enabled ? state.bg2_line_vofs[line] : state.bg2_vofs;
  return LayerColours(state).at(int64_t{column} + horizontal, int64_t{line} + vertical);
}

TunnelMargin fit_tunnel_margin(const TaviPpuState& state) {
  TunnelMargin margin;
  if (!fit_applies(state)) return margin;
  const LayerColours colours(state);
  if (!mirrored(colours)) return margin;
  for (const int64_t scroll : {24, 280}) {
    for (const uint32_t first : {0U, kHalfRows}) {
      fit_variant(colours, scroll, first, tunnel_variant(first, scroll == 280), margin);
    }
  }
  return margin;
}

uint8_t tunnel_margin_colour(const TunnelMargin& margin, uint32_t row, bool lower_part,
                             int64_t map_column) {
  const double w = std::abs(static_cast<double>(map_column) - 255.5);
  const double a = std::abs(row + 0.5 - tunnel_horizon(row));
  const uint32_t variant = tunnel_variant(row, lower_part);
  uint8_t colour = margin.centre_colour(lower_part, row);
  for (uint32_t k = 0; k < margin.fit_count(variant) && k < TunnelMargin::kMaxFits; ++k) {
    // With slope 2 and a = 20 the colour starts at w = 40: columns 215 and 296 (both 40.5) take
    // it, 216 (39.5) does not.
    if (w >= double{margin.slope(variant, k)} * a) colour = margin.fit_colour(variant, k);
  }
  return colour;
}

// The returned reference stays the same object, and a later call that refits overwrites its
// contents. An empty vram_ means nothing has been cached yet. The full memory comparison comes
// last, so a changed register or palette skips it. A result without fits is cached too, which
// spares unsuitable pictures a new attempt on each call.
const TunnelMargin& TunnelMarginCache::margin(const TaviPpuState& state) {
  const uint32_t key = fit_key(state);
  const bool same = !vram_.empty() && key == key_ && state.bg2_char_base == char_base_ &&
                    state.bg2_map_base == map_base_ && state.cgram == cgram_ &&
                    std::memcmp(vram_.data(), state.vram.data(), state.vram.size()) == 0;
  if (same) return result_;
  result_ = fit_tunnel_margin(state);
  vram_.assign(state.vram.begin(), state.vram.end());
  cgram_ = state.cgram;
  char_base_ = state.bg2_char_base;
  map_base_ = state.bg2_map_base;
  key_ = key;
  ++fits_;
  return result_;
}

}  // namespace zorvane::render
