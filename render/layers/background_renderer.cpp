/*
 * Translates a picture-unit snapshot and the caller's choices into the settings of two drawing
 * routines: draw_plain_layer for layers 1 and 3, draw_layer2 for layer 2. Layers 1 and 3 are
 * skipped when their main-screen bit is clear, and their column range is settled before any pixel
 * is drawn. The tunnel margin cache is the state that layer-2 draws share, which is why those
 * calls are not const.
 */
#include "render/layers/background_renderer.h"

#include <algorithm>

#include "render/layers/layer2.h"
#include "render/layers/plain_layer.h"

namespace zorvane::render {

namespace {

using simulation::TaviPpuState;

// A layer over the game area, or the whole width with `full_width`; `mosaic_bit` is the layer's
// bit of the mosaic register.
PlainLayer plain_layer(const TaviPpuState& state, const TileLayer& layer, int64_t scroll_x,
                       int64_t scroll_y, uint8_t mosaic_bit, int32_t origin_x,
                       TilePriorityPass pass, const Framebuffer& target, bool full_width) {
  PlainLayer plain;
  plain.layer = layer;
  plain.scroll_x = scroll_x;
  plain.scroll_y = scroll_y;
  // The high four bits hold the block size less one: 0x31 with layer bit 1 gives blocks of 4, and
  // a clear layer bit gives 1, no mosaic.
  plain.mosaic = (state.mosaic & mosaic_bit) != 0 ? (state.mosaic >> 4) + 1 : 1;
  plain.origin_x = origin_x;
  plain.pass = pass;
  const ColumnRange columns = drawn_columns(origin_x, full_width, target.logical_width());
  plain.first_column = columns.first, plain.end_column = columns.end;
  return plain;
}

}  // namespace

void BackgroundRenderer::draw_bg1(const TaviPpuState& state, Framebuffer& target,
                                  TilePriorityPass pass, int32_t origin_x, bool full_width,
                                  uint32_t margin, bool transparent_black, bool mosaic_clip,
                                  bool text_outline) const {
  if ((state.main_screen_layers & 1) == 0 || state.bg_mode < 1 || state.bg_mode > 3) return;
  PlainLayer plain = plain_layer(state, TileLayer::bg1(state), state.bg1_hofs, state.bg1_vofs, 1,
                                 origin_x, pass, target, full_width);
  // Set here and not in plain_layer, because layer 3 shares that helper and keeps the defaults.
  plain.transparent_black = transparent_black;
  plain.text_outline = text_outline;
  if (!full_width) {
    // The margin trims both sides of the game area, rounded to whole mosaic blocks when clipping.
    const int64_t block = mosaic_clip ? plain.mosaic : 1;
    // At 128 the two sides meet and nothing is drawn; a larger margin would make them cross.
    const int64_t trim = std::min<uint32_t>(margin, 128);
    // Both edges round up to a block boundary. Trim 10 with blocks of 4 gives columns 12 to 248
    // (end exclusive); without clipping it gives 10 to 246. The cap at the game width matters for
    // sizes that do not divide 256: blocks of 3 with no trim would end at 258.
    const int64_t first = (trim + block - 1) / block * block;
    const int64_t end = std::min<int64_t>(kGameWidth, (255 + block - trim) / block * block);
    // Only ever narrows the range from drawn_columns.
    plain.first_column = std::max<int64_t>(plain.first_column, origin_x + first);
    plain.end_column = std::min<int64_t>(plain.end_column, origin_x + end);
  } else if (state.tunnel_background && pass == TilePriorityPass::kHighOnly) {
    // A tunnel's high tiles stay inside the game area; the margins belong to layer 2's walls.
    plain.first_column = std::max<int64_t>(plain.first_column, origin_x);
    // With origin_x 72 this leaves columns 72 to 327. Every other pass keeps the full width.
    plain.end_column = std::min<int64_t>(plain.end_column, origin_x + kGameWidth);
  }
  draw_plain_layer(state.vram, state.cgram, plain, target);
}

void BackgroundRenderer::draw_bg3(const TaviPpuState& state, Framebuffer& target,
                                  TilePriorityPass pass, int32_t origin_x, bool full_width) const {
  // Bit 2 stands for layer 3. The background mode is not tested here, unlike in draw_bg1, so the
  // caller must choose when this layer applies.
  if ((state.main_screen_layers & 4) == 0) return;
  draw_plain_layer(state.vram, state.cgram,
                   plain_layer(state, TileLayer::bg3(state), state.bg3_hofs, state.bg3_vofs, 4,
                               origin_x, pass, target, full_width),
                   target);
}

// Tests neither the main-screen bit nor the mode itself. The regions are passed on as a view, so
// the caller's array must live until the call returns.
void BackgroundRenderer::draw_bg2(
    const TaviPpuState& state, int32_t layer_scroll_x, int32_t layer_scroll_y, Framebuffer& target,
    TilePriorityPass pass, int32_t origin_x, bool full_width, bool wrap_horizontally,
    bool transparent_black, uint32_t single_rows, std::span<const BackgroundUniqueRegion> regions,
    bool terrain_scatter, bool terrain_scatter_all, uint32_t sky_source_min, bool floor_memory,
    bool tunnel_extensions, std::array<uint32_t, 2> surface_rows) {
  Layer2Options options;
  options.layer_scroll_x = layer_scroll_x;
  options.layer_scroll_y = layer_scroll_y;
  options.pass = pass;
  options.origin_x = origin_x;
  options.full_width = full_width;
  options.wrap_horizontally = wrap_horizontally;
  options.transparent_black = transparent_black;
  options.single_rows = single_rows;
  options.regions = regions;
  options.terrain_scatter = terrain_scatter;
  options.terrain_scatter_all = terrain_scatter_all;
  options.sky_source_min = sky_source_min;
  options.floor_memory = floor_memory;
  options.tunnel_extensions = tunnel_extensions;
  options.surface_rows = surface_rows;
  // The cache may be refilled here, so two threads must not draw layer 2 through one renderer at
  // once.
  draw_layer2(state, options, target, margins_, {.workers = workers_});
}

void BackgroundRenderer::draw_title_foreground(const TaviPpuState& state, int32_t layer_scroll_x,
                                               int32_t layer_scroll_y, Framebuffer& target,
                                               int32_t origin_x, bool with_bg1, bool title_flag) {
  // With title_flag layer 2 runs across the whole width without wrapping; otherwise it wraps but
  // stays in the game area. Later layers cover earlier ones, so the order of the three draws
  // matters.
  draw_bg2(state, layer_scroll_x, layer_scroll_y, target, TilePriorityPass::kHighOnly, origin_x,
           /*full_width=*/title_flag, /*wrap_horizontally=*/!title_flag,
           /*transparent_black=*/false, /*single_rows=*/0, {}, false, false, 0,
           /*floor_memory=*/true, /*tunnel_extensions=*/false, {0, 0});
  if (with_bg1) {
    // A trim of 16 leaves columns 16 to 239 of the game area.
    draw_bg1(state, target, TilePriorityPass::kBoth, origin_x, false, title_flag ? 16 : 0, false,
             false, false);
  }
  draw_bg3(state, target, TilePriorityPass::kHighOnly, origin_x, false);
}

}  // namespace zorvane::render
