/*
 * Collects what the model draws need for one frame from the game's memory, the prepared frame
 * values and the symbol addresses, then draws the visible objects with it. Shape decoding comes
 * first, then the drop shadows, then the models, and last the coprocessor model in the flow states
 * that have one. These steps share one ModelPassFrame and the shape cache, and the draws also
 * share one set of targets. The visible-object list has to be built before the draw starts,
 * because it is only read here.
 */
#include "app/driver/frame/scene_models.h"

#include "app/driver/frame/coprocessor_model.h"
#include "app/driver/frame/frame_preparation.h"
#include "app/driver/frame/frame_resources.h"
#include "app/driver/frame/presentation_symbols.h"
#include "app/driver/frame/recorded_model.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {

ModelPassFrame model_pass_frame(const simulation::GameSimulation& game, const FrameValues& values,
                                const PresentationSymbols& symbols,
                                const simulation::MatrixQ15& lighting) {
  const simulation::MapVm& vm = game.map_vm;
  // A symbol address of 0 means the symbol is absent. The read is then skipped and gives 0, so a
  // missing mode byte leaves that mode at zero or false.
  const auto byte = [&](uint32_t a) { return a != 0 ? vm.read_native_byte(a) : uint8_t{0}; };
  const auto word = [&](uint32_t a) { return a != 0 ? vm.read_native_word(a) : uint16_t{0}; };

  ModelPassFrame f;
  PoseFrame& p = f.pose;
  p.camera_position = values.render_transform.position;
  p.camera_angles = values.render_transform.angles;
  p.camera_matrix = values.view_matrix;
  p.lighting_matrix = lighting;
  p.model_scale = static_cast<double>(game.model_scale_multiplier());
  p.vanish = model_vanishing_point(word(symbols.m_vanishx), word(symbols.m_vanishy),
                                   values.message_left, values.geometry.viewport_height);
  p.alpha = values.interpolation_alpha;
  p.presentation_fps = game.presentation_fps;
  p.paused = game.paused;
  p.trail_strategy = symbols.trail_strategy;
  p.default_frame = byte(symbols.gameframe);
  // The seed is taken from the address of the projected points, not from the word stored there: an
  // address of 0x7E1234 gives 0x1234. Without the symbol the fixed value 2975 stands in, so the
  // seed is never read from memory.
  p.modes = {.wire = byte(symbols.m_wiremode),
             .wobble = byte(symbols.m_wobblemode),
             .wabble = byte(symbols.m_wabblemode) != 0,
             .cel = byte(symbols.m_celmode) != 0,
             .sine_offset = static_cast<int16_t>(word(symbols.m_sineoffset)),
             .colour_warp = word(symbols.m_colorwarp) != 0,
             .colour_warp_seed = symbols.m_projpnts != 0
                                     ? static_cast<uint16_t>(symbols.m_projpnts & 0xFFFF)
                                     : uint16_t{2975}};
  p.ground_height = static_cast<int16_t>(values.shadow_height);
  p.intro = game.flow_state == simulation::GameFlowState::kIntro;
  p.canvas_width = values.canvas_width;
  p.game_left = values.game_left;
  p.elaser2a = symbols.elaser2a;
  p.rom = game.rom;
  p.depth_tables = symbols.depthtables;
  // These two are words read from the game's memory and so can change from frame to frame, while
  // depth_tables above is the symbol's own value.
  p.depth_thresholds_pointer = word(symbols.m_depthstab);
  p.depth_tables_pointer = word(symbols.m_depthtable);

  f.frames = {.colour_table_override = game.model_colour_table_override(),
              .id_1 = static_cast<uint16_t>(symbols.id_1_c),
              .red = static_cast<uint16_t>(symbols.red_c),
              .white = static_cast<uint16_t>(symbols.white_c)};
  f.controls_screen = values.controls_screen;
  f.player = game.player_handle;
  f.drop_shadows = values.drop_shadows_on;
  // A pointer into `symbols`, not a copy: the symbols must outlive the returned frame.
  f.beam_shapes = &symbols.laser_shapes;
  f.asteroids = static_cast<render::AsteroidModels>(game.asteroid_models);
  f.test_strategy = symbols.test_istrat;
  f.reflection = model_reflection_flag(
      {.reflective_surfaces = game.reflective_surfaces,
       .software_renderer = game.renderer_mode == simulation::RendererMode::kSoftware,
       .ray_tracing = game.ray_tracing,
       .environment_0 = game.environment[0],
       .environment_1 = game.environment[1]});
  f.fast_raster = values.gpu.boxed_model_raster;
  return f;
}

void draw_scene_models(const simulation::GameSimulation& game, const FrameValues& values,
                       const PresentationSymbols& symbols, const simulation::MatrixQ15& lighting,
                       FrameResources& r, const ModelPassScenery& scenery) {
  ModelPassFrame frame = model_pass_frame(game, values, symbols, lighting);
  // Flat shadows need both the frame's own setting and the scenery's consent; either one alone
  // being false turns them off.
  frame.drop_shadows = frame.drop_shadows && scenery.flat_shadows;
  // The targets only point into the frame resources and the game. Surfaces and text may be null,
  // meaning that the frame has none, but the software renderer is dereferenced without a test and
  // must exist by now.
  const ModelPassTargets targets{.scene_layer = &r.scene_layer,
                                 .text_layer = &r.text_layer,
                                 .surfaces = values.surfaces_on ? &r.surfaces : nullptr,
                                 .renderer = &*r.software,
                                 .particles = &game.particles,
                                 .scene = scenery.casters,
                                 .text = r.text ? &*r.text : nullptr,
                                 .observer = r.model_observer,
                                 .recordings = &r.recordings};
  predecode_shapes(r.visible_objects, game.pool, frame.frames, r.shape_cache);
  // Shadows and models go into the same scene layer, so the shadows are drawn first and the models
  // land on top of them.
  draw_drop_shadows(r.visible_objects, game.pool, frame, targets, r.shape_cache);
  draw_models(r.visible_objects, game.pool, frame, targets, r.shape_cache);
  if (coprocessor_model_flow(game.flow_state)) {
    const simulation::NativeModelDrawState& state = game.map_vm.bridge().native_model_draw();
    // An absent symbol gives nullopt, which the pose can tell apart from a stored 0. The word is
    // signed: 0xFFFF arrives as -1.
    const std::optional<int16_t> bigz =
        symbols.m_bigz != 0
            ? std::optional(static_cast<int16_t>(game.map_vm.read_native_word(symbols.m_bigz)))
            : std::nullopt;
    draw_coprocessor_model(
        state, coprocessor_model_pose(state, bigz, values.message_left, frame.pose.modes, r.trig),
        frame, targets, r.shape_cache);
  }
}

}  // namespace zorvane::app
