/*
 * Settles what one frame will look like before it is drawn. prepare fills values_ and palette_,
 * shapes and clears the shared layers in r_, and returns the road that drawing takes; the plain
 * pre-game menu leaves early with a short set of values. Motion between game ticks comes from
 * ticks_, a pair of captures that after_tick feeds and the picture-unit and camera steps
 * interpolate. The steps read each other's results in values_, so their order in prepare is part
 * of the logic.
 */
#include "app/driver/frame/frame_preparation.h"

#include <cmath>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/driver/frame/menu_placement.h"
#include "app/driver/frame/mouse_look.h"
#include "app/driver/frame/picture_unit_frame.h"
#include "app/driver/frame/presentation_symbols.h"
#include "app/driver/frame/tick_presentation_record.h"
#include "app/menus/hud_layout_editor.h"
#include "diagnostics/trace.h"
#include "render/post/palette.h"
#include "render/sprites/crosshair.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {
namespace {

using simulation::GameFlowState;

// Clears the planes band by band on the workers: at scale 4 a layer holds megabytes.
void clear_layer(render::Framebuffer& layer, render::RowWorkers& workers) {
  const size_t n = layer.pixels.size();
  // The dither plane is optional and counts as present when it is not empty; the tag plane is
  // touched only while tags are enabled.
  const bool pairs = !layer.dither_pairs.empty();
  const bool tags = layer.tags_enabled;
  if ((pairs && layer.dither_pairs.size() != n) || (tags && layer.layer_tags.size() != n)) {
    // Planes of other sizes than the pixels' are cleared whole, on the caller.
    std::fill(layer.pixels.begin(), layer.pixels.end(), uint8_t{0});
    std::fill(layer.dither_pairs.begin(), layer.dither_pairs.end(), uint16_t{0});
    if (tags) std::fill(layer.layer_tags.begin(), layer.layer_tags.end(), uint8_t{0});
    return;
  }
  const size_t width = layer.width;
  // Each band covers rows first to end - 1, so no two workers write the same bytes. The function
  // captures locals by reference and relies on parallel_rows returning only when all bands are
  // done.
  workers.parallel_rows(layer.height, [&](uint32_t first, uint32_t end) {
    const size_t from = first * width;
    const size_t count = (end - first) * width;
    std::fill_n(layer.pixels.data() + from, count, uint8_t{0});
    if (pairs) std::fill_n(layer.dither_pairs.data() + from, count, uint16_t{0});
    if (tags) std::fill_n(layer.layer_tags.data() + from, count, uint8_t{0});
  });
}

// Sets a framebuffer's scale and logical size; the planes are reallocated only on a change.
void shape_layer(render::Framebuffer& layer, uint32_t scale, uint32_t width, uint32_t height) {
  layer.scale = scale;
  layer.resize(width, height);
}

}  // namespace

// Angle 0 is the pitch and angle 1 the yaw, as prepare_camera's mouse look adds to them; swapping
// the order here would turn the view about the wrong axis.
simulation::MatrixQ15 camera_rotation(const simulation::TrigTables& trig,
                                      const timing::TransformSnapshot& snapshot) {
  return simulation::rotation_matrix_q15(trig, static_cast<int16_t>(snapshot.angles[0]),
                                         static_cast<int16_t>(snapshot.angles[1]),
                                         static_cast<int16_t>(snapshot.angles[2]));
}

bool background_shown(const simulation::GameSimulation& game, const PresentationSymbols& symbols,
                      std::string_view name) {
  // A name that resolves to 0 never counts as shown, even while the game's own background is 0
  // too.
  const uint16_t script = symbols.background(name);
  return script != 0 && script == game.map_vm.background();
}

FramePreparation::FramePreparation(FrameResources& resources, const PresentationSymbols& symbols)
    : r_(resources), symbols_(symbols) {}

// Follows the road of the last prepare call, so a reference taken before the next call may name
// the wrong canvas afterwards.
const render::Framebuffer& FramePreparation::frame() const {
  return road_ == FrameRoad::kPlainMenu ? r_.menu_canvas : r_.canvas;
}

bool FramePreparation::background_is(const simulation::GameSimulation& game,
                                     std::string_view name) const {
  return background_shown(game, symbols_, name);
}

FrameRoad FramePreparation::prepare(simulation::GameSimulation& game, const FrameRequest& request,
                                    const FrameTestSwitches& test) {
  FrameValues& v = values_;
  // Kept as a member because the camera, upscaler and plain-menu steps read the switches without
  // being handed them.
  test_ = test;
  v.frame_start = std::chrono::steady_clock::now();
  v.tick = request.tick;

  const uint32_t w = request.canvas_width;
  v.canvas_width = w;
  const render::HudLayout& profile = r_.hud_layouts[hud_layout_profile_index(game)];
  // The clamp works on the stored profile but writes its result to the frame's values, so a narrow
  // canvas does not alter the player's saved offsets.
  v.hud_layout = clamp_hud_layout(profile, w, game.experience);
  // Left edges that centre the 256-wide game area and the 224-wide message area: a canvas of 400
  // gives 72 and 88, one of 256 gives 0 and 16. The cast to signed comes first so that a narrower
  // canvas gives a negative edge and not a huge one.
  v.game_left = (static_cast<int32_t>(w) - 256) / 2;
  v.message_left = (static_cast<int32_t>(w) - 224) / 2;

  // Set before the plain menu leaves, so both roads carry a key for this frame.
  v.temporal_key = temporal_key({.flow = game.flow_state,
                                 .experience = game.experience,
                                 .stereo_output = game.stereo_output,
                                 .paused = game.paused,
                                 .options_overlay = game.runtime_options_running});

  // The pre-game menu takes the short road only when nothing else needs the scene: with the
  // runtime options, the HUD editor run or a menu peek it goes through the full preparation. The
  // early return leaves scale, layers and geometry as the last scene frame set them.
  if (game.flow_state == GameFlowState::kPregameMenu && !game.runtime_options_running &&
      !request.hud_editor_run && !request.menu_peek) {
    return plain_menu(game);
  }
  road_ = FrameRoad::kScene;
  v.sr_output = sr_output_flag(game.stereo_output, request.sr_platform_present);

  // An unreadable byte counts as scene 0, which lies outside 26-32 and so keeps the ordinary
  // geometry.
  const std::optional<uint8_t> scene = game.map_vm.bridge().peek_ram8(0);
  v.end_sequence_scene = end_sequence_scene(game.end_sequence_running, scene.value_or(0));
  v.geometry = flow_geometry({.flow = game.flow_state,
                              .canvas_width = w,
                              .end_sequence_scene = v.end_sequence_scene,
                              .end_sequence_finished = game.ending_reached,
                              .results_panel = game.stage_results_state().active});

  // The order is fixed by what each step reads: the tag decision needs camera_response_on,
  // resizing needs the render scale and the geometry's viewport height, and the audit compares the
  // layers after they are shaped.
  choose_camera_response(game, request);
  set_scale_and_tags(game, request);
  resize_layers(game);
  if (test_.render_scale_audit) audit_render_scale(game, request.frame_number);

  const bool paused_in_level = game.paused && v.geometry.in_level;
  // An alpha of 1.0 shows the newest tick as it is, so a paused level stands still while the clock
  // fraction goes on changing.
  v.interpolation_alpha = paused_in_level || test_.source_frame
                              ? 1.0
                              : game.logic_interpolation_alpha(request.clock_fraction);

  // The first scene frame can come before any tick was captured; the steps below read both halves
  // of the pair.
  if (!ticks_.started()) start_ticks(game);
  prepare_picture_unit(game);
  if (test_.trace_menu_placement && game.flow_state == GameFlowState::kOvPregameMenu) {
    trace_menu_placement();
  }
  // Must follow prepare_picture_unit, which sets the controls_screen flag that decides whether the
  // text layer is cleared.
  clear_layers();
  v.gpu = gpu_roads({.renderer = game.renderer_mode,
                     .gpu_renderer = game.gpu_renderer,
                     .stereo_output = game.stereo_output,
                     .native_gpu_enabled = request.native_gpu_enabled,
                     .raster_failed = request.raster_failed,
                     .switches = request.gpu_switches});
  v.isolated_layers = request.isolated_layers;
  if (v.isolated_layers) {
    clear_layer(r_.isolated_layer_a, r_.workers);
    clear_layer(r_.isolated_layer_b, r_.workers);
  }
  // At this point the camera, upscaler and drop-shadow values still belong to the previous scene
  // frame; a recording that needs this frame's must read them later.
  r_.recordings.begin_frame(r_, v);
  choose_upscalers(game, request);
  prepare_camera(game, request);
  // Decoded from the frame's own copy of the picture unit, so prepare_picture_unit has to run
  // first.
  palette_ = render::decode_bgr555_palette(std::span<const uint16_t, 256>(v.frame_ppu.cgram));
  choose_drop_shadows(game);
  // The frame's texts speak the host's language (the cartridge's own above 4).
  if (r_.text) r_.text->language = game.language > 4 ? 0 : game.language;
  // The menu is hidden while Tab shows the game behind it, and while the HUD layout editor is
  // open: composition draws the editor over the game itself.
  const bool menu_hidden = request.menu_peek || request.hud_editor_open;
  // The runtime options draw a menu in whatever flow state they are opened, the pre-game menu in
  // its own state alone.
  v.menu_drawn = !menu_hidden &&
                 (game.flow_state == GameFlowState::kPregameMenu || game.runtime_options_running);
  return road_;
}

// An empty result means that no tick was captured yet; restart_ticks takes it as the sign to
// capture the loaded game afresh, so the two fit together.
std::vector<uint8_t> FramePreparation::saved_ticks() const {
  return ticks_.started() ? encode_tick_presentations(ticks_) : std::vector<uint8_t>{};
}

// Builds the new pair at once but installs it only when the returned function is called, so a
// decode that throws leaves ticks_ untouched. The pair sits behind a shared pointer because
// std::function needs a copyable target. Call the function once, as it moves the pair out, and
// only while this object lives.
std::function<void()> FramePreparation::restart_ticks(const simulation::GameSimulation& loaded,
                                                      std::span<const uint8_t> saved) {
  auto ticks = std::make_shared<TickPresentationPair>(
      saved.empty()
          ? TickPresentationPair::restarted(capture_tick_presentation(loaded, symbols_, r_.trig))
          : decode_tick_presentations(saved, loaded.pool, r_.trig));
  return [this, ticks] { ticks_ = std::move(*ticks); };
}

void FramePreparation::start_ticks(const simulation::GameSimulation& game) {
  ticks_ = TickPresentationPair::restarted(capture_tick_presentation(game, symbols_, r_.trig));
}

// Call it after each game tick: a missed call leaves the pair behind the game, and the
// interpolated picture with it.
void FramePreparation::after_tick(const simulation::GameSimulation& game) {
  ticks_.take(capture_tick_presentation(game, symbols_, r_.trig));
}

render::Framebuffer& FramePreparation::clear_menu_canvas() {
  render::Framebuffer& menu = r_.menu_canvas;
  // The width is the one stored by the last prepare call, so prepare must come first. The scale
  // stays 1 whatever the render scale, and the result is the same canvas that frame() returns on
  // the plain-menu road.
  shape_layer(menu, 1, values_.canvas_width, 224);
  clear_layer(menu, r_.workers);
  return menu;
}

FrameRoad FramePreparation::plain_menu(const simulation::GameSimulation& game) {
  road_ = FrameRoad::kPlainMenu;
  // The scene steps that normally set these are skipped, so they are written here; a release
  // request left over from the last scene frame would otherwise be seen again.
  values_.sr_output = false;
  values_.release_camera_resources = false;
  values_.fsr1_mode = frame_fsr1_mode(game.stereo_output, test_.fsr1_selection, game.fsr1_mode);
  values_.menu_drawn = true;
  palette_ = plain_ui_palette();
  return road_;
}

void FramePreparation::choose_camera_response(simulation::GameSimulation& game,
                                              const FrameRequest& request) {
  const CameraResponseStep step =
      camera_response_step(game.camera_response, camera_resources_, test_.camera_switches,
                           request.frame_number, test_.test_run);
  // The step's answer is written back into the game's setting, and the resource state is kept for
  // the next frame's step, which compares against it. The response counts as on exactly while the
  // resources are held.
  game.camera_response = step.camera_response;
  camera_resources_ = step.resources;
  values_.camera_response_on = step.resources;
  values_.release_camera_resources = step.release;
}

void FramePreparation::choose_upscalers(simulation::GameSimulation& game,
                                        const FrameRequest& request) {
  // Only a test run may change the player's DLSS modes, by toggles tied to the frame number; the
  // FSR 1 mode is worked out on every frame.
  if (test_.test_run) {
    const DlssModes modes = toggled_dlss_modes({game.dlss_mode, game.dlss45_mode},
                                               test_.dlss_toggles, request.frame_number);
    game.dlss_mode = modes.dlss;
    game.dlss45_mode = modes.dlss45;
  }
  values_.fsr1_mode = frame_fsr1_mode(game.stereo_output, test_.fsr1_selection, game.fsr1_mode);
}

void FramePreparation::set_scale_and_tags(const simulation::GameSimulation& game,
                                          const FrameRequest& request) {
  FrameValues& v = values_;
  v.render_scale = frame_render_scale(game.render_scale, game.renderer_mode, game.gpu_renderer);
  r_.set_render_scale(v.render_scale);

  v.layer_tags = frame_layer_tags(
      layer_tag_inputs(game, v.render_scale, v.camera_response_on, request.native_gpu_enabled));
  // Compared with the last scene frame, since plain-menu frames do not come through here.
  // previous_tags_ must be updated after the comparison or a change would go unnoticed.
  v.tags_changed = v.layer_tags != previous_tags_;
  previous_tags_ = v.layer_tags;
  for (render::Framebuffer* layer : {&r_.canvas, &r_.scene_layer, &r_.hud_layer, &r_.text_layer,
                                     &r_.portrait_layer, &r_.message_layer, &r_.ink_layer}) {
    layer->enable_layer_tags(v.layer_tags);
  }
}

void FramePreparation::resize_layers(const simulation::GameSimulation& game) {
  FrameValues& v = values_;
  const uint32_t s = v.render_scale;
  const uint32_t w = v.canvas_width;
  shape_layer(r_.canvas, s, w, 224);
  shape_layer(r_.scene_layer, s, w, v.geometry.viewport_height);
  // The three enhancement settings are joined with a bitwise or, so a non-zero value in any of
  // them reaches the decision.
  v.surfaces_on = frame_surfaces_on(
      {.separated_models = game.separated_models,
       .rtx_lighting = game.rtx_lighting,
       .reflective_surfaces = game.reflective_surfaces,
       .software_renderer = game.renderer_mode == simulation::RendererMode::kSoftware,
       .ray_tracing = game.ray_tracing,
       .enhancements = static_cast<uint32_t>(game.depth_enhancements | game.scene_enhancements |
                                             game.particle_enhancements)});
  if (v.surfaces_on) {
    // Surface samples are sized in scaled pixels, unlike shape_layer, which takes logical sizes:
    // 400 x 192 at scale 3 becomes 1200 x 576. With surfaces off the size drops to 0 x 0.
    r_.surfaces.resize(w * s, v.geometry.viewport_height * s);
  } else {
    r_.surfaces.resize(0, 0);
  }
  shape_layer(r_.hud_layer, s, w, 192);
  shape_layer(r_.text_layer, s, w, 192);
  shape_layer(r_.portrait_layer, s, 224, 192);
  shape_layer(r_.message_layer, s, 224, 192);
  // These three are resized without being given the render scale, and the ink layer stays 256 wide
  // on a wider canvas.
  r_.ink_layer.resize(256, 224);
  r_.isolated_layer_a.resize(w, 224);
  r_.isolated_layer_b.resize(w, 224);
}

void FramePreparation::audit_render_scale(const simulation::GameSimulation& game,
                                          uint64_t frame_number) const {
  const uint32_t expected = audited_render_scale(game.render_scale, game.aa_type,
                                                 static_cast<uint8_t>(game.anti_aliasing));
  const uint32_t scale = values_.render_scale;
  // Checked on every audited frame, while the report below is written for frame 0 alone. A
  // RENDER_SCALE index of 5 expects 6, so a renderer held to the cap of 4 throws here.
  if (scale != expected || r_.canvas.scale != expected || r_.scene_layer.scale != expected) {
    throw std::runtime_error("Selected render upscale was overridden");
  }
  if (frame_number != 0) return;
  // The DLSS modes printed are those before choose_upscalers applies this frame's test toggles.
  diagnostics::write_line(
      "render-scale-audit: selected=" + std::to_string(expected) +
      " effective=" + std::to_string(scale) + " output=" + std::to_string(r_.canvas.width) + "x" +
      std::to_string(r_.canvas.height) + " dlss=" + std::to_string(game.dlss_mode) +
      " dlss45=" + std::to_string(game.dlss45_mode));
}

void FramePreparation::prepare_picture_unit(const simulation::GameSimulation& game) {
  FrameValues& v = values_;
  const GameFlowState flow = game.flow_state;
  const bool ov = game.experience == simulation::Experience::kOv;
  const bool environment = game.environment[3] != 0;
  const double alpha = v.interpolation_alpha;
  const TickPresentation& previous = ticks_.previous();
  const TickPresentation& current = ticks_.current();

  // A copy for this frame: the sprite and scroll-table interpolation below writes into it, and the
  // game's own picture unit keeps its values.
  v.frame_ppu = game.map_vm.bridge().ppu_state();
  v.controls_screen =
      flow == GameFlowState::kControlsTestFlight || flow == GameFlowState::kControlsMenu;

  if (!v.controls_screen && !v.end_sequence_scene) {
    // Some screens move by the picture unit's scroll registers, the rest by the game's scroll
    // variables. The choice is made once for both ends, because interpolating from one source to
    // the other would make the background jump.
    const bool ppu_pair = background_is(game, "BG_5_1I") || background_is(game, "BG_5_1E") ||
                          flow == GameFlowState::kGameOver ||
                          flow == GameFlowState::kOvPregameMenu || current.bg_mode == 3;
    const ScrollPair& from = ppu_pair ? previous.ppu_scroll : previous.game_scroll;
    const ScrollPair& to = ppu_pair ? current.ppu_scroll : current.game_scroll;
    v.bg2_scroll_x = interpolate_signed_scroll(from.x, to.x, alpha);
    // The game's vertical scroll wraps, so it is interpolated with 511 as its limit and an alpha
    // held to 0-1; the signed interpolation takes alpha as it is.
    v.bg2_scroll_y = ppu_pair ? interpolate_signed_scroll(from.y, to.y, alpha)
                              : static_cast<int16_t>(timing::interpolate_wrapped_scroll(
                                    from.y, to.y, std::clamp(alpha, 0.0, 1.0), 511));
  } else {
    // The controls screens and the end-sequence scenes take the registers as they stand, with no
    // smoothing between ticks.
    v.bg2_scroll_x = v.frame_ppu.bg1_hofs;
    v.bg2_scroll_y = v.frame_ppu.bg1_vofs;
  }
  // 255 stands for no menu screen, both in other flow states and when the symbol is absent.
  v.ov_menu_screen = flow == GameFlowState::kOvPregameMenu && symbols_.pgbg != 0
                         ? game.map_vm.read_native_byte(symbols_.pgbg)
                         : uint8_t{255};
  // The enhanced menu is shown one row further on; the unshifted value stays in bg2_scroll_y and
  // the trace prints both.
  v.bg2_displayed_y = v.bg2_scroll_y + (flow == GameFlowState::kOvPregameMenu ? 1 : 0);

  const uint16_t background = game.map_vm.background();
  // A background of 0 is not looked up, so a 0 in the list cannot match it.
  v.shadowless_background =
      background != 0 &&
      std::find(symbols_.shadowless_backgrounds.begin(), symbols_.shadowless_backgrounds.end(),
                background) != symbols_.shadowless_backgrounds.end();

  v.background_settings =
      background_frame_settings({.flow = flow,
                                 .ov = ov,
                                 .environment_sky = environment,
                                 .shadowless_background = v.shadowless_background,
                                 .shown = {.credits = background_is(game, "BG_CRED"),
                                           .bg_3_5 = background_is(game, "BG_3_5"),
                                           .bg_1_4 = background_is(game, "BG_1_4"),
                                           .bg_1_14 = background_is(game, "BG_1_14"),
                                           .bg_2_2 = background_is(game, "BG_2_2"),
                                           .bg_2_5 = background_is(game, "BG_2_5"),
                                           .bg_3_6 = background_is(game, "BG_3_6"),
                                           .bg_1_5 = background_is(game, "BG_1_5")}});

  // The enhanced menu's regions follow its screen number, since its screens are told apart by that
  // byte; elsewhere the running background decides.
  if (flow == GameFlowState::kOvPregameMenu) {
    v.regions = menu_screen_regions(v.ov_menu_screen, environment);
  } else {
    v.regions = background_regions({.bg_1_4 = background_is(game, "BG_1_4"),
                                    .bg_1_14 = background_is(game, "BG_1_14"),
                                    .bg_3_2 = background_is(game, "BG_3_2"),
                                    .intro = background_is(game, "BG_INTRO")},
                                   ov);
  }
  v.ov_menu_origin = menu_landscape_origin(v.ov_menu_screen);

  // Outside a level the crosshair sprites are taken out of the frame's copy, so none is left
  // standing over a menu or a cutscene.
  if (v.geometry.in_level) {
    render::interpolate_crosshair_oam(previous.oam, alpha, v.frame_ppu);
  } else {
    render::suppress_crosshair_oam(v.frame_ppu);
  }

  // The enhanced edition's title background is the list entry "BG_TITLEI".
  const bool ov_title = ov && flow == GameFlowState::kTitle;
  // An offset of 0 means the title background is unknown, so an enhanced title screen then counts
  // as the other kind. Outside that title screen both flags are false.
  const bool title_shown =
      symbols_.title_background_offset != 0 && symbols_.title_background_offset == background;
  v.ov_title_background = ov_title && title_shown;
  v.ov_title_other = ov_title && !title_shown;

  interpolate_scroll_tables(previous.scroll_tables, current.scroll_tables,
                            {.alpha = alpha,
                             .end_sequence_scene = v.end_sequence_scene,
                             .enhanced_menu = flow == GameFlowState::kOvPregameMenu},
                            v.frame_ppu);

  // Interpolated between the two ticks and moved by game_left first, then widened to the canvas;
  // the second step expects canvas positions.
  const simulation::CircleEffectState circle =
      interpolate_circle(previous.circle, current.circle, alpha, v.game_left);
  const uint16_t animation =
      symbols_.circleanim != 0 ? game.map_vm.read_native_word(symbols_.circleanim) : 0;
  v.circle = widen_circle(circle, {.canvas_width = v.canvas_width,
                                   .canvas_height = 224,
                                   .whitefill_circle = symbols_.whitefillscreen_circle,
                                   .laststage_circle = symbols_.laststage_circle,
                                   .circle_animation = animation});
}

void FramePreparation::trace_menu_placement() const {
  const FrameValues& v = values_;
  const TickPresentation& previous = ticks_.previous();
  const TickPresentation& current = ticks_.current();
  // Runs after prepare_picture_unit, whose results it prints. The displayed x equals the
  // interpolated one because the menu's shift is vertical.
  diagnostics::write_line(menu_placement_line({.screen = v.ov_menu_screen,
                                               .bg_mode = v.frame_ppu.bg_mode,
                                               .alpha = v.interpolation_alpha,
                                               .previous_x = previous.ppu_scroll.x,
                                               .current_x = current.ppu_scroll.x,
                                               .ppu_x = static_cast<int16_t>(current.ppu_scroll.x),
                                               .ppu_y = static_cast<int16_t>(current.ppu_scroll.y),
                                               .interpolated_x = v.bg2_scroll_x,
                                               .interpolated_y = v.bg2_scroll_y,
                                               .displayed_x = v.bg2_scroll_x,
                                               .displayed_y = v.bg2_displayed_y,
                                               .origin = v.ov_menu_origin}));
}

void FramePreparation::clear_layers() {
  const FrameValues& v = values_;
  clear_layer(r_.canvas, r_.workers);
  r_.canvas.coverage_enabled = false;
  clear_layer(r_.scene_layer, r_.workers);
  r_.surfaces.clear_dirty();
  clear_layer(r_.message_layer, r_.workers);
  clear_layer(r_.hud_layer, r_.workers);
  clear_layer(r_.portrait_layer, r_.workers);
  // The text and ink layers are cleared only on frames that use them. On other frames they keep
  // old pixels, so whatever reads them must test the same conditions.
  if (v.controls_screen) clear_layer(r_.text_layer, r_.workers);
  if (v.geometry.hud_sprites && symbols_.ov_edition) clear_layer(r_.ink_layer, r_.workers);
}

void FramePreparation::prepare_camera(const simulation::GameSimulation& game,
                                      const FrameRequest& request) {
  FrameValues& v = values_;
  const timing::TransformSnapshot& previous = ticks_.previous().camera;
  const timing::TransformSnapshot& current = ticks_.current().camera;
  const double alpha = std::clamp(v.interpolation_alpha, 0.0, 1.0);
  // The transform takes alpha as given, while the rotation matrices blend with one held to 0-1.
  v.render_transform = timing::interpolate(previous, current, v.interpolation_alpha);
  v.camera_matrix = simulation::interpolate_rotation_matrix_q15(
      camera_rotation(r_.trig, previous), camera_rotation(r_.trig, current), alpha);
  // Without mouse look the view is the camera itself, so later steps can read view_matrix in every
  // flow state.
  v.view_matrix = v.camera_matrix;
  if (!mouse_look_flow(game.flow_state)) return;
  const MouseLook& look = request.mouse_look;
  // The look is added to both ticks before blending, so the turned view moves between ticks as
  // smoothly as the plain camera.
  v.view_matrix = simulation::interpolate_rotation_matrix_q15(
      camera_rotation(r_.trig, look_turned(previous, look)),
      camera_rotation(r_.trig, look_turned(current, look)), alpha);
  if (look.turned()) {
    const auto wrapped = [](double angle) {
      // fmod keeps the sign, so negatives are lifted by a full turn: -100 becomes 65436, and 65600
      // becomes 64.
      const double turned = std::fmod(angle, 65536.0);
      return turned < 0.0 ? turned + 65536.0 : turned;
    };
    v.render_transform.angles[0] = wrapped(v.render_transform.angles[0] + look.pitch);
    v.render_transform.angles[1] = wrapped(v.render_transform.angles[1] + look.yaw);
    // The view turns about the player's ship, not about the camera.
    std::array<double, 3> player{};
    // When no player position is found the camera stays where it is and the view turns in place.
    if (player_position(ticks_.previous().objects, ticks_.current().objects, game.player_handle,
                        v.interpolation_alpha, player)) {
      v.render_transform.position =
          orbit_camera(v.render_transform.position, player, v.camera_matrix, v.view_matrix);
    }
  }
  // Comes after the orbit so that the zoom starts from the turned position and follows the turned
  // view; it also applies when the look is not turned.
  if (look.zoom != 0.0) {
    v.render_transform.position =
        zoom_camera(v.render_transform.position, v.view_matrix, look.zoom);
  }
}

void FramePreparation::choose_drop_shadows(const simulation::GameSimulation& game) {
  FrameValues& v = values_;
  // A symbol address of 0 means the game data lacks it, and reads as 0 without touching memory.
  const auto byte = [&](uint32_t address) {
    return address != 0 ? game.map_vm.read_native_byte(address) : uint8_t{0};
  };
  // Reads shadowless_background, so it must run after prepare_picture_unit has set it for this
  // frame.
  v.drop_shadows_on =
      drop_shadows_on(v.shadowless_background, game.flow_state == GameFlowState::kTraining,
                      game.flow_state == GameFlowState::kLevel, byte(symbols_.playerflymode));
  v.shadow_height =
      symbols_.shadowheight != 0 ? game.map_vm.read_native_word(symbols_.shadowheight) : 0;
}

}  // namespace zorvane::app
