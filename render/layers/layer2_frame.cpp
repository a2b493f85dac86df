/*
 * Chooses how layer 2 is drawn and works out the values that stay fixed for the whole draw. The
 * Layer2Frame constructor picks the path, then sets the modes and clamps, several of which depend
 * on earlier ones, then fills the column-offset table, and last decodes the tiles for the
 * per-pixel path. The row queries build on each other: the vertical scroll takes the tunnel
 * ceiling into account, that scroll selects the tunnel variant whose fit is tested, and the margin
 * colours need both. The queries change nothing, so rows can be asked for in any order.
 */
#include "render/layers/layer2_frame.h"

#include <algorithm>
#include <cstring>

#include "render/software/raster_commands.h"

namespace zorvane::render {

namespace {

using simulation::TaviPpuState;

constexpr int64_t kCapturedLines = simulation::TaviPpuState::kLines;

bool terrain(const Layer2Options& options) {
  return options.terrain_scatter || options.terrain_scatter_all;
}

bool has_column_offsets(const TaviPpuState& state) {
  return state.bg_mode == 2 && state.bg2_vertical_offsets_enabled;
}

// Column clamp of wide mode-2 tunnels without line metadata: the game area's edge columns repeat.
bool needs_wide_tunnel_clamp(const TaviPpuState& state, const Layer2Options& options,
                             const Framebuffer& target) {
  return state.tunnel_background && options.full_width && target.logical_width() > kGameWidth &&
         TileLayer::bg2(state).map_width() > kGameWidth && state.bg_mode == 2 &&
         !state.bg2_line_vofs_enabled;
}

// The tunnel ceiling: a scroll page shown on rows 0..9, which the line metadata leaves at 0.
int64_t tunnel_ceiling_page(const TaviPpuState& state, const Layer2Options& options) {
  if (!options.tunnel_extensions || !state.tunnel_background || !state.bg2_line_vofs_enabled) {
    return 0;
  }
  if (state.bg_mode != 1 && state.bg_mode != 2) return 0;
  const auto& lines = state.bg2_line_vofs;
  if (std::any_of(lines.begin(), lines.begin() + 10, [](int16_t v) { return v != 0; })) return 0;
  const auto page = static_cast<uint16_t>(lines[10]);
  // The mask drops bit 8, so both 24 and 280 (24 + 256) pass and any other value gives no ceiling.
  return (page & 0xFEFF) == 24 ? page : 0;
}

}  // namespace

// Tries the two restricted paths first and falls back to the per-pixel one, which handles every
// rule. A new per-pixel rule must also be excluded from the conditions here, or the faster paths
// would ignore it.
Layer2Path layer2_path(const TaviPpuState& state, const Layer2Options& options,
                       const Framebuffer& target) {
  const bool mosaic = (state.mosaic & 2) != 0;
  const bool columns = has_column_offsets(state);
  const bool plain_options =
      options.regions.empty() && options.single_rows == 0 && !terrain(options);
  if (state.tunnel_background && options.full_width && options.wrap_horizontally &&
      target.recorder == nullptr && !mosaic && !columns &&
      !needs_wide_tunnel_clamp(state, options, target) && plain_options) {
    return Layer2Path::kRun;
  }
  // These rows need their margin columns clamped to the map edge outside tunnels, which the
  // scanline path does not do.
  const bool metadata_rows_wide =
      state.bg_mode == 1 && state.bg2_line_vofs_enabled && options.full_width;
  if (!mosaic && !columns && !(state.tunnel_background && options.full_width) &&
      !metadata_rows_wide && plain_options) {
    return Layer2Path::kScanline;
  }
  return Layer2Path::kPerPixel;
}

// The value table has room for 1,025 tiles: the extra one is never written and stays zero, as the
// target for cells that must draw nothing.
Layer2Tiles::Layer2Tiles(const Vram& vram, const TileLayer& layer, TilePriorityPass pass)
    : values_(1025 * 64, 0),
      edge_(layer.edge()),
      edge_shift_(layer.large_tiles ? 4 : 3),
      tiles_wide_(layer.tiles_wide()),
      cells_wide_(layer.map_width() / 8) {
  const uint32_t tiles_high = layer.tiles_high();
  entries_.resize(size_t{tiles_wide_} * tiles_high);
  std::vector<bool> used(1024, false);
  for (uint32_t ty = 0; ty < tiles_high; ++ty) {
    for (uint32_t tx = 0; tx < tiles_wide_; ++tx) {
      const uint16_t entry = layer.entry(vram, tx, ty);
      entries_[size_t{ty} * tiles_wide_ + tx] = entry;
      const uint32_t tile = entry & 0x3FF;
      used[tile] = true;
      if (layer.large_tiles) {
        // A 16 x 16 tile also draws from tiles +1, +16 and +17, wrapped within the 1,024 tiles
        // just as index() wraps them.
        for (const uint32_t part : {1U, 16U, 17U}) used[(tile + part) & 0x3FF] = true;
      }
    }
  }
  for (uint32_t tile = 0; tile < 1024; ++tile) {
    if (used[tile]) layer.tile_values(vram, tile, values_.data() + tile * 64);
  }

  constexpr uint32_t kZeroValues = 1024 * 64;
  const uint32_t cells_high = layer.map_height() / 8, last = edge_ - 1;
  cells_.resize(size_t{cells_wide_} * cells_high);
  for (uint32_t cy = 0; cy < cells_high; ++cy) {
    for (uint32_t cx = 0; cx < cells_wide_; ++cx) {
      // With large tiles, four neighbouring cells read the same entry and differ only in the
      // quarter chosen below.
      const uint16_t entry = entry_at(cx * 8, cy * 8);
      uint32_t& cell = cells_[size_t{cy} * cells_wide_ + cx];
      if (!pass_accepts(pass, entry)) {
        cell = kZeroValues;
        continue;
      }
      const bool flip_x = (entry & 0x4000) != 0, flip_y = (entry & 0x8000) != 0;
      // The cell's quarter of a large tile after the flips: tiles +1 and +16 hold the right and
      // lower halves.
      const uint32_t half_x = ((cx * 8 & last) ^ (flip_x ? last : 0)) >> 3;
      // For example, in a 16-pixel tile flipped vertically, the lower cell gives (8 ^ 15) >> 3 = 0
      // and so takes the upper half. With 8-pixel tiles the result is always 0.
      const uint32_t half_y = ((cy * 8 & last) ^ (flip_y ? last : 0)) >> 3;
      const uint32_t tile = ((entry & 0x3FFU) + half_x + 16 * half_y) & 0x3FF;
      // XOR with 7 mirrors the column and with 0x38 the row: under a horizontal flip, pixel 2
      // reads value 5.
      const uint32_t flips = (flip_x ? 7U : 0U) | (flip_y ? 0x38U : 0U);
      // Tile 3 with palette 2 and no flips gives 192 | 32 << 24. The place stays below 65536,
      // where the zero values begin, so it cannot collide with them.
      cell = (tile * 64 | flips) | ((entry >> 10) & 7U) * 16 << 24;
    }
  }
}

// Keeps references to the state and options, so both must outlive the frame.
Layer2Frame::Layer2Frame(const TaviPpuState& state, const Layer2Options& options,
                         const Framebuffer& target, TunnelMarginCache& margins, bool per_pixel)
    : state(state),
      options(options),
      layer(TileLayer::bg2(state)),
      map_width(layer.map_width()),
      map_height(layer.map_height()),
      width(target.logical_width()),
      height(target.logical_height()) {
  path_ = per_pixel ? Layer2Path::kPerPixel : layer2_path(state, options, target);
  darkest = darkest_palette_index(state.cgram);
  border = state.tunnel_background ? tunnel_wall_index(state) : darkest;
  ceiling_page = tunnel_ceiling_page(state, options);
  // The high bits hold the block size less one: 0x32 gives blocks of 4 pixels.
  mosaic = (state.mosaic & 2) != 0 ? (state.mosaic >> 4) + 1 : 1;
  tunnel_wide = state.tunnel_background && options.full_width;

  const ColumnRange columns =
      drawn_columns(options.origin_x, options.full_width, target.logical_width());
  first_column = columns.first, end_column = columns.end;

  if (options.tunnel_extensions && tunnel_wide && width > kGameWidth) {
    const TunnelMargin& margin = margins.margin(state);
    // Left null when no variant has a fit or the map is no wider than the game area;
    // row_fit_valid() then refuses every row.
    if (margin.valid_mask() != 0 && map_width > kGameWidth) margin_ = &margin;
  }
  wide_tunnel_clamp = needs_wide_tunnel_clamp(state, options, target);
  mode1_edge_clamp = state.bg_mode == 1 && state.bg2_line_vofs_enabled &&
                     !state.tunnel_background && options.full_width;

  column_offsets_on = has_column_offsets(state);
  wide_column_offsets = column_offsets_on && options.full_width && width > kGameWidth;
  const auto [band_first, band_last] = options.surface_rows;
  const bool band_valid = band_first < band_last && band_last <= map_height;
  surface_band = band_valid && wide_column_offsets && !state.tunnel_background;
  // The surface band takes precedence, so the two modes are never on together.
  floor_memory = options.floor_memory && wide_column_offsets && !state.tunnel_background &&
                 !surface_band && height > 192;

  if (column_offsets_on) {
    ColumnOffsets::Rules rules;
    rules.wide = wide_column_offsets;
    rules.unwrap_range = terrain(options) ? 8192 : static_cast<uint32_t>(map_height);
    rules.sign_extend_first = band_valid;
    rules.negative_halves_towards_zero = !terrain(options);
    const ColumnOffsets offsets(state.vram, rules);
    // Every k a pixel can ask for: drawn columns (mosaic blocks reach up to 15 columns left),
    // the clamped game area, and the eight fine scroll phases.
    offsets_first_ = std::min<int64_t>(first_column - options.origin_x - 16, 0);
    // The 8 extra entries cover the fine scroll phase of 0 to 7 that is added to the column.
    const int64_t end = std::max<int64_t>(end_column - options.origin_x, kGameWidth) + 8;
    offsets_.resize(static_cast<size_t>(end - offsets_first_));
    for (int64_t k = offsets_first_; k < end; ++k) {
      offsets_[static_cast<size_t>(k - offsets_first_)] = offsets.value(k);
    }
  }
  if (path_ == Layer2Path::kPerPixel) {
    // In a tunnel on a full-width frame, the low pass draws both priorities.
    const bool both = tunnel_wide && options.pass == TilePriorityPass::kLowOnly;
    // The cells have this filter built in, so it must match the one draw_pixel_rows() applies to
    // single entries.
    tiles.emplace(state.vram, layer, both ? TilePriorityPass::kBoth : options.pass);
  }
}

int64_t Layer2Frame::horizontal_scroll(int64_t y) const {
  if (y >= 0 && y < kCapturedLines && state.bg2_horizontal_offsets_enabled) {
    return state.bg2_horizontal_offsets[static_cast<size_t>(y)];
  }
  return options.layer_scroll_x;
}

int64_t Layer2Frame::vertical_scroll(int64_t y) const {
  // Must come before the line table, whose zeros for these rows would otherwise win.
  if (ceiling_page != 0 && y >= 0 && y <= 9) return ceiling_page;
  if (y >= 0 && y < kCapturedLines && state.bg2_line_vofs_enabled) {
    return state.bg2_line_vofs[static_cast<size_t>(y)];
  }
  return options.layer_scroll_y;
}

bool Layer2Frame::row_fit_valid(int64_t y) const {
  // This null check also guards margin_colour(), which dereferences the margin without testing it.
  if (margin_ == nullptr || y < 0 || y >= TunnelMargin::kRows) return false;
  return margin_->variant_valid(
      tunnel_variant(static_cast<uint32_t>(y), vertical_scroll(y) == 280));
}

bool Layer2Frame::row_takes_margin_colour(int64_t y) const {
  const int64_t scroll = vertical_scroll(y);
  return (scroll == 24 || scroll == 280) && row_fit_valid(y);
}

// Call only for rows that row_takes_margin_colour() accepts.
uint8_t Layer2Frame::margin_colour(int64_t y, int64_t map_column) const {
  return tunnel_margin_colour(*margin_, static_cast<uint32_t>(y), vertical_scroll(y) == 280,
                              map_column);
}

}  // namespace zorvane::render
