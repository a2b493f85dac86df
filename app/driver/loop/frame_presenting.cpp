/*
 * Carries one frame from the simulation's state to the window. Preparation chooses the road and
 * fills the frame's values, which the later steps read. The plain menu then goes out as a UI
 * frame, while a scene is assembled, composed, given its shadow, reflection and ray requests, and
 * shown natively or through the software canvas. Recording work runs guarded, and a failed guard
 * ends the frame before anything is presented. The effect request is built up step by step between
 * composing and presenting, so the order of those calls matters.
 */
#include "app/driver/loop/frame_presenting.h"

#include <chrono>
#include <optional>
#include <string>

#include <SDL3/SDL_timer.h>

#include "app/driver/frame/deferred_background.h"
#include "app/driver/frame/frame_recordings.h"
#include "app/driver/frame/gpu_scene_road.h"
#include "app/driver/frame/gpu_trace_switch.h"
#include "app/driver/frame/model_pose.h"
#include "app/driver/frame/overlay_canvases.h"
#include "app/driver/loop/frame_road.h"
#include "app/driver/loop/ray_preparation_notice.h"
#include "app/driver/loop/run_hooks.h"
#include "app/driver/loop/run_state.h"
#include "app/driver/loop/stereo_presenting.h"
#include "app/driver/loop/stereo_presenting_window.h"
#include "app/driver/loop/touch_overlay_request.h"
#include "app/driver/loop/window_scene_road.h"
#include "app/driver/process_state.h"
#include "app/driver/scenery/ray_requests.h"
#include "app/driver/scenery/reflection_request.h"
#include "app/window/ray_submissions.h"
#include "app/window/run_gpu_raster.h"
#include "app/window/window.h"
#include "diagnostics/trace.h"

namespace zorvane::app {
namespace {

// The run's rasteriser on a GPU device of its own.
class RunSceneRasteriser final : public SceneRasteriser {
 public:
  bool render(const render::RasterCommands& commands, render::Framebuffer& target,
              render::SurfaceBuffer* surfaces) override {
    return raster_.render(commands, target, surfaces);
  }
  std::string status() const override { return raster_.status(); }

 private:
  // Held by value, so the device goes when this adapter does, and the run state owns the adapter.
  RunGpuRaster raster_;
};

// The run's rasteriser, made when a frame on the GPU renderer first needs one; none while the run
// has only been on the Software renderer.
SceneRasteriser* run_scene_rasteriser(RunState& run) {
  // Made at most once and not dropped here: after a switch back to a frame without GPU raster the
  // existing one is still returned.
  if (!run.scene_rasteriser && run.frame_preparation->values().gpu.gpu_raster) {
    run.scene_rasteriser = std::make_unique<RunSceneRasteriser>();
  }
  return run.scene_rasteriser.get();
}

// Both roads take their picker and exit-confirmation state from here, so the two dialogs follow
// the same loop fields in the menu and over a scene.
DialogNotice dialog_notice(const FrameLoopState& loop) {
  return {.slot_picker = loop.slot_picker_open(),
          .slot = loop.slot,
          .exit_confirm = loop.exit_confirm_open,
          .exit_yes = loop.exit_confirm_yes};
}

// Does its own bookkeeping instead of going through finish_presented_frame: it counts the frame
// rate and marks the first frame, but records nothing for rewind.
void present_plain_menu(ProcessState& process, RunState& run, RunHooks* hooks) {
  Window& window = *process.window;
  // The pre-game menu never shows on the autostereo display.
  window.release_sr_platform();
  FramePreparation& preparation = *run.frame_preparation;
  FrameResources& resources = *run.frame_resources;
  // Notices are drawn into the menu canvas before it is presented. Without a text renderer the
  // menu still appears, only without them; an empty optional leaves the frame rate out.
  if (resources.text) {
    const bool show_fps = run.game->show_fps;
    draw_plain_menu_notices(
        *resources.text, resources.menu_canvas,
        show_fps ? std::optional(run.composer->frame_rate().fps()) : std::nullopt,
        dialog_notice(run.loop));
  }
  window.present_plain_ui(preparation.frame(), preparation.palette(), true);
  // Counted after presenting, so the rate drawn above covers frames up to the one before.
  run.composer->frame_rate().record_frame(std::chrono::steady_clock::now());
  // The scene road makes the same check in finish_presented_frame, so whichever road presents
  // frame 0 sets the mark, each with its own text.
  if (run.loop.frame_number == 0) {
    mark_first_frame(process, "first game/menu frame presented (plain UI; preview OFF)");
  }
  if (hooks) hooks->plain_menu_presented();
}

// Scene assembly's steps in their order, the scenery stage's requests around the model draws.
void assemble_scene(RunState& run, const FrameRequest& request, bool grid_lines) {
  const simulation::GameSimulation& game = *run.game;
  const FramePreparation& preparation = *run.frame_preparation;
  const FrameValues& values = preparation.values();
  SceneAssembly& scene = *run.scene;
  scene.draw_console_layers(game, values, request.frame_number);
  scene.draw_dust(game, values, grid_lines);
  scene.gather_objects(game, values, preparation.ticks());
  // The two counters differ: frame starts again with each run, script_frame counts over the
  // process. The environment clock is told about a pause, as is the world effect time of the ray
  // requests.
  const SceneryTime time{.frame = request.frame_number,
                         .script_frame = run.loop.script_frame,
                         .environment_seconds = run.environment_clock.seconds(
                             values.interpolation_alpha, game.paused)};
  // The model pass takes what this call returns, so it has to run before draw_models, and
  // after_models has to wait until the models are drawn.
  const ModelPassScenery scenery =
      run.scenery_stage->before_models(game, values, run.symbols, time, *run.frame_resources);
  scene.draw_models(game, values, preparation.ticks(), scenery);
  run.scenery_stage->after_models(game, values, run.symbols, *run.frame_resources);
  scene.draw_overlays(game, values, preparation.ticks(), request.hud_editor_open);
}

// The fog and the reflections' background and line, after the scenery stage's share.
RayRequestFrame ray_request_frame(const RunState& run, const FrameValues& values,
                                  const EffectTraceFrame& trace) {
  const simulation::GameSimulation& game = *run.game;
  const SceneryStage& stage = *run.scenery_stage;
  // An address of 0 gives the word 0 instead of a read from the game's memory.
  const auto word = [&](uint32_t a) {
    return a != 0 ? game.map_vm.read_native_word(a) : uint16_t{0};
  };
  // Withheld below when it holds triangles but was not built. A built scene passes, and so does an
  // empty one, as long as the stage needs casters.
  const render::shadows::Scene& scene = stage.shadows().scene();
  // A scene the frame gathered no casters into is not handed on: nothing to trace.
  const bool casters = stage.needs().casters() && (scene.built || scene.triangles.empty());
  // Worked out once and given to both the fog and the water, which therefore project from the same
  // point.
  const std::array<double, 2> vanish =
      model_vanishing_point(word(run.symbols.m_vanishx), word(run.symbols.m_vanishy),
                            values.message_left, values.geometry.viewport_height);
  const auto ground = static_cast<int16_t>(values.shadow_height);
  // The Software renderer counts as having rays whatever the ray-tracing setting says. This gates
  // the reflective surfaces only; fog and caustics go by their own settings.
  const bool rays = game.renderer_mode == simulation::RendererMode::kSoftware || game.ray_tracing;
  // The fog gets the scene only if the stage needs fog as well, the water whenever casters are
  // handed on. Both point into the stage's own scene, so the request must be used while that scene
  // stands.
  return {.fog = {.scene = casters && stage.needs().fog ? &scene : nullptr,
                  .quality = game.volumetric_fog,
                  .render_scale = values.render_scale,
                  .vanish = vanish,
                  .viewport_y = values.geometry.viewport_y,
                  .eye = values.render_transform.position,
                  .view = values.view_matrix,
                  .ground = ground},
          .water = {.scene = casters ? &scene : nullptr,
                    .reflective_surfaces = game.reflective_surfaces != 0 && rays,
                    .caustics = game.water_caustics,
                    .time = world_effect_time(values.tick, values.interpolation_alpha, game.paused),
                    .render_scale = values.render_scale,
                    .vanish = vanish,
                    .viewport_y = values.geometry.viewport_y,
                    .eye = values.render_transform.position,
                    .view = values.view_matrix,
                    .ground = ground},
          .reflection_capture = run.composer->reflection_capture(),
          .trace = trace};
}

// The window's copies of the frame's display choices; the camera-response resources go once
// when nothing needs them any more.
void apply_display_choices(Window& window, const FrameValues& values) {
  // Called before the roads part, so a menu frame updates these settings too.
  PresentationSettings& settings = window.settings();
  settings.fsr1_mode = values.fsr1_mode;
  settings.sr_output = values.sr_output;
  if (values.release_camera_resources) {
    window.release_camera_resources();
    if (kTraceGpu.on()) diagnostics::write_line("camera-response: resources released");
  }
}

// Hardware ray pipelines compiling in the background: the start-up log says when that begins and
// ends, and meanwhile the notice stands where the FPS counter would.
void show_ray_preparation(ProcessState& process, RunState& run, uint32_t canvas_width,
                          PresentationEffects& effects) {
  RayPreparationNotice& notice = process.ray_preparation;
  const bool preparing = process.window->ray_submissions().preparing_pipelines();
  if (const std::optional<std::string_view> line = notice.observe(preparing)) process.mark(*line);
  // The notice is applied without a text renderer too, with null in its place. It may change the
  // effects, so it has to run before they are presented.
  const std::optional<render::ScaledTextRenderer>& text = run.frame_resources->text;
  notice.apply(text ? &*text : nullptr, canvas_width, effects);
}

}  // namespace

// Can leave early in three places. A failed assembly or composition returns with nothing presented
// and the later stage marks untouched; the plain menu returns after its own presentation with all
// its marks set.
void prepare_and_present_frame(ProcessState& process, RunState& run, RunHooks* hooks,
                               FrameStageMarks* marks) {
  // The member pointer picks which time to write; without marks the call does nothing and the
  // clock is not read.
  const auto mark = [marks](uint64_t FrameStageMarks::*stage) {
    if (marks != nullptr) marks->*stage = SDL_GetTicksNS();
  };
  mark(&FrameStageMarks::start);
  simulation::GameSimulation& game = *run.game;
  Window& window = *process.window;
  FramePreparation& preparation = *run.frame_preparation;
  FrameRecordings& recordings = run.frame_resources->recordings;
  // gpu_road is built on window_road, so window_road must be declared first and outlive it. The
  // composer gets a pointer to gpu_road, which is good for this frame only.
  WindowSceneRoad window_road(window);
  WindowStereoRoad gpu_road(window_road, window);
  // Collected before preparation runs. The native GPU answer is kept here and handed to
  // apply_scene further down, so both work from the same value within a frame.
  const FrameRequest request{
      .frame_number = run.loop.frame_number,
      .tick = run.logic_ticks,
      .clock_fraction = run.loop.fraction,
      .canvas_width = window.canvas_width(game.display_mode),
      .native_gpu_enabled = gpu_road.native_gpu_enabled(),
      .raster_failed = recordings.raster_failed(),
      .gpu_switches = process.test.gpu_roads,
      .hud_editor_run = run.loop.hud_editor_run,
      .hud_editor_open = run.loop.hud_editor.active(),
      .menu_peek = run.loop.menu_peek,
      .mouse_look = {
          .pitch = run.loop.mouse_pitch, .yaw = run.loop.mouse_yaw, .zoom = run.loop.mouse_zoom}};
  const FrameTestSwitches test = hooks ? hooks->preparation_switches() : FrameTestSwitches{};
  run.window_sync.apply_integer_scaling(window, game);
  // Must come before any read of the preparation's values below. Only the scene road assembles,
  // and only the plain menu turns off before composition.
  const FrameRoad road = preparation.prepare(game, request, test);
  if (road == FrameRoad::kScene) {
    // Set for this assembly alone and cleared straight after it, also when the guard reports a
    // failure, so a test's observer does not linger into a later frame.
    run.frame_resources->model_observer = hooks ? hooks->model_observer() : nullptr;
    // A failed recording call costs this frame only: the next one is drawn in software.
    const bool assembled = recordings.guarded(
        *run.frame_resources, [&] { assemble_scene(run, request, test.grid_lines); });
    run.frame_resources->model_observer = nullptr;
    if (!assembled) return;
  }
  // Drawn before the roads part because both depend on it: the plain menu shows this canvas, and
  // the composer is given the panel's left and right edges.
  if (preparation.values().menu_drawn) run.menu_drawer->draw(preparation.clear_menu_canvas());
  apply_display_choices(window, preparation.values());
  mark(&FrameStageMarks::prepared);
  // A menu frame has no effect request to build, so its requested mark follows the prepared one at
  // once.
  if (road == FrameRoad::kPlainMenu) {
    mark(&FrameStageMarks::requested);
    present_plain_menu(process, run, hooks);
    mark(&FrameStageMarks::presented);
    return;
  }
  const FrameValues& values = preparation.values();
  run.window_sync.apply_scene(window, game,
                              {.temporal_key = values.temporal_key,
                               .now_ns = SDL_GetTicksNS(),
                               .fsr1_mode = values.fsr1_mode,
                               .native_gpu_enabled = request.native_gpu_enabled});
  sync_touch_overlay_settings(run.loop.touch_editor, window.settings());
  const bool touch_overlay =
      touch_overlay_wanted({.touch_editor_open = run.loop.touch_editor.active(),
                            .on_screen_controls = game.on_screen_controls,
                            .gamepad_connected = !run.gamepads.empty(),
                            .hud_editor_open = run.loop.hud_editor.active(),
                            .touch_seen = run.loop.touch_seen,
                            .forced_by_test = hooks && hooks->touch_overlay_forced()});
  // Filled in turn by the composer, the scenery stage, the ray requests and the preparation
  // notice, then read by whichever presentation runs below.
  PresentationEffects effects;
  const EffectTraceFrame trace = hooks ? hooks->effect_trace() : EffectTraceFrame{};
  const bool composed = recordings.guarded(*run.frame_resources, [&] {
    run.composer->compose(game, values, preparation.ticks(),
                          {.notice = dialog_notice(run.loop),
                           .menu_band_first = run.menu_drawer->panel_left(),
                           .menu_band_last = run.menu_drawer->panel_right(),
                           .touch_overlay = touch_overlay,
                           .trace = trace,
                           .hud_editor = &run.loop.hud_editor.view,
                           .gpu_road = &gpu_road,
                           .rasteriser = run_scene_rasteriser(run)},
                          run.scenery_stage->environment(), effects);
  });
  if (!composed) return;
  // A recorded scene's shadows wait for its fate: resident casters only for a scene that stayed
  // on the GPU. The reflections follow the shadows (they take the frame's receiver plane).
  if (run.ray_window) run.ray_window->set_native_frame(run.composer->scene_resident());
  if (run.scenery_stage->shadows_wait_for_scene()) {
    run.scenery_stage->select_shadow_pass(*run.frame_resources, run.composer->scene_resident(),
                                          false);
  }
  // Without a deferred background the reflection request is still submitted, with null as the
  // recording.
  const DeferredBackground* background = run.composer->native_members().deferred_background;
  run.scenery_stage->submit_reflection_request(
      run.composer->palette(),
      reflection_background(background != nullptr ? &background->recording : nullptr),
      effects.master_brightness, effects.gpu_reflection_output);
  // The ray window is marked native only while the shadow pass and the reflection request above
  // are chosen; the flag is down again before the effects are put together.
  if (run.ray_window) run.ray_window->set_native_frame(false);
  run.scenery_stage->present_into(effects);
  add_ray_requests(ray_request_frame(run, values, trace), effects);
  show_ray_preparation(process, run, request.canvas_width, effects);
  mark(&FrameStageMarks::requested);
  // The mono roads: a scene that stayed on the GPU goes to the window's native presentation,
  // any other frame to the software road.
  bool presented = false;
  if (run.composer->scene_resident()) {
    presented = present_scene_frame(process, run, gpu_road, effects);
  } else {
    window.present(preparation.frame(), run.composer->palette(), values.circle, effects);
  }
  mark(&FrameStageMarks::presented);
  // Stays false for a software frame as well as for a native one that reported failure, so only a
  // successful native presentation passes true.
  window.keep_temporal_histories(presented);
  // The submission cost is read only for a scene that stayed on the GPU; otherwise the marks keep
  // what they held.
  if (marks != nullptr && run.composer->scene_resident()) {
    marks->scene_cost = gpu_road.submission_cost();
  }
  // The pixels go in as a callable, so the read from the window happens only if the recording asks
  // for it. The captured window reference has to hold just for this call.
  finish_presented_frame(process, run, preparation.frame(), [&window] { return window.rgba(); });
}

// Follows the choice made at presentation: preparation's palette for the plain menu or before a
// composer exists, the composer's final one otherwise. The span owns nothing, so read it before
// the next frame changes that palette.
std::span<const render::Rgba8> presented_palette(const RunState& run) {
  if (run.frame_preparation->road() == FrameRoad::kPlainMenu || !run.composer) {
    return run.frame_preparation->palette();
  }
  return run.composer->palette();
}

}  // namespace zorvane::app
