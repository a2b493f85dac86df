// The software replay of a recorded frame: every record drawn by the renderer that would have
// drawn it directly, in list order, so the picture equals the one drawn without recording.
#include <algorithm>
#include <stdexcept>

#include "render/layers/background_renderer.h"
#include "render/post/layer_composite.h"
#include "render/scene/scene_recording.h"
#include "render/software/raster_replay.h"
#include "render/software/software_renderer.h"

namespace zorvane::render {

namespace {

// Treats an unset scale as 1, which also keeps the divisions by scale below from dividing by zero.
uint32_t scale_or_one(uint32_t scale) {
  return scale == 0 ? 1 : scale;
}

// Records change the target's scale to their own; the caller gets its scale back on every exit.
class ScaleRestore {
 public:
  explicit ScaleRestore(Framebuffer& target) : target_(target), saved_(target.scale) {}
  // Runs during stack unwinding too, so a renderer that throws cannot leave a record's scale
  // behind. A target that arrived with scale 0 leaves with 1.
  ~ScaleRestore() { target_.scale = scale_or_one(saved_); }
  ScaleRestore(const ScaleRestore&) = delete;
  ScaleRestore& operator=(const ScaleRestore&) = delete;

 private:
  Framebuffer& target_;
  uint32_t saved_;
};

// Tells whether a record was retargeted to another output size. Each record type marks this
// differently, and one marked record is enough to refuse the whole replay.
bool reduced(const GpuDrawRecord& record) {
  return std::visit(
      [](const auto& draw) {
        using Draw = std::decay_t<decltype(draw)>;
        if constexpr (std::is_same_v<Draw, GpuRasterDraw>) {
          return draw.resized;
        } else if constexpr (std::is_same_v<Draw, GpuBackgroundDraw>) {
          return draw.settings.logical_width != 0 || draw.settings.logical_height != 0;
        } else if constexpr (std::is_same_v<Draw, GpuIndexedLayerDraw>) {
          // This type has no mark to test; retargeting is declared to refuse a layer recorded at
          // another size.
          return false;
        } else {
          // One non-zero dimension is enough to count as reduced. A new record type without these
          // two fields would fail to compile here until it gets its own branch.
          return draw.reduced_width != 0 || draw.reduced_height != 0;
        }
      },
      record);
}

// Clears what the frame's drawing writes: pixels, dither pairs, tags, coverage and the surface
// samples written since their last reset.
void clear(Framebuffer& target, SurfaceBuffer* surfaces) {
  // Has to precede the drawing: with a recorder still attached, the replayed pixels would be
  // collected as commands again.
  target.recorder = nullptr;
  std::fill(target.pixels.begin(), target.pixels.end(), 0);
  std::fill(target.dither_pairs.begin(), target.dither_pairs.end(), 0);
  if (target.tags_enabled) std::fill(target.layer_tags.begin(), target.layer_tags.end(), 0);
  if (target.coverage_enabled) target.begin_write_coverage();
  if (surfaces != nullptr) surfaces->clear_dirty();
}

// Visitor with one overload for each record type. It keeps no state between records beyond what
// they leave in the target, so each overload that depends on the scale sets it first.
class Replay {
 public:
  Replay(const GpuSceneRecording& recording, Framebuffer& target, SurfaceBuffer* surfaces)
      : recording_(recording), target_(target), surfaces_(surfaces) {}

  void operator()(const GpuModelDraw& draw) {
    target_.scale = scale_or_one(draw.settings.scale);
    SoftwareRenderer(draw.settings)
        .draw(*draw.shape, draw.pose, target_, false, draw.write_surfaces ? surfaces_ : nullptr);
  }

  void operator()(const GpuRasterDraw& draw) {
    // Sets no scale, so the target keeps the one left by the record before it. The surface buffer
    // is passed on only if the batch was recorded with surfaces.
    replay_raster_commands(*draw.commands, target_, draw.surfaces ? surfaces_ : nullptr, false);
  }

  void operator()(const GpuGridDraw& draw) {
    const uint32_t scale = scale_or_one(draw.scale);
    target_.scale = scale;
    // Has to be a named local: a temporary would end its tag scope before the grid is drawn.
    const ScopedPixelLayer layer(target_, PixelLayer::Dust);
    // The grid is projected at logical size: a 640-pixel-wide recording at scale 2 is projected
    // for a width of 320, and the target's scale enlarges the result.
    const DustRenderer::ProjectedGrid grid = DustRenderer::project_source_grid(
        draw.transform, draw.camera, recording_.width / scale, recording_.height / scale);
    if (!draw.lines) return DustRenderer::draw_grid_points(grid, target_, draw.colour);
    DustRenderer::GridLinesFrame lines;
    lines.points = grid.points;
    lines.count = grid.count;
    // Packs the two start values into one word, the first in the low half. Starts of -1 and 2 give
    // 0x0002FFFF; without the narrowing to 16 bits, the sign of -1 would fill the upper half as
    // well.
    lines.start = static_cast<uint16_t>(draw.line_start[0]) |
                  static_cast<uint32_t>(static_cast<uint16_t>(draw.line_start[1])) << 16;
    DustRenderer::draw_grid_lines_frame(lines, target_, draw.colour);
  }

  void operator()(const GpuDustDraw& draw) {
    target_.scale = scale_or_one(draw.scale);
    DustRenderer::draw_dust_frame(draw.frame, target_);
  }

  void operator()(const GpuParticleDraw& draw) {
    target_.scale = scale_or_one(draw.scale);
    ParticleRenderer::draw_frame(draw.frame, target_);
  }

  void operator()(const GpuTextDraw& draw) {
    target_.scale = scale_or_one(draw.scale);
    ScaledTextRenderer::draw_projected(draw.frame, target_);
  }

  void operator()(const GpuBackgroundDraw& draw) {
    target_.scale = scale_or_one(draw.scale);
    const GpuBackgroundSettings& s = draw.settings;
    // Uses the tag stored in the record, since the target's current tag at replay time need not be
    // the one in force when the layer was recorded.
    const ScopedPixelLayer layer(target_, static_cast<PixelLayer>(s.tag));
    // The replay draws on the caller's thread: no row workers.
    BackgroundRenderer background;
    switch (s.mode) {
      case 1:
        return background.draw_bg1(*draw.ppu, target_, s.priority, s.origin_x, s.full_width,
                                   s.margin, s.transparent_black, s.mosaic_clip, s.text_outline);
      case 2:
        return background.draw_bg2(*draw.ppu, s.scroll_x, s.scroll_y, target_, s.priority,
                                   s.origin_x, s.full_width, s.wrap_horizontally,
                                   s.transparent_black, s.single_rows, s.regions, s.terrain_scatter,
                                   s.terrain_scatter_all, s.sky_source_min, s.floor_memory,
                                   s.tunnel_extensions, s.surface_rows);
      // Reached by mode 3 alone for records that came through append_background, which rejects
      // modes outside 1 to 3.
      default:
        return background.draw_bg3(*draw.ppu, target_, s.priority, s.origin_x, s.full_width);
    }
  }

  void operator()(const GpuIndexedLayerDraw& draw) {
    const RasterCommands& commands = *draw.commands;
    const uint32_t layer_scale = scale_or_one(draw.layer_scale);
    // The layer is rebuilt in a framebuffer of its own, given as logical size plus scale: commands
    // of 640 x 448 at scale 2 give 320, 224 and 2. It is discarded after the composite.
    Framebuffer layer(commands.width / layer_scale, commands.height / layer_scale, layer_scale);
    layer.enable_layer_tags(true);
    replay_raster_commands(commands, layer, nullptr, true);
    // Set only now because the layer has its own scale; the composite is the first step here to
    // touch the frame.
    target_.scale = scale_or_one(draw.target_scale);
    composite_transparent_layer(layer, target_, draw.placement);
  }

 private:
  const GpuSceneRecording& recording_;
  Framebuffer& target_;
  SurfaceBuffer* surfaces_;
};

}  // namespace

void GpuSceneRecording::replay(Framebuffer& target, SurfaceBuffer* surfaces) const {
  if (target.width != width || target.height != height ||
      (surfaces != nullptr && (surfaces->width != width || surfaces->height != height))) {
    throw std::runtime_error("Recorded scene replay dimensions differ");
  }
  // The whole list is scanned before the clear, so a reduced record late in the list cannot leave
  // a half-drawn target.
  if (std::any_of(draws.begin(), draws.end(), reduced)) {
    throw std::runtime_error(
        "Reduced GPU scene must fall back to its original-resolution recording");
  }
  clear(target, surfaces);
  const ScaleRestore scale(target);
  Replay replay(*this, target, surfaces);
  // List order is painter's order, so later records cover earlier ones. If a renderer throws
  // midway, the target keeps what was drawn so far and its recorder stays detached.
  for (const GpuDrawRecord& draw : draws) std::visit(replay, draw);
}

}  // namespace zorvane::render
