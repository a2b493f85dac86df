// The three row paths of layer 2 and the bands that spread them over the row workers.
#include <algorithm>
#include <atomic>
#include <vector>

#include "render/layers/layer2.h"
#include "render/layers/layer2_frame.h"
#include "render/layers/layer2_lookup_rows.h"
#include "render/layers/row_writer.h"
#include "render/layers/tile_runs.h"
#include "render/software/raster_commands.h"

namespace zorvane::render {

namespace {

using simulation::TaviPpuState;

constexpr int64_t kFloorRow = 144;  // the floor starts here; the sky is above
constexpr int64_t kSkyRows = 144;
constexpr int64_t kBandRows = 8;
constexpr int64_t kBandColumns = 32;
constexpr uint32_t kMinBandedHeight = 96;
constexpr int64_t kMinBandedPixels = 32768;

TileRunRow tile_row(const Layer2Frame& f, int64_t y, TilePriorityPass pass) {
  TileRunRow row;
  row.vram = &f.state.vram;
  row.layer = f.layer;
  row.map_row = static_cast<uint32_t>(wrap_to(y + f.vertical_scroll(y), f.map_height));
  row.map_shift = f.horizontal_scroll(y) - f.options.origin_x;
  row.pass = pass;
  row.hide_black = f.options.transparent_black ? &f.state.cgram : nullptr;
  return row;
}

// Tile runs across the drawn columns; without horizontal wrap only one copy of the map.
void draw_scanline_rows(const Layer2Frame& f, Framebuffer& target, int64_t y0, int64_t y1) {
  for (int64_t y = y0; y < y1; ++y) {
    const TileRunRow row = tile_row(f, y, f.options.pass);
    int64_t first = f.first_column, end = f.end_column;
    if (!f.options.wrap_horizontally) {
      first = std::max(first, -row.map_shift);
      end = std::min(end, f.map_width - row.map_shift);
    }
    draw_tile_runs(target, static_cast<int32_t>(y), first, end, row);
  }
}

// A tunnel on a full-width frame: each margin as runs of equal colours, then the game area.
void draw_run_rows(const Layer2Frame& f, Framebuffer& target, int64_t y0, int64_t y1) {
  const int64_t origin = f.options.origin_x;
  const bool high_only = f.options.pass == TilePriorityPass::kHighOnly;
  for (int64_t y = y0; y < y1; ++y) {
    const auto row_y = static_cast<int32_t>(y);
    const TileRunRow row = tile_row(f, y, high_only ? f.options.pass : TilePriorityPass::kBoth);
    const int64_t scroll = f.horizontal_scroll(y);
    // The wall colour at map column u, with the border where the layer shows nothing.
    auto wall = [&](int64_t u) {
      const uint8_t index = f.layer.index_at(f.state.vram, static_cast<uint32_t>(u), row.map_row);
      const bool hidden =
          index == 0 || (f.options.transparent_black && is_black(f.state.cgram, index));
      return hidden ? f.border : index;
    };
    if (!high_only) {
      const bool fitted = f.row_fit_valid(y);
      const bool fitted_colours = f.row_takes_margin_colour(y);
      auto fill_margin = [&](int64_t first, int64_t end, uint8_t edge_colour) {
        if (first >= end) return;
        if (!fitted) {
          target.set_solid_indexed_row(static_cast<int32_t>(first), row_y,
                                       static_cast<uint32_t>(end - first), edge_colour);
          return;
        }
        auto colour = [&](int64_t x) {
          const int64_t u = scroll + (x - origin);
          if (u >= 0 && u < f.map_width) return wall(u);
          return fitted_colours ? f.margin_colour(y, u) : edge_colour;
        };
        int64_t start = first;
        uint8_t current = colour(first);
        for (int64_t x = first + 1; x <= end; ++x) {
          const uint8_t next = x < end ? colour(x) : current;
          if (x < end && next == current) continue;
          target.set_solid_indexed_row(static_cast<int32_t>(start), row_y,
                                       static_cast<uint32_t>(x - start), current);
          start = x, current = next;
        }
      };
      fill_margin(f.first_column, std::min(origin, f.end_column),
                  wall(wrap_to(scroll, f.map_width)));
      fill_margin(std::max(origin + kGameWidth, f.first_column), f.end_column,
                  wall(wrap_to(scroll + kGameWidth - 1, f.map_width)));
    }
    draw_tile_runs(target, row_y, std::max<int64_t>(origin, f.first_column),
                   std::min(origin + kGameWidth, f.end_column), row);
  }
}

// Per screen column: the last map row, whether the floor wrapped there, and its last colour.
struct FloorColumn {
  int64_t row = 0;
  bool has_row = false;
  bool wrapped = false;
  int32_t colour = -1;
};

// Terrain scatter: margins beyond the map show 32 x 32 blocks picked from the map by a hash of
// the block position, so the margins do not repeat the map visibly.
void scatter(const Layer2Options& options, int64_t& column, int64_t source_row, int64_t& row) {
  uint32_t k = (static_cast<uint32_t>(column) / 32) * 0x9E3779B9U ^
               static_cast<uint32_t>(floor_divide(source_row, 32)) * 0x85EBCA6BU;
  k ^= k >> 16;
  k *= 0x7FEB352DU;
  k ^= k >> 15;
  column = (static_cast<uint32_t>(column) % 32) + 32 * (k % 8);
  static constexpr int64_t kAllRows[3] = {0, 160, 192};
  const int64_t block = options.terrain_scatter_all ? kAllRows[(k >> 3) % 3] : 32 * ((k >> 3) % 4);
  row = wrap_to(source_row, 32) + block;
}

uint8_t apply_regions(const Layer2Frame& f, uint8_t index, int64_t mx, int64_t my,
                      int64_t unwrapped, bool outside) {
  for (const BackgroundUniqueRegion& r : f.options.regions) {
    if (mx < r.left || mx >= r.right || my < r.top || my >= r.bottom) continue;
    if (index < r.colour_min || index > r.colour_max) continue;
    const bool beyond_map = unwrapped < 0 || unwrapped >= f.map_width;
    if (!r.always() && !(outside && (r.outside_only() || beyond_map))) continue;
    const int32_t shift = r.shift();
    if (shift == 0) return r.fill;
    const uint8_t moved = f.tiles->index_at(static_cast<uint32_t>(wrap_to(mx + shift, f.map_width)),
                                            static_cast<uint32_t>(my));
    return moved != 0 ? moved : r.fill;
  }
  return index;
}

// Whether row y (mosaic row ym) meets none of the per-pixel rules but the column offsets, so that
// each pixel is one map lookup: no mosaic, tunnel, floor memory, surface band, regions, scatter,
// margin colours, edge clamps or single rows, the sky clamp (if any) cannot move a map row, and
// the map wraps.
bool lookup_only_row(const Layer2Frame& f, int64_t y, int64_t ym, bool fitted_colours,
                     const FloorColumn* floor) {
  const Layer2Options& o = f.options;
  const bool high_only = o.pass == TilePriorityPass::kHighOnly;
  const bool sky_clamp = f.wide_column_offsets && ym < kSkyRows && o.sky_source_min > 0 &&
                         o.sky_source_min < f.map_height;
  const bool scatter = o.full_width && (o.terrain_scatter_all || o.terrain_scatter);
  return f.mosaic == 1 && !f.tunnel_wide && floor == nullptr && !f.surface_band &&
         o.regions.empty() && !scatter && !sky_clamp && !f.wide_tunnel_clamp &&
         !f.mode1_edge_clamp && y >= int64_t{o.single_rows} && o.wrap_horizontally &&
         !(fitted_colours && !high_only);
}

// Whether the kLayer2LookupBand rows from y are all lookup-only rows with one scroll, so that they
// can be filled column by column.
bool rows_form_lookup_band(const Layer2Frame& f, int64_t y) {
  const int64_t scroll_x = f.horizontal_scroll(y), scroll_y = f.vertical_scroll(y);
  for (int64_t row = y; row < y + kLayer2LookupBand; ++row) {
    if (!lookup_only_row(f, row, row, f.row_takes_margin_colour(row), nullptr) ||
        f.horizontal_scroll(row) != scroll_x || f.vertical_scroll(row) != scroll_y) {
      return false;
    }
  }
  return true;
}

// Every rule, pixel by pixel, over rows [y0, y1) and columns [x0, x1). `floor` holds one entry
// per screen column in floor-memory mode, else it is null.
void draw_pixel_rows(const Layer2Frame& f, Framebuffer& target, int64_t y0, int64_t y1, int64_t x0,
                     int64_t x1, FloorColumn* floor) {
  const Layer2Options& o = f.options;
  const int64_t origin = o.origin_x, map_width = f.map_width, map_height = f.map_height;
  const bool high_only = o.pass == TilePriorityPass::kHighOnly;
  // In a tunnel on a full-width frame, the low pass draws both priorities.
  const TilePriorityPass filter =
      f.tunnel_wide && o.pass == TilePriorityPass::kLowOnly ? TilePriorityPass::kBoth : o.pass;
  // Map sizes and tile edges are powers of two: masks wrap negative values too.
  const int64_t width_mask = map_width - 1, height_mask = map_height - 1;
  const int64_t edge_mask = int64_t{f.layer.edge()} - 1;
  RowWriter row(target, x0, x1);
  std::vector<uint8_t> band;
  const auto columns = static_cast<size_t>(std::max<int64_t>(x1 - x0, 0));
  for (int64_t y = y0; y < y1; ++y) {
    if (floor == nullptr && y + kLayer2LookupBand <= y1 && rows_form_lookup_band(f, y)) {
      band.resize(columns * kLayer2LookupBand);
      fill_layer2_lookup_rows(f, y, kLayer2LookupBand, x0, x1, band.data());
      for (uint32_t r = 0; r < kLayer2LookupBand; ++r) {
        target.set_indexed_row(static_cast<int32_t>(x0), static_cast<int32_t>(y + r),
                               std::span<const uint8_t>(band.data() + r * columns, columns));
      }
      y += kLayer2LookupBand - 1;
      continue;
    }
    row.begin_row(static_cast<int32_t>(y));
    const int64_t ym = y - y % f.mosaic;
    const int64_t scroll_x = f.horizontal_scroll(ym);
    const int64_t scroll_y = f.vertical_scroll(ym);
    const int64_t phase = scroll_x & 7;
    const bool fitted = f.row_fit_valid(ym);
    const bool fitted_colours = f.row_takes_margin_colour(ym);
    if (lookup_only_row(f, y, ym, fitted_colours, floor)) {
      fill_layer2_lookup_rows(f, ym, 1, x0, x1, row.colours());
      row.end_filled_row();
      continue;
    }
    for (int64_t x = x0; x < x1; ++x) {
      int64_t dx = x - origin;
      if (f.mosaic > 1) dx = floor_divide(dx, f.mosaic) * f.mosaic;
      const bool outside = dx < 0 || dx >= kGameWidth;
      const int64_t unwrapped = scroll_x + dx;
      const bool inside_map = unwrapped >= 0 && unwrapped < map_width;
      if (outside && !high_only && fitted_colours && !inside_map) {
        row.set(x, f.margin_colour(ym, unwrapped));
        continue;
      }
      if (f.tunnel_wide) {
        if (outside) {
          if (high_only) continue;
          row.set(x, f.border);
        }
        if (f.wide_tunnel_clamp || (!high_only && !(fitted && inside_map))) {
          dx = std::clamp<int64_t>(dx, 0, kGameWidth - 1);
        }
      }

      int64_t offset = scroll_y;
      if (const int32_t column = f.column_offset(dx + phase); column != ColumnOffsets::kNone) {
        offset = column;
      }
      int64_t map_row;
      if (f.surface_band) {
        offset = sign_extend13(offset);
        map_row = std::clamp<int64_t>(ym + offset, 0, int64_t{o.surface_rows[1]} - 1);
      } else {
        map_row = (ym + offset) & height_mask;
      }
      if (f.wide_column_offsets && ym < kSkyRows && outside && o.sky_source_min < map_height) {
        map_row = std::max<int64_t>(map_row, o.sky_source_min);
      }

      FloorColumn* memory = floor != nullptr ? &floor[x] : nullptr;
      if (memory != nullptr) {
        if (ym >= kFloorRow && memory->has_row && memory->row - map_row > map_height / 2) {
          memory->wrapped = true;
        }
        memory->row = map_row, memory->has_row = true;
        if (memory->wrapped) {
          if (memory->colour >= 0) row.set(x, static_cast<uint8_t>(memory->colour));
          continue;
        }
      }

      int64_t map_column = scroll_x + dx;
      if (outside && (f.wide_tunnel_clamp || f.mode1_edge_clamp)) {
        map_column =
            std::clamp<int64_t>(wrap_to(scroll_x + 128, map_width) + dx - 128, 0, map_width - 1);
      }
      const bool beyond_map = map_column < 0 || map_column >= map_width;
      if (o.full_width && outside && (o.terrain_scatter_all || (o.terrain_scatter && beyond_map))) {
        scatter(o, map_column, ym + offset, map_row);
        map_row &= height_mask;
      }
      if (map_column < 0 || map_column >= map_width) {
        if (y < o.single_rows && outside) {
          row.set(x, f.darkest);
          continue;
        }
        if (!o.wrap_horizontally) continue;
      }
      const int64_t mx = map_column & width_mask;

      const uint16_t entry =
          f.tiles->entry_at(static_cast<uint32_t>(mx), static_cast<uint32_t>(map_row));
      uint8_t index = 0;
      if (pass_accepts(filter, entry)) {
        index = f.tiles->index(entry, static_cast<uint32_t>(mx & edge_mask),
                               static_cast<uint32_t>(map_row & edge_mask));
      }
      if (index == 0) {
        if (memory != nullptr && ym >= kFloorRow && memory->colour >= 0) {
          row.set(x, static_cast<uint8_t>(memory->colour));
        }
        continue;
      }
      if (!o.regions.empty()) index = apply_regions(f, index, mx, map_row, map_column, outside);
      if (o.transparent_black && is_black(f.state.cgram, index)) continue;
      if (memory != nullptr) memory->colour = index;
      row.set(x, index);
    }
    row.end_row();
  }
}

void draw_rows(const Layer2Frame& f, Framebuffer& target, int64_t y0, int64_t y1) {
  switch (f.path()) {
    case Layer2Path::kRun:
      return draw_run_rows(f, target, y0, y1);
    case Layer2Path::kScanline:
      return draw_scanline_rows(f, target, y0, y1);
    case Layer2Path::kPerPixel:
      return draw_pixel_rows(f, target, y0, y1, f.first_column, f.end_column, nullptr);
  }
}

}  // namespace

void draw_layer2(const TaviPpuState& state, const Layer2Options& options, Framebuffer& target,
                 TunnelMarginCache& margins, const Layer2Drawing& drawing) {
  if ((state.main_screen_layers & 2) == 0) return;
  const Layer2Frame f(state, options, target, margins, drawing.per_pixel_only);
  const int64_t columns = f.end_column - f.first_column;
  if (columns <= 0 || f.height == 0) return;

  // Floor memory follows each column from the top row down, so its bands are columns.
  std::vector<FloorColumn> floor(f.floor_memory ? static_cast<size_t>(f.width) : 0);
  FloorColumn* memory = f.floor_memory ? floor.data() : nullptr;

  RowWorkers* workers = drawing.workers;
  const bool banded = workers != nullptr && workers->worker_count() != 1 &&
                      target.recorder == nullptr && f.height >= kMinBandedHeight &&
                      f.height * columns >= kMinBandedPixels;
  if (!banded) {
    if (memory != nullptr) {
      draw_pixel_rows(f, target, 0, f.height, f.first_column, f.end_column, memory);
    } else {
      draw_rows(f, target, 0, f.height);
    }
    return;
  }

  const int64_t band_size = memory != nullptr ? kBandColumns : kBandRows;
  const int64_t extent = memory != nullptr ? columns : f.height;
  const auto bands = static_cast<uint32_t>((extent + band_size - 1) / band_size);
  std::atomic<uint32_t> next{0};
  // The pool decides how many threads take part; each of them claims bands until none is left,
  // so a slow band does not hold up a whole chunk of them.
  workers->parallel_rows(static_cast<uint32_t>(f.height), [&](uint32_t, uint32_t) {
    for (uint32_t band = next.fetch_add(1, std::memory_order_relaxed); band < bands;
         band = next.fetch_add(1, std::memory_order_relaxed)) {
      const int64_t first = band * band_size;
      const int64_t end = std::min(first + band_size, extent);
      if (memory != nullptr) {
        draw_pixel_rows(f, target, 0, f.height, f.first_column + first, f.first_column + end,
                        memory);
      } else {
        draw_rows(f, target, first, end);
      }
    }
  });
}

}  // namespace zorvane::render
