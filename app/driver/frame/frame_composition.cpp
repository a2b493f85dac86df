/*
 * Turns one prepared frame into a finished canvas, a palette and the window's effect request. The
 * first decision, whether the scene stays on the GPU, is kept in scene_resident_ and steers what
 * follows: late layers and margin stars are recorded instead of drawn, and a deferred background
 * is handed on instead of restored. The order of the steps matters, because the layers fill the
 * coverage that a restore respects, and the wipe hold feeds the brightness that the palette is
 * built with. The request is filled with pointers into the composer and its resources, so both
 * must stay alive and unchanged until the window has used it.
 */
#include "app/driver/frame/frame_composition.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "app/driver/frame/deferred_background.h"
#include "app/driver/frame/frame_preparation.h"
#include "app/driver/frame/frame_resources.h"
#include "app/driver/frame/hud_editor_overlay.h"
#include "app/driver/frame/late_layers.h"
#include "app/driver/frame/late_recording.h"
#include "app/driver/frame/planet_spotlight.h"
#include "app/driver/frame/presentation_symbols.h"
#include "app/driver/frame/scene_dust.h"
#include "app/driver/frame/scene_effect_items.h"
#include "app/driver/frame/tick_presentation.h"
#include "diagnostics/trace.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {
namespace {

using render::TilePriorityPass;
using simulation::GameFlowState;

// The result points at the PPU state and the HUD layout inside `v`, so it must not outlive the
// frame's values.
LateLayerFrame late_frame(const simulation::GameSimulation& game, const FrameValues& v,
                          const PresentationSymbols& symbols) {
  return {.ppu = &v.frame_ppu,
          .flow = game.flow_state,
          .game_left = v.game_left,
          .full_height = v.geometry.full_height,
          .wide_sprites = v.geometry.wide_sprites,
          .in_level = v.geometry.in_level,
          .hud_sprites = v.geometry.hud_sprites,
          .isolated_layers = v.isolated_layers,
          .bg2_scroll_x = v.bg2_scroll_x,
          .bg2_scroll_y = v.bg2_scroll_y,
          .hud_layout = &v.hud_layout,
          .hide_configurable_hud = symbols.hide_configurable_hud};
}

}  // namespace

LayerPlacement scene_placement(const CompositionFrame& frame) {
  if (frame.end_sequence_scene) {
    // The layer moves against the scroll: with bg1_hofs 8, bg1_vofs -4 and viewport_y 0 the scene
    // lands at x -8, y 4.
    return {-int32_t{frame.bg1_hofs}, frame.viewport_y - int32_t{frame.bg1_vofs}};
  }
  return {0, frame.viewport_y};
}

// Only the portrait follows the HUD layout's comms offset; the message layer beside it stays at
// message_left, 16. With message_left 16 and an offset of (5, -3) the portrait lands at (21, 13).
LayerPlacement portrait_placement(const CompositionFrame& frame) {
  const render::HudOffset comms = frame.hud_layout[render::HudElement::kComms];
  return {frame.message_left + comms.x, comms.y + 16};
}

bool controls_preview(GameFlowState flow, int8_t dots_flag) {
  // The flag is signed, so a byte of 0x80 or more reads as negative: 0x7F (127) passes and 0x80
  // (-128) does not.
  return flow == GameFlowState::kControlsTestFlight ||
         (flow == GameFlowState::kControlsMenu && dots_flag >= 0);
}

bool wipe_hold_map(const simulation::GameSimulation& game) {
  // An address of 0 means there is nothing to read, and the route then counts as 0.
  const uint8_t route =
      game.whichroute_address != 0 ? game.map_vm.read_native_byte(game.whichroute_address) : 0;
  return on_wipe_hold_map(game.flow_state == GameFlowState::kLevel, game.route_active, route,
                          game.route_stage);
}

// The composer keeps references to both arguments and gives the host ink layers a pointer to the
// workers, so the resources and the symbols must outlive it.
FrameComposer::FrameComposer(FrameResources& resources, const PresentationSymbols& symbols)
    : r_(resources), symbols_(symbols), host_ink_(&resources.workers) {}

void FrameComposer::compose(const simulation::GameSimulation& game, const FrameValues& v,
                            const TickPresentationPair& ticks, const CompositionRequest& request,
                            const render::EnvironmentEffects& environment,
                            PresentationEffects& effects) {
  // Set before the layers and the front end, which both read it. The margin stars and native
  // members are set on some paths only, so they are emptied here, or a frame that skips those
  // paths would show the last frame's stars and keep pointers to its recordings.
  controls_preview_ = controls_preview(game.flow_state, game.map_vm.dots_mode());
  margin_stars_.reset();
  native_ = {};
  compose_layers(game, v, request);
  finish_frontend(game, v);
  host_ink_.finish_camera_world(r_.canvas);

  // The wipe of the frame, between the last two ticks' wipes.
  const double alpha = std::clamp(v.interpolation_alpha, 0.0, 1.0);
  // The clamp keeps the blend between the two ticks: an alpha of 1.2 counts as 1.0 and does not
  // run past the current tick's wipe.
  wipe_ = simulation::interpolate_window_wipe(ticks.previous().wipe, ticks.current().wipe, alpha);
  if (request.trace.test_run && request.trace.scramble_wipe && kTraceGpu.on()) {
    diagnostics::write_line(wipe_frame_line(request.trace.frame_number, alpha, wipe_));
  }
  // This has to run before build_palette, which takes both the hold's count and closing_wipe_ for
  // the brightness. It is called once per composed frame, so a second call would advance the hold
  // twice.
  closing_wipe_ = wipe_hold_.update(wipe_hold_map(game), wipe_);

  const bool show_fps = game.show_fps;
  // Without a text renderer neither canvas is redrawn, which is why the request below also tests
  // r_.text before it points at them.
  if (r_.text) {
    draw_fps_canvas(*r_.text, fps_canvas_,
                    show_fps ? std::optional<uint32_t>(frame_rate_.fps()) : std::nullopt);
    draw_dialog_canvas(*r_.text, dialog_canvas_, request.notice);
  }
  // Built before the HUD editor's overlay, which is given the finished palette.
  build_palette(game, v);
  if (request.hud_editor != nullptr && request.hud_editor->active && r_.text) {
    draw_hud_editor_overlay(r_.canvas, *r_.text, palette_,
                            {.canvas_width = static_cast<int32_t>(v.canvas_width),
                             .display_mode = game.display_mode,
                             .ov = game.experience == simulation::Experience::kOv,
                             .layout = v.hud_layout,
                             .editor = *request.hud_editor});
  }

  // The blended wipe decides wipe_active here, not the wipe of either tick, so compose must have
  // set wipe_ first.
  const auto [stretch_h, stretch_v] =
      frame_stretch({.canvas_width = v.canvas_width,
                     .full_height = v.geometry.full_height,
                     .tall_viewport = v.geometry.viewport_height == 224,
                     .end_sequence_scene = v.end_sequence_scene,
                     .stage_results = game.flow_state == GameFlowState::kStageResults,
                     .wipe_active = wipe_.active});
  // The menu goes over the frame only where it is drawn: the pre-game menu and the options
  // overlay, unless it is hidden (the HUD layout editor is drawn into the frame instead).
  const bool menu_shown = v.menu_drawn && (game.flow_state == GameFlowState::kPregameMenu ||
                                           game.runtime_options_running);
  // A null pointer is how the request says that a part is absent this frame: the menu when it is
  // not shown, the FPS canvas when it is off, the dialog canvas when no notice is open, the
  // surfaces when they are off.
  fill_effect_request(
      {.brightness = brightness_,
       .palette = palette_,
       .menu_canvas = menu_shown ? &r_.menu_canvas : nullptr,
       .menu_band_first = request.menu_band_first,
       .menu_band_last = request.menu_band_last,
       .options_overlay = game.runtime_options_running,
       .fps_canvas = show_fps && r_.text ? &fps_canvas_ : nullptr,
       .canvas_width = v.canvas_width,
       .dialog_canvas = request.notice.open() && r_.text ? &dialog_canvas_ : nullptr,
       .dim = game.game_over_background_subtract(),
       .fixed_colour = fixed_colour_of(game.colour_window),
       .scene_layer = &r_.scene_layer,
       .viewport_y = v.geometry.viewport_y,
       .wipe = &wipe_,
       .stretch_horizontal = stretch_h,
       .stretch_vertical = stretch_v,
       .controls_preview = controls_preview_,
       .game_left = v.game_left,
       .surfaces = v.surfaces_on ? &r_.surfaces : nullptr,
       .render_scale = v.render_scale,
       .world_frame = host_ink_.camera_world() ? &*host_ink_.camera_world() : nullptr,
       .chromatic_aberration = game.chromatic_aberration,
       .hdr = game.hdr_effect,
       .touch_overlay = request.touch_overlay},
      environment, effects);
  world_effects_.fill(game, v, r_.visible_objects, symbols_, controls_preview_, request.trace,
                      effects);
  // This takes effects.scene_fx, so it has to follow the calls that fill the effects. Without a
  // GPU road there are no motion points to match.
  if (request.gpu_road != nullptr) {
    match_scene_motion_points(*request.gpu_road, effects.scene_fx, r_.canvas.width,
                              r_.canvas.height, game.paused, kTraceGpu.on());
  }
  if (v.isolated_layers) {
    // The isolated layers' brightness is the overlay layers' default.
    effects.overlay_layers[0].frame = &r_.isolated_layer_a;
    effects.overlay_layers[1].frame = &r_.isolated_layer_b;
    // A slot without a recording is set to null on purpose, so that a reused `effects` does not
    // keep a recording from an earlier frame.
    for (size_t k = 0; k < effects.isolated_recordings.size(); ++k) {
      const DeferredBackground* holder = r_.recordings.isolated(k);
      effects.isolated_recordings[k] = holder != nullptr ? &holder->recording : nullptr;
    }
  }
  // A resident scene keeps its background unrestored, and the window gets it together with the
  // mask of pixels to spare. Otherwise it is restored here, after the layers and front end have
  // marked their pixels in the coverage. The argument is false because no resident scene needs its
  // ink spared.
  if (scene_resident_) {
    fill_native_members(effects);
  } else {
    restore_deferred_background(false);
  }

  // The planet map's zoom: the chosen planet stays lit, by its own picture.
  simulation::PlanetPresentationState planet = game.planet_presentation_state();
  // The mask is made only while the planet is zoomed or being captured, and mask_valid is raised
  // with it. Both go into a local copy of the state, which planet_spotlight then reads.
  if (planet.zoomed || planet.capture_planet) {
    planet.planet_mask = planet_marker_mask(v.frame_ppu, planet.planet_box, r_.backgrounds);
    planet.mask_valid = true;
  }
  effects.spotlight = planet_spotlight(planet, v.game_left);
}

// Lays the layers from back to front, so moving a call changes what covers what. Late recording
// can begin at three points (in the controls preview, after the scene, after the messages), chosen
// by the same late_inputs, and is closed once at the end.
void FrameComposer::compose_layers(const simulation::GameSimulation& game, const FrameValues& v,
                                   const CompositionRequest& request) {
  GpuSceneRoad* const road = request.gpu_road;
  render::Framebuffer& canvas = r_.canvas;
  const LateLayerFrame late = late_frame(game, v, symbols_);
  const simulation::TaviPpuState& ppu = v.frame_ppu;
  const GameFlowState flow = game.flow_state;
  const bool mode1 = ppu.bg_mode == 1;
  // Without a road this is false, so the pointer is never followed and the world capture is asked
  // for as if native output were off.
  const bool native = road != nullptr && road->native_gpu_enabled();

  // Decided before anything is laid down, because the host ink's settings and every late-layer
  // choice below depend on the answer.
  scene_resident_ = raster_.decide(r_.recordings, r_.scene_layer,
                                   v.surfaces_on ? &r_.surfaces : nullptr, road, request.rasteriser,
                                   {.gpu_raster = v.gpu.gpu_raster,
                                    .capture_indexed = v.gpu.capture_indexed,
                                    .disable_effects = v.gpu.disable_effects,
                                    .sizes = {.width = r_.scene_layer.width,
                                              .height = r_.scene_layer.height,
                                              .stereo_output = game.stereo_output,
                                              .canvas_width = canvas.width,
                                              .canvas_height = canvas.height,
                                              .canvas_scale = canvas.scale,
                                              .layer_scale = r_.scene_layer.scale}});

  const bool gpu_renderer = game.renderer_mode == simulation::RendererMode::kGpu;
  // Must come before the first compose_host_ink_layer, since it sets how this frame's layers are
  // laid. The reflection condition holds for the software renderer only, and TAA counts as wanted
  // when forced by the test switch, or when aa_type is 4 and anti-aliasing is not off.
  host_ink_.begin_frame(
      {.game_left = v.game_left,
       .end_sequence_scene = v.end_sequence_scene,
       .bg1_hofs = static_cast<int16_t>(ppu.bg1_hofs),
       .bg1_vofs = static_cast<int16_t>(ppu.bg1_vofs),
       .mosaic = ppu.mosaic},
      game.renderer_mode == simulation::RendererMode::kSoftware && game.reflective_surfaces != 0,
      v.camera_response_on,
      {.scene_resident = scene_resident_,
       .drop_empty = v.gpu.drop_empty_host_ink,
       .world_capture = world_capture_wanted(
           {.native_gpu_enabled = native,
            .fsr1 = v.fsr1_mode != 0,
            .taa = v.gpu.test_taa ||
                   (game.aa_type == 4 && game.anti_aliasing != simulation::AntiAliasingMode::kOff),
            .camera_response = v.camera_response_on,
            .motion_blur_capture = v.gpu.motion_blur_capture,
            .gpu_renderer = gpu_renderer,
            .motion_blur = game.motion_blur != 0,
            .motion_blur_live = v.gpu.motion_blur_live}),
       .recordings = &r_.recordings});

  // Layer 1 is drawn as ink only with both conditions met: HUD sprites in this frame's geometry
  // and the ov_edition symbol flag.
  const bool ov_hud_sprites = v.geometry.hud_sprites && symbols_.ov_edition;
  const LateRecordingInputs late_inputs{
      .scene_resident = scene_resident_,
      .gpu_recording = v.gpu.gpu_recording,
      .late_cartridge = v.gpu.late_cartridge,
      .flow = flow,
      .gpu_background = v.gpu.gpu_background,
      .hud_sprites = v.geometry.hud_sprites,
      .ov_hud_sprites = ov_hud_sprites,
      .end_sequence_scene = v.end_sequence_scene,
      .isolated_layers = v.isolated_layers,
      .bg_mode = ppu.bg_mode,
      .bg3_priority = ppu.bg3_priority,
      .main_screen_sprites = (ppu.main_screen_layers & simulation::kMainScreenSprites) != 0,
      .briefing = game.briefing_state().active};

  // The scene: in the controls screen's preview window, or placed by layer 1 in the end sequence.
  if (controls_preview_) {
    // The preview ignores layer 1's scroll and uses viewport_y alone. The text goes over the
    // scene, and layer 2's high-priority tiles go over both.
    host_ink_.compose_host_ink_layer(r_.scene_layer, canvas, 0, v.geometry.viewport_y, true, true);
    host_ink_.compose_host_ink_layer(r_.text_layer, canvas, 0, 16, true, false);
    if (mode1) {
      // Begun before draw_bg2, so that the tiles drawn next can belong to the late layers.
      if (v.gpu.gpu_background && late_recording_allowed(late_inputs)) {
        r_.recordings.begin_late_layers(r_, ppu);
      }
      r_.backgrounds.draw_bg2(ppu, v.bg2_scroll_x, v.bg2_scroll_y, canvas,
                              TilePriorityPass::kHighOnly, v.game_left, false, true, 0, {});
    }
  } else {
    // The casts make the scroll signed: a word of 0xFFF8 becomes -8, and in the end sequence the
    // scene then moves 8 pixels to the right.
    const LayerPlacement at = scene_placement({.viewport_y = v.geometry.viewport_y,
                                               .end_sequence_scene = v.end_sequence_scene,
                                               .bg1_hofs = static_cast<int16_t>(ppu.bg1_hofs),
                                               .bg1_vofs = static_cast<int16_t>(ppu.bg1_vofs),
                                               .hud_layout = v.hud_layout});
    host_ink_.compose_host_ink_layer(r_.scene_layer, canvas, at.x, at.y, false, true);
    // The continue screen and the end sequence get their objects here, and then layer 2's
    // high-priority tiles, which therefore cover the objects.
    if (mode1 && (flow == GameFlowState::kContinueScreen || v.end_sequence_scene)) {
      r_.sprites.draw_objects(ppu, canvas, 2, v.game_left, v.geometry.full_height,
                              v.geometry.wide_sprites, nullptr, false, nullptr,
                              render::SpriteSelection::All);
      r_.backgrounds.draw_bg2(ppu, v.bg2_scroll_x, v.bg2_scroll_y, canvas,
                              TilePriorityPass::kHighOnly, v.game_left, v.geometry.full_height,
                              true, 0, {});
    }
  }

  if (late_layers_after_scene(late_inputs)) r_.recordings.begin_late_layers(r_, ppu);
  // Layer 1 as the enhanced HUD's ink, see-through where its colours are black; over a resident
  // scene it is recorded as a late layer of its own instead.
  const bool see_through = !v.geometry.in_level || !game.dialogue_state().visible || game.paused;
  // see_through is false in one case only: in a level, with a dialogue visible and the game not
  // paused. The late recording then leaves layer 1 out, while the drawn path still runs and passes
  // the flag on.
  if (record_layer1_late(late_inputs)) {
    if (see_through) record_layer1(r_.backgrounds, canvas, v.game_left);
  } else if (ov_hud_sprites) {
    draw_layer1_ink(late, r_.backgrounds, see_through, r_.ink_layer);
    host_ink_.compose_host_ink_layer(r_.ink_layer, canvas, v.game_left, 0, false, false);
  }

  // The HUD layer goes down first and the HUD sprites over it; the portrait and the message
  // follow, so they win where they overlap the HUD.
  host_ink_.compose_host_ink_layer(r_.hud_layer, canvas, 0, 16, false, false);
  if (v.geometry.hud_sprites) draw_hud_sprites(late, r_.sprites, game.meter_state(), canvas);

  const LayerPlacement portrait =
      portrait_placement({.message_left = v.message_left, .hud_layout = v.hud_layout});
  host_ink_.compose_host_ink_layer(r_.portrait_layer, canvas, portrait.x, portrait.y, false, false);
  host_ink_.compose_host_ink_layer(r_.message_layer, canvas, v.message_left, 16, false, false);

  // For the cases where late layers start only above the messages; the title layers, the briefing
  // texts and the top layers are still to come.
  if (late_layers_after_messages(late_inputs)) r_.recordings.begin_late_layers(r_, ppu);
  if (flow == GameFlowState::kTitle && mode1) {
    // When the first binding's target is this very canvas, the title layers are added to its
    // recording; otherwise they are drawn straight into the canvas.
    if (r_.backgrounds.bindings[0].target == &canvas) {
      record_title_layers(r_.backgrounds, ppu, v.bg2_scroll_x, v.bg2_scroll_y, canvas, v.game_left,
                          v.ov_title_background);
    } else {
      draw_title_layers(late, r_.backgrounds, v.ov_title_background, canvas);
    }
  }
  if (r_.text) {
    // With isolated layers the briefing texts go to layer b, which is handed to the window apart
    // from the canvas.
    draw_briefing_texts(*r_.text, game.briefing_state(), v.game_left,
                        v.isolated_layers ? r_.isolated_layer_b : canvas);
  }
  draw_top_layers(late, r_.backgrounds, r_.sprites, canvas);
  // Closes the recordings after the top layers, the last ones that can add to them.
  r_.recordings.finish_layer_recordings(r_);
}

void FrameComposer::finish_frontend(const simulation::GameSimulation& game, const FrameValues& v) {
  render::Framebuffer& canvas = r_.canvas;
  const GameFlowState flow = game.flow_state;
  // A negative game_left counts as no margin. Without the max, -8 would turn into 4294967288 in
  // the unsigned value.
  const auto margin = static_cast<uint32_t>(std::max(v.game_left, 0));
  // With a deferred background the margins are filled from it once it is restored.
  if ((flow == GameFlowState::kContinueScreen || controls_preview_) && margin > 0 &&
      r_.recordings.background() == nullptr) {
    fill_frontend_margins(canvas, margin, controls_preview_);
  }
  // The game-over stars go over the margins too; the game area has them in the scene layer.
  if (flow == GameFlowState::kGameOver && margin > 0 && game.map_vm.dots_mode() < 0) {
    const DustOffset offset = dust_offset({.flow = flow,
                                           .message_left = v.message_left,
                                           .viewport_height = canvas.logical_height(),
                                           .scene_width = canvas.logical_width(),
                                           .scene_height = canvas.logical_height()});
    // Over a resident scene the stars are only prepared, since the scene is not in the canvas yet;
    // fill_native_members hands them to the window.
    if (scene_resident_ && v.gpu.late_dust) {
      margin_stars_ = r_.dust.prepare_dust(game.dust.points(), game.dust_point_count(),
                                           v.render_transform, v.view_matrix);
      margin_stars_->offset_x = offset.x;
      margin_stars_->offset_y = offset.y;
      // The 256 columns of the game area are left out: with game_left 72, stars are kept out of
      // columns 72 to 328 and appear at the sides only.
      margin_stars_->exclude_left = v.game_left;
      margin_stars_->exclude_right = v.game_left + 256;
    } else {
      // The stars go over the background: a pending one is restored first.
      restore_deferred_background(true);
      r_.dust.draw(game.dust.points(), game.dust_point_count(), v.render_transform, v.view_matrix,
                   canvas, offset.x, offset.y, v.game_left, v.game_left + 256);
    }
  }
  // The pre-game menu replaces the picture; the options overlay goes over the game.
  if (flow == GameFlowState::kPregameMenu && !game.runtime_options_running && v.menu_drawn) {
    // This comes after the margins and stars, so it wipes them too. With the options overlay
    // running it is skipped and the game's picture stays.
    clear_canvas(canvas);
  }
  // As with the route byte, an address of 0 skips the read and gives 0.
  const uint8_t pshipflags =
      symbols_.pshipflags != 0 ? game.map_vm.read_native_byte(symbols_.pshipflags) : uint8_t{0};
  if (top_band_blanked(flow, game.meter_state().meters_visible, pshipflags)) {
    blank_top_band(canvas, v.frame_ppu.cgram);
  }
}

// Runs at most once a frame: taking the background moves its ownership here, so a later call finds
// none and returns. On the game-over screen the stars may already have triggered it with
// `host_ink` true, and the call at the end of compose then does nothing.
void FrameComposer::restore_deferred_background(bool host_ink) {
  const std::unique_ptr<DeferredBackground> background = r_.recordings.take_background();
  if (!background) return;
  render::Framebuffer& canvas = r_.canvas;
  // A copy, so that adding the spared ink does not mark those pixels as covered in the canvas
  // itself.
  std::vector<uint8_t> mask = canvas.coverage;
  const std::vector<uint8_t>& spared = host_ink_.host_ink_mask();
  // A mask of another size, such as an empty one, is ignored, which keeps the loop within both
  // arrays. A pixel set in either mask is left alone by the restore.
  if (host_ink && spared.size() == mask.size()) {
    for (size_t i = 0; i < mask.size(); ++i) mask[i] |= spared[i];
  }
  restore_background(*background, canvas, mask);
  // With edge_fill the margins stay as restore_background left them, and a margin of 0 has nothing
  // to fill.
  if (background->margin != 0 && !background->edge_fill) {
    fill_frontend_margins(canvas, background->margin, background->one_colour);
  }
  host_ink_.restore_camera_world(*background);
  // Cleared last, because `spared` refers to this same mask and the loop above reads it.
  host_ink_.clear_host_ink_mask();
}

// The background is only borrowed here, not taken: the recordings still own it, so the pointers
// hold until they drop or replace it. background_restore is likewise a view of the live host ink
// mask, which must not be cleared while the request is in use.
void FrameComposer::fill_native_members(PresentationEffects& effects) {
  native_.margin_stars = margin_stars_;
  const DeferredBackground* late = r_.recordings.late_layers();
  native_.late_layers = late != nullptr ? &late->recording : nullptr;
  native_.deferred_background = r_.recordings.background();
  native_.background_restore = host_ink_.host_ink_mask();
  native_.native_world_frame = host_ink_.world_capture() ? &*host_ink_.world_capture() : nullptr;

  // The request carries them to the window's native road.
  effects.late_layers = native_.late_layers;
  effects.background_restore = native_.background_restore;
  effects.native_world_frame = native_.native_world_frame;
  // Points at the copy inside native_, which keeps its address until the next compose resets it.
  effects.margin_stars = native_.margin_stars ? &*native_.margin_stars : nullptr;
  native_background_.reset();
  if (const DeferredBackground* held = native_.deferred_background) {
    // Both callbacks hold a bare pointer to the background, so they may be called only while the
    // recordings still own it. They let the window restore into a target and with a mask of its
    // own choosing.
    native_background_ =
        NativeBackground{.recording = &held->recording,
                         .margin = held->margin,
                         .edge_fill = held->edge_fill,
                         .one_colour = held->one_colour,
                         .restore =
                             [held](render::Framebuffer& target, std::span<const uint8_t> mask) {
                               restore_background(*held, target, mask);
                             },
                         .fill_margins =
                             [held](render::Framebuffer& target) {
                               fill_frontend_margins(target, held->margin, held->one_colour);
                             }};
    effects.deferred_background = &*native_background_;
  }
}

void FrameComposer::build_palette(const simulation::GameSimulation& game, const FrameValues& v) {
  // Comes first because the palette below is made with this brightness.
  brightness_ = frame_brightness(game.map_vm.brightness(), wipe_hold_.count(), closing_wipe_,
                                 game.presentation_fps);
  // Here ov_edition follows from test_istrat being nonzero, not from the symbols' ov_edition flag
  // that compose_layers uses, so a change to one does not carry over to the other.
  palette_ = frame_palette({.cgram = v.frame_ppu.cgram,
                            .text_outline = r_.backgrounds.text_outline,
                            .crosshair_colour = static_cast<uint8_t>(game.crosshair_colour),
                            .ov_edition = symbols_.test_istrat != 0,
                            .brightness = brightness_});
}

}  // namespace zorvane::app
