/*
 * Turns each layer call into a settings record and offers it to the recording bound to the target;
 * when none takes it, the software renderer draws the layer at once. The record is drawn later
 * from the recording's own snapshot, so the state argument matters only on the software path. Both
 * paths have to be given the same options, or a replayed or GPU-drawn frame would differ from a
 * directly drawn one.
 */
#include "render/scene/recording_background_renderer.h"

#include <optional>
#include <utility>

namespace zorvane::render {

// Targets are matched by address, not by size or content. The search runs from the back and stops
// at the first match, even if that binding's recording is null.
GpuSceneRecording* RecordingBackgroundRenderer::recording_for(const Framebuffer& target) const {
  for (auto binding = bindings.rbegin(); binding != bindings.rend(); ++binding) {
    if (binding->target == &target) return binding->recording;
  }
  return nullptr;
}

bool RecordingBackgroundRenderer::record(const Framebuffer& target,
                                         GpuBackgroundSettings settings) {
  GpuSceneRecording* recording = recording_for(target);
  if (recording == nullptr) return false;
  // Whatever tag the caller put in the settings is replaced; only layer 2 can then be switched to
  // Background.
  settings.tag = recording->tag;
  if (settings.mode == 2) {
    settings.surface_rows = surface_rows;
    if (tag_background) settings.tag = static_cast<uint8_t>(PixelLayer::Background);
    // The defaults are a span this object does not own, so the record gets its own copy to last
    // until it is drawn.
    if (settings.regions.empty()) settings.regions.assign(regions.begin(), regions.end());
  }
  // The recording's raster batch is the recorder of the framebuffer it records; without one the
  // append's flush reports the frame as unprepared.
  RasterCommands none;
  RasterCommands& batch = recording->raster != nullptr ? *recording->raster : none;
  // A rejected append throws out of the layer call instead of returning false, so it does not lead
  // to the software path.
  recording->append_background(
      batch, GpuBackgroundDraw{recording->ppu, std::move(settings), target.scale});
  return true;
}

void RecordingBackgroundRenderer::draw_bg1(const simulation::TaviPpuState& state,
                                           Framebuffer& target, TilePriorityPass pass,
                                           int32_t origin_x, bool full_width, uint32_t margin,
                                           bool /*unused*/) {
  GpuBackgroundSettings settings{.mode = 1,
                                 .priority = pass,
                                 .origin_x = origin_x,
                                 .full_width = full_width,
                                 .margin = margin,
                                 .text_outline = text_outline};
  if (record(target, std::move(settings))) return;
  software.draw_bg1(state, target, pass, origin_x, full_width, margin, false, false, text_outline);
}

void RecordingBackgroundRenderer::draw_bg2(const simulation::TaviPpuState& state,
                                           int32_t layer_scroll_x, int32_t layer_scroll_y,
                                           Framebuffer& target, TilePriorityPass pass,
                                           int32_t origin_x, bool full_width,
                                           bool wrap_horizontally, uint32_t single_rows,
                                           std::span<const BackgroundUniqueRegion> given) {
  // The surface rows, the tag and the default regions are left out here because record fills them
  // in for mode 2.
  GpuBackgroundSettings settings{
      .mode = 2,
      .priority = pass,
      .origin_x = origin_x,
      .full_width = full_width,
      .scroll_x = layer_scroll_x,
      .scroll_y = layer_scroll_y,
      .wrap_horizontally = wrap_horizontally,
      .terrain_scatter = terrain_scatter,
      .terrain_scatter_all = terrain_scatter_all,
      .single_rows = single_rows,
      .sky_source_min = sky_source_min,
      .floor_memory = floor_memory,
      .tunnel_extensions = true,
      .regions = std::vector<BackgroundUniqueRegion>(given.begin(), given.end())};
  if (record(target, std::move(settings))) return;
  std::optional<ScopedPixelLayer> layer;
  // The optional lives to the end of the function, so the tag scope spans the software draw;
  // without the option the target keeps its current tag.
  if (tag_background) layer.emplace(target, PixelLayer::Background);
  software.draw_bg2(state, layer_scroll_x, layer_scroll_y, target, pass, origin_x, full_width,
                    wrap_horizontally, false, single_rows, given.empty() ? regions : given,
                    terrain_scatter, terrain_scatter_all, sky_source_min, floor_memory, true,
                    surface_rows);
}

void RecordingBackgroundRenderer::draw_bg3(const simulation::TaviPpuState& state,
                                           Framebuffer& target, TilePriorityPass pass,
                                           int32_t origin_x, bool full_width) {
  if (record(target,
             {.mode = 3, .priority = pass, .origin_x = origin_x, .full_width = full_width})) {
    return;
  }
  software.draw_bg3(state, target, pass, origin_x, full_width);
}

}  // namespace zorvane::render
