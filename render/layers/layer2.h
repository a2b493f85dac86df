// Console background layer 2: planet surfaces and skies, mode-2 backgrounds whose columns scroll
// one by one, and tunnels, continued into framebuffers wider than the console's 256 columns.
// BackgroundRenderer::draw_bg2 is the public call; this is the drawing behind it.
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

// The arguments of one layer-2 draw (see BackgroundRenderer::draw_bg2).
struct Layer2Options {
  int32_t layer_scroll_x = 0;  // used where no per-line scroll was captured
  int32_t layer_scroll_y = 0;
  TilePriorityPass pass = TilePriorityPass::kBoth;
  int32_t origin_x = 0;  // framebuffer column of the console's column 0
  bool full_width = false;
  bool wrap_horizontally = true;
  bool transparent_black = false;
  uint32_t single_rows = 0;  // top rows that show the darkest colour beyond the map
  std::span<const BackgroundUniqueRegion> regions{};
  bool terrain_scatter = false;
  bool terrain_scatter_all = false;
  uint32_t sky_source_min = 0;
  bool floor_memory = false;
  bool tunnel_extensions = false;
  std::array<uint32_t, 2> surface_rows{};  // first, last map row of the surface band
};

// The three ways a row can be drawn. All give the same pixels where more than one applies; the
// cheaper ones are chosen whenever the call's options allow them.
enum class Layer2Path {
  kRun,       // tunnel on a full-width frame: margins as runs, the game area as tile runs
  kScanline,  // tile runs across the drawn columns
  kPerPixel,  // every rule: mosaic, column offsets, clamps, regions, scatter, floor memory
};

// The path draw_layer2 takes for this call.
Layer2Path layer2_path(const simulation::TaviPpuState& state, const Layer2Options& options,
                       const Framebuffer& target);

struct Layer2Drawing {
  RowWorkers* workers = nullptr;  // bands run here when the draw is large enough; may be null
  // Draws with the per-pixel path whatever the options allow: it handles every state, and the
  // other paths must match it.
  bool per_pixel_only = false;
};

// Draws layer 2. The tunnel margin (from `margins`) and every per-call table are prepared on the
// calling thread before the bands start; the bands only read them and write disjoint rows, or
// disjoint columns in floor-memory mode.
void draw_layer2(const simulation::TaviPpuState& state, const Layer2Options& options,
                 Framebuffer& target, TunnelMarginCache& margins, const Layer2Drawing& drawing);

}  // namespace zorvane::render
