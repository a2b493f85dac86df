/*
 * Takes a frame's prepared values through the drawing stages, each of which leaves its result in
 * the shared FrameResources: pixels in a layer, entries in the GPU recordings or the list of
 * visible objects. The dust stage either draws or records, depending on gpu_recording.
 * gather_objects has to run before draw_models, which works from the same resources, and
 * draw_overlays comes last because it closes the scene recording. The class holds its resources
 * and symbols by reference, so both must outlive it; its own state between frames is the console
 * layers.
 */
#include "app/driver/frame/scene_assembly.h"

#include <optional>
#include <utility>

#include "app/driver/frame/frame_overlays.h"
#include "app/driver/frame/frame_preparation.h"
#include "app/driver/frame/frame_resources.h"
#include "app/driver/frame/gpu_trace_switch.h"
#include "app/driver/frame/overlay_frame.h"
#include "app/driver/frame/presentation_symbols.h"
#include "app/driver/frame/scene_dust.h"
#include "app/driver/frame/tick_presentation.h"
#include "diagnostics/trace.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {
namespace {

using simulation::GameFlowState;

constexpr int32_t kNoExclusion = 0;  // the dust is drawn across the whole scene

// The grid's record: the lattice points, or with a start point the connected lines.
render::GpuGridDraw grid_draw(const FrameValues& v, uint32_t scale,
                              std::optional<uint32_t> line_start) {
  render::GpuGridDraw draw{
      .transform = v.render_transform, .camera = v.view_matrix, .scale = scale};
  if (line_start) {
    draw.lines = true;
    // The start point packs two signed 16-bit values, the first in the low half. The casts restore
    // the signs: 0xFFF00010 gives 16 and -16.
    draw.line_start = {static_cast<int16_t>(*line_start & 0xFFFF),
                       static_cast<int16_t>(*line_start >> 16)};
  }
  return draw;
}

}  // namespace

SceneAssembly::SceneAssembly(FrameResources& resources, const PresentationSymbols& symbols)
    : r_(resources), symbols_(symbols), console_(resources.backgrounds, resources.sprites) {}

void SceneAssembly::draw_console_layers(const simulation::GameSimulation& game,
                                        const FrameValues& v, uint64_t frame_number) {
  // The console layers can be reused from frame to frame, so a change of tags drops what was kept
  // before the new tags are set; otherwise an image made under the old tags could be shown again.
  if (v.tags_changed) console_.invalidate();
  console_.enable_layer_tags(v.layer_tags);
  const GameFlowState flow = game.flow_state;
  // These stay empty in a mode 2 level whose background has no case below, and the empty list is
  // then what the frame gets: the prepared regions in v are used only outside such levels.
  RegionList level_regions;
  uint32_t band = 0;
  const bool level_mode2 = v.frame_ppu.bg_mode == 2 && v.geometry.in_level;
  if (level_mode2) {
    if (background_shown(game, symbols_, "BG_2_2")) band = 168;
    // Tested after BG_2_2, so 224 replaces 168 if both tests hold. With no match the band stays 0.
    if (background_shown(game, symbols_, "BG_3_4B") || background_shown(game, symbols_, "BG_3_4D"))
      band = 224;
    // The first matching background decides the regions; the lists are not combined.
    if (background_shown(game, symbols_, "BG_5_4")) {
      level_regions.push_back(unique_region(256, 288, 288, 320, 0x585F51, 0));
      level_regions.push_back(unique_region(288, 304, 304, 320, 0x585651, 0));
    } else if (background_shown(game, symbols_, "BG_SPECIAL") ||
               background_shown(game, symbols_, "BG_6_3H")) {
      level_regions = menu_screen_regions(18, game.environment[3] != 0);
    }
  }
  // The frame borrows its data: it points into v and views the region list, so both must stay
  // alive and unchanged until the draw below returns. A null HUD layout or isolated layer means
  // that the feature is off for this frame. The key gathers the map, background, mode, flow and
  // tick the picture belongs to, next to the reuse period derived from the presentation rate.
  const ConsoleLayerFrame frame{
      .ppu = &v.frame_ppu,
      .flow = flow,
      .game_left = v.game_left,
      .full_height = v.geometry.full_height,
      .wide_sprites = v.geometry.wide_sprites,
      .in_level = v.geometry.in_level,
      .game_over = flow == GameFlowState::kGameOver,
      .ov_title_background = v.ov_title_background,
      .ov_title_other = v.ov_title_other,
      .controls_screen = v.controls_screen,
      .bg2_scroll_x = v.bg2_scroll_x,
      .bg2_scroll_y = v.bg2_scroll_y,
      .level_band_height = band,
      .regions = level_mode2 ? level_regions.span() : v.regions.span(),
      .background_settings = v.background_settings,
      .hud_layout = v.geometry.hud_sprites ? &v.hud_layout : nullptr,
      .frame_number = frame_number,
      .reuse_period = console_reuse_period(game.presentation_fps),
      .key = {.map_identity = game.scene_serial,
              .background = game.map_vm.background(),
              .bg_mode = v.frame_ppu.bg_mode,
              .flow = flow,
              .tick = v.tick},
      .gpu_background = v.gpu.gpu_background,
      .isolated_layer = v.isolated_layers ? &r_.isolated_layer_a : nullptr};
  // The recording has to be open before the console layers are drawn. The finish call after the
  // draw is unconditional, so it also runs on frames where nothing was begun here.
  if (v.gpu.gpu_background) r_.recordings.begin_console_background(r_, v, flow);
  console_.draw(frame, r_.canvas);
  r_.recordings.finish_console_background(r_);
}

void SceneAssembly::draw_dust(const simulation::GameSimulation& game, const FrameValues& v,
                              bool grid_lines_asked) {
  // Connected lines can be asked for by the caller or by the cartridge's own word. The comparison
  // with 0 comes first so that an unbound symbol is not read as address 0.
  const bool grid_lines =
      grid_lines_asked ||
      (symbols_.m_gridlines != 0 && game.map_vm.read_native_word(symbols_.m_gridlines) != 0);
  render::Framebuffer& scene = r_.scene_layer;
  const bool recorded = v.gpu.gpu_recording;
  switch (choose_dots_drawing(game.flow_state, game.map_vm.dots_mode(), grid_lines)) {
    case DotsDrawing::kNothing:
      break;
    case DotsDrawing::kDust: {
      // An unbound address reads as 0. The cast makes the word signed, so 0xFFF0 becomes -16.
      const auto word = [&](uint32_t address) {
        return address != 0 ? static_cast<int16_t>(game.map_vm.read_native_word(address))
                            : int16_t{0};
      };
      // The offset is worked out in logical pixels; the layer's scale goes into the dust record
      // separately.
      const DustOffset offset = dust_offset({.flow = game.flow_state,
                                             .vanish_x = word(symbols_.m_vanishx),
                                             .vanish_y = word(symbols_.m_vanishy),
                                             .message_left = v.message_left,
                                             .viewport_height = v.geometry.viewport_height,
                                             .scene_width = scene.logical_width(),
                                             .scene_height = scene.logical_height()});
      if (!recorded) {
        r_.dust.draw(game.dust.points(), game.dust_point_count(), v.render_transform, v.view_matrix,
                     scene, offset.x, offset.y, kNoExclusion, kNoExclusion);
        break;
      }
      render::GpuDustDraw draw{
          .frame = r_.dust.prepare_dust(game.dust.points(), game.dust_point_count(),
                                        v.render_transform, v.view_matrix),
          .scale = scene.scale};
      // prepare_dust takes no offset, so it is added to the prepared frame here, before the record
      // is moved into the list. The direct draw above gets the same two values as arguments.
      draw.frame.offset_x = offset.x;
      draw.frame.offset_y = offset.y;
      r_.recordings.append_dust(std::move(draw));
      if (kTraceGpu.on()) diagnostics::write_line("GPU dust recorded");
      break;
    }
    case DotsDrawing::kGridLines: {
      if (!recorded) {
        r_.dust.draw_grid_lines(v.render_transform, v.view_matrix, v.tick, scene);
        break;
      }
      // Only the start point of the prepared lines enters the record; the transform, view matrix
      // and scale come from the frame, as for the lattice.
      const render::DustRenderer::GridLinesFrame lines = r_.dust.prepare_grid_lines(
          v.render_transform, v.view_matrix, v.tick, scene.logical_width(), scene.logical_height());
      r_.recordings.append_grid(grid_draw(v, scene.scale, lines.start));
      if (kTraceGpu.on()) diagnostics::write_line("GPU connected grid recorded");
      break;
    }
    case DotsDrawing::kGridLattice:
      if (!recorded) {
        r_.dust.draw_grid(v.render_transform, v.view_matrix, scene);
        break;
      }
      r_.recordings.append_grid(grid_draw(v, scene.scale, std::nullopt));
      break;
  }
}

void SceneAssembly::gather_objects(const simulation::GameSimulation& game, const FrameValues& v,
                                   const TickPresentationPair& ticks) {
  const TickPresentation& previous = ticks.previous();
  const TickPresentation& current = ticks.current();
  // Two cameras travel together: the one this frame is rendered with, and the current tick's own
  // camera with its rotation. The float values of both ticks go along with the alpha that blends
  // between them.
  const VisibleObjectFrame frame{
      .alpha = v.interpolation_alpha,
      .presentation_fps = game.presentation_fps,
      .camera = v.render_transform,
      .view = v.view_matrix,
      .current_camera = current.camera,
      .current_camera_rotation = camera_rotation(r_.trig, current.camera),
      .previous_float = previous.view_float,
      .current_float = current.view_float};
  build_visible_objects(game, previous.objects, current.objects, symbols_, r_.exterior_ships, frame,
                        r_.visible_objects);
}

void SceneAssembly::draw_models(const simulation::GameSimulation& game, const FrameValues& values,
                                const TickPresentationPair& ticks,
                                const ModelPassScenery& scenery) {
  // The rotation is that of the current tick's camera, as in gather_objects, so both steps must be
  // given the same tick pair.
  draw_scene_models(game, values, symbols_, camera_rotation(r_.trig, ticks.current().camera), r_,
                    scenery);
}

void SceneAssembly::draw_overlays(const simulation::GameSimulation& game, const FrameValues& values,
                                  const TickPresentationPair& ticks, bool hud_editor_open) {
  // Without a text renderer all overlays are skipped, yet the recording is still finished below.
  // The software renderer is dereferenced inside, so it must exist whenever the text renderer
  // does.
  if (r_.text) {
    const OverlayFrame frame =
        gather_overlay_frame(game, values, symbols_,
                             {.previous_cockpit_roll = ticks.previous().cockpit_roll,
                              .current_cockpit_roll = ticks.current().cockpit_roll,
                              .hud_editor_open = hud_editor_open});
    draw_frame_overlays(frame, {*r_.software, r_.trig, *r_.text, r_.sprites},
                        {r_.hud_layer, r_.portrait_layer, r_.message_layer});
  }
  // The scene recording ends with the controls screen's player and the last raster commands.
  r_.recordings.finish_scene();
}

}  // namespace zorvane::app
