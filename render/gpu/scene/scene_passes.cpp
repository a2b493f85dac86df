// The layers of the records other than models and indexed layers: each drawn on its own by its
// component, at the frame's size, before the batch lays it over the frame drawn so far.
#include <algorithm>
#include <type_traits>

#include "render/gpu/scene/scene_batch.h"

namespace zorvane::render {

namespace {

// Grid and dust spans share this tag.
constexpr auto kSceneDustTag = static_cast<uint8_t>(PixelLayer::Dust);
constexpr auto kSceneParticleTag = static_cast<uint8_t>(PixelLayer::Model);
// Projected text carries the tag the software text renderer writes (untagged: Overlay), so that
// the GPU frame keeps the replay's tag plane.
constexpr auto kSceneTextTag = static_cast<uint8_t>(PixelLayer::Overlay);

// An overlay's projection frame: the reduced size, else the frame over the record's scale.
std::array<uint32_t, 2> scene_overlay_size(uint32_t reduced_width, uint32_t reduced_height,
                                           uint32_t scale, uint32_t width, uint32_t height) {
  if (reduced_width != 0 || reduced_height != 0) return {reduced_width, reduced_height};
  // Integer division, so the scale must be non-zero: 1920 by 1080 at scale 3 projects into 640 by
  // 360.
  return {width / scale, height / scale};
}

// The spans' independent output: {reduced width, reduced height, frame width}, or zeros.
GpuProjection::SpanOutput scene_span_output(uint32_t reduced_width, uint32_t reduced_height,
                                            uint32_t width) {
  // Uses the same test as scene_overlay_size(), so the projection size and the span output agree
  // on whether the record is reduced.
  if (reduced_width == 0 && reduced_height == 0) return {0, 0, 0};
  return {reduced_width, reduced_height, width};
}

// Clamping before the narrowing keeps an out-of-range column at the edge: 40000 becomes 32767,
// where a plain cast would wrap to -25536.
int16_t scene_column(int32_t column) {
  // The batch checks kept the columns inside -32767 to 32767.
  return static_cast<int16_t>(std::clamp<int32_t>(column, INT16_MIN, INT16_MAX));
}

}  // namespace

// The record's type picks the branch at compile time. A type added to the variant falls into the
// last branch and yields an empty output until it gets a branch of its own.
GpuRasterOutput SceneBatch::layer(const GpuDrawRecord& record) {
  return std::visit(
      [this](const auto& draw) -> GpuRasterOutput {
        using Draw = std::decay_t<decltype(draw)>;
        if constexpr (std::is_same_v<Draw, GpuGridDraw>) {
          return grid(draw);
        } else if constexpr (std::is_same_v<Draw, GpuDustDraw>) {
          return dust(draw);
        } else if constexpr (std::is_same_v<Draw, GpuParticleDraw>) {
          return particles(draw);
        } else if constexpr (std::is_same_v<Draw, GpuTextDraw>) {
          return text(draw);
        } else if constexpr (std::is_same_v<Draw, GpuBackgroundDraw>) {
          return background(draw);
        } else if constexpr (std::is_same_v<Draw, GpuRasterDraw>) {
          return raster(draw);
        } else {
          return {};  // models and indexed layers are not drawn as plain layers
        }
      },
      record);
}

// Last step shared by grid, dust and particles: rasterises their projected spans at the full frame
// size. `count` has to match the spans the projection was asked for, since the buffer itself
// carries no length here.
GpuRasterOutput SceneBatch::overlay_spans(SDL_GPUBuffer* spans, uint32_t count) {
  GpuProjection& projection = scene_.projection;
  // Callers pass the projection's result on unchecked, so a failed span pass is caught here and
  // reported with the projection's status rather than the rasteriser's.
  if (spans == nullptr) throw std::runtime_error(projection.status());
  const GpuRowSpans row_spans{.spans = spans,
                              .span_count = count,
                              .width = setup_.width,
                              .height = setup_.height,
                              .want_surfaces = false,
                              .mark_drawn = true,
                              .allow_compact = scene_.gpu_fast};
  return required(scene_.span_raster.enqueue_row_spans(setup_.device, setup_.commands, row_spans),
                  scene_.span_raster.status());
}

// Runs in three steps on one command buffer: project the lattice points, turn them into spans,
// rasterise the spans.
GpuRasterOutput SceneBatch::grid(const GpuGridDraw& draw) {
  GpuProjection& projection = scene_.projection;
  const auto [width, height] = scene_overlay_size(draw.reduced_width, draw.reduced_height,
                                                  draw.scale, setup_.width, setup_.height);
  const DustRenderer::GridLattice lattice =
      DustRenderer::source_grid_lattice(draw.transform, draw.camera);
  // The result is only tested for null. The span call below takes no points, so it depends on the
  // projection component still holding the ones from this call; no other projection may come
  // between the two.
  if (projection.enqueue_grid(setup_.device, setup_.commands, lattice, width, height, draw.eye_x,
                              draw.convergence) == nullptr) {
    throw std::runtime_error(projection.status());
  }
  SDL_GPUBuffer* spans = projection.enqueue_grid_spans(
      setup_.commands, setup_.height, draw.scale, draw.colour, kSceneDustTag,
      draw.lines ? draw.line_start.data() : nullptr,
      scene_span_output(draw.reduced_width, draw.reduced_height, setup_.width), setup_.jitter);
  // With lines each grid point accounts for three spans, without them for one; this must follow
  // the same `draw.lines` choice as the line starts passed above.
  const auto count = static_cast<uint32_t>(DustRenderer::kGridPoints) * (draw.lines ? 3 : 1);
  return overlay_spans(spans, count);
}

GpuRasterOutput SceneBatch::dust(const GpuDustDraw& draw) {
  // An empty frame returns an empty output before any GPU work is recorded.
  if (draw.frame.points.empty()) return {};
  GpuProjection& projection = scene_.projection;
  const auto [width, height] = scene_overlay_size(draw.reduced_width, draw.reduced_height,
                                                  draw.scale, setup_.width, setup_.height);
  if (projection.enqueue_dust_frame(setup_.device, setup_.commands, draw.frame, width, height,
                                    draw.eye_x, draw.convergence) == nullptr) {
    throw std::runtime_error(projection.status());
  }
  // The excluded column range is given in 16-bit values, hence the narrowing.
  SDL_GPUBuffer* spans = projection.enqueue_dust_spans(
      setup_.commands, setup_.height, draw.scale, kSceneDustTag,
      {scene_column(draw.frame.exclude_left), scene_column(draw.frame.exclude_right)},
      scene_span_output(draw.reduced_width, draw.reduced_height, setup_.width), setup_.jitter);
  // One span for each dust point, whether or not it lies in the excluded columns.
  return overlay_spans(spans, static_cast<uint32_t>(draw.frame.points.size()));
}

GpuRasterOutput SceneBatch::particles(const GpuParticleDraw& draw) {
  // Counts the particles that are alive and belong to the frame's owner. Of five slots with two
  // dead and one live under another owner, two remain, and that number becomes the span count.
  const auto live =
      static_cast<uint32_t>(std::count_if(draw.frame.particles.begin(), draw.frame.particles.end(),
                                          [&](const simulation::ParticleState& p) {
                                            return p.life != 0 && p.owner == draw.frame.owner;
                                          }));
  // With nothing alive the projection is skipped and the layer stays empty, as for dust without
  // points.
  if (live == 0) return {};
  GpuProjection& projection = scene_.projection;
  const auto [width, height] = scene_overlay_size(draw.reduced_width, draw.reduced_height,
                                                  draw.scale, setup_.width, setup_.height);
  // As with the grid, the projected particles stay in the projection component for the span call
  // that follows.
  if (projection.enqueue_particle_frame(setup_.device, setup_.commands, draw.frame, width, height,
                                        draw.eye_x, draw.convergence) == nullptr) {
    throw std::runtime_error(projection.status());
  }
  // The clip range comes from the frame's pose, unlike dust, which carries its excluded columns in
  // the frame itself.
  const std::array<int32_t, 2>& clip = draw.frame.pose.clip_columns;
  SDL_GPUBuffer* spans = projection.enqueue_particle_spans(
      setup_.commands, setup_.height, draw.scale, kSceneParticleTag,
      {scene_column(clip[0]), scene_column(clip[1])},
      scene_span_output(draw.reduced_width, draw.reduced_height, setup_.width), setup_.jitter);
  return overlay_spans(spans, live);
}

GpuRasterOutput SceneBatch::text(const GpuTextDraw& draw) {
  GpuProjection& projection = scene_.projection;
  // Text goes straight to pixels without a span pass. It therefore gets the full frame size, the
  // scale and the raw reduced size, and does not go through scene_overlay_size().
  SDL_GPUBuffer* pixels = projection.enqueue_text(
      setup_.device, setup_.commands, draw.frame, setup_.width, setup_.height, draw.scale,
      kSceneTextTag, draw.eye_x, draw.convergence, {draw.reduced_width, draw.reduced_height},
      setup_.jitter);
  if (pixels == nullptr) throw std::runtime_error(projection.status());
  // Only the device, pixels and size are filled in; the other planes keep their defaults, so a
  // text layer brings no planes beyond its pixels.
  return {
      .device = setup_.device, .pixels = pixels, .width = setup_.width, .height = setup_.height};
}

GpuRasterOutput SceneBatch::background(const GpuBackgroundDraw& draw) {
  // Works on a copy, because the batch jitter is added to the record's own: 0.25 in the record and
  // 0.5 in the batch give 0.75. The record stays unchanged and can be drawn again without the
  // offset adding up.
  GpuBackgroundSettings settings = draw.settings;
  settings.raster_jitter[0] += setup_.jitter[0];
  settings.raster_jitter[1] += setup_.jitter[1];
  // The record only points at its source, which must be set and still alive at this call.
  return required(scene_.background.enqueue(setup_.device, setup_.commands, *draw.ppu, setup_.width,
                                            setup_.height, draw.scale, settings),
                  scene_.background.status());
}

GpuRasterOutput SceneBatch::raster(const GpuRasterDraw& draw) {
  // A size of zero by zero is passed unless the record asks for resizing; only then does the frame
  // size reach the rasteriser.
  const std::array<uint32_t, 2> size = draw.resized
                                           ? std::array<uint32_t, 2>{setup_.width, setup_.height}
                                           : std::array<uint32_t, 2>{0, 0};
  return required(scene_.commands_raster.enqueue_commands(
                      setup_.device, setup_.commands, *draw.commands, draw.surfaces, draw.gpu_bins,
                      size, setup_.jitter, draw.prepared_bins),
                  scene_.commands_raster.status());
}

}  // namespace zorvane::render
