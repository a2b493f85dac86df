// Draws the console's tile background layers from a picture-unit snapshot into a framebuffer, one
// layer and one priority pass per call, so the caller can interleave layers, sprites and models
// in the console's priority order. Layers are drawn in the target's logical coordinates:
// `origin_x` places the console's column 0, and a layer is either clipped to the 256-column game
// area or continued across the whole width (`full_width`). Pixels go through Framebuffer::set and
// set_indexed_row, so the target's current tag and recorder apply.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "render/layers/background_region.h"
#include "render/layers/tile_layer.h"
#include "render/layers/tunnel_margin.h"
#include "render/software/framebuffer.h"
#include "render/workers/row_workers.h"
#include "simulation/console/tavi_ppu_state.h"

namespace zorvane::render {

class BackgroundRenderer {
 public:
  // The pool layer 2 draws its bands on; null draws on the caller. Not owned.
  explicit BackgroundRenderer(RowWorkers* workers = nullptr) : workers_(workers) {}

  // Layer 1 in modes 1-3 (8bpp tiles in mode 3). `margin` trims up to 128 columns from both sides
  // of the game area (in whole mosaic blocks with `mosaic_clip`); `transparent_black` hides black
  // colours; `text_outline` writes dark text pixels as 254 and rings the text with 255.
  void draw_bg1(const simulation::TaviPpuState& state, Framebuffer& target, TilePriorityPass pass,
                int32_t origin_x, bool full_width, uint32_t margin, bool transparent_black,
                bool mosaic_clip, bool text_outline) const;

  // Layer 2 with the wide-screen rules (see layer2.h for the options).
  void draw_bg2(const simulation::TaviPpuState& state, int32_t layer_scroll_x,
                int32_t layer_scroll_y, Framebuffer& target, TilePriorityPass pass,
                int32_t origin_x, bool full_width, bool wrap_horizontally, bool transparent_black,
                uint32_t single_rows, std::span<const BackgroundUniqueRegion> regions,
                bool terrain_scatter, bool terrain_scatter_all, uint32_t sky_source_min,
                bool floor_memory, bool tunnel_extensions, std::array<uint32_t, 2> surface_rows);

  // Layer 3 (2bpp tiles).
  void draw_bg3(const simulation::TaviPpuState& state, Framebuffer& target, TilePriorityPass pass,
                int32_t origin_x, bool full_width) const;

  // The title screen's foreground: layer 2's high tiles, then layer 1 (with `with_bg1`), then
  // layer 3's high tiles.
  void draw_title_foreground(const simulation::TaviPpuState& state, int32_t layer_scroll_x,
                             int32_t layer_scroll_y, Framebuffer& target, int32_t origin_x,
                             bool with_bg1, bool title_flag);

  // The tunnel fit for `state`, kept by this renderer: valid until its next layer-2 draw or call.
  const TunnelMargin& tunnel_margin(const simulation::TaviPpuState& state) {
    return margins_.margin(state);
  }

  RowWorkers* workers() const { return workers_; }
  void set_workers(RowWorkers* workers) { workers_ = workers; }

 private:
  RowWorkers* workers_;
  TunnelMarginCache margins_;
};

}  // namespace zorvane::render
