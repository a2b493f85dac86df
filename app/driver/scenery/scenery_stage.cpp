/*
 * Runs the scenery part of a frame around the model pass: the backdrop request, terrain, shadows
 * and reflections. `before_models` fills the environment, works out who needs shadow casters and
 * draws the terrain; the models then add their casters; `after_models` stores the ray inputs and
 * either selects the shadow pass or leaves it for a later `select_shadow_pass` call once the scene
 * is ready. After that, `submit_reflection_request` and `present_into` read the stored state, so
 * each depends on the steps before it in the same frame. The effects handed out point into this
 * stage and do not own what they show.
 */
#include "app/driver/scenery/scenery_stage.h"

#include <cstdlib>
#include <exception>
#include <span>
#include <string>
#include <utility>

#include "app/driver/frame/frame_preparation.h"
#include "app/driver/frame/frame_resources.h"
#include "app/driver/frame/model_pose.h"
#include "app/driver/frame/presentation_symbols.h"
#include "app/driver/scenery/reflection_choice.h"
#include "app/driver/scenery/shadow_reference.h"
#include "diagnostics/trace.h"
#include "render/post/palette.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {

namespace {

// Read once per process. ZORVANE_SKIP_TERRAIN_SURFACES keeps the terrain out of the surface
// samples; rays are traced at full resolution above scale 4 only when a test asks for it.
diagnostics::EnvironmentSwitch kSkipTerrainSurfaces{"ZORVANE_SKIP_TERRAIN_SURFACES"};
diagnostics::EnvironmentSwitch kFullResolutionRays{"ZORVANE_TEST_FULL_RES_RAYS"};

bool skip_terrain_surfaces() {
  return kSkipTerrainSurfaces.on();
}

bool full_resolution_rays() {
  return kFullResolutionRays.on();
}

// A symbol address of 0 means the symbol is unknown, and its word then counts as 0 instead of
// being read from address 0.
std::array<double, 2> vanishing_point(const simulation::GameSimulation& game,
                                      const FrameValues& values,
                                      const PresentationSymbols& symbols) {
  const auto word = [&](uint32_t a) {
    return a != 0 ? game.map_vm.read_native_word(a) : uint16_t{0};
  };
  return model_vanishing_point(word(symbols.m_vanishx), word(symbols.m_vanishy),
                               values.message_left, values.geometry.viewport_height);
}

}  // namespace

// A plain snapshot of the game's options. `force_portable_shadows` is not a game option and keeps
// its default here; `before_models` sets it from the diagnostics.
ShadowSettings shadow_settings(const simulation::GameSimulation& game) {
  return {.renderer = game.renderer_mode,
          .software_shadows = game.software_shadows,
          .ray_tracing = game.ray_tracing,
          .ray_quality = game.rt_quality,
          .softness = game.shadow_softness,
          .reflective_surfaces = game.reflective_surfaces,
          .volumetric_fog = game.volumetric_fog,
          .environment_ground = game.environment[0] != 0,
          .environment_material = game.environment[1],
          .stereo_output = game.stereo_output,
          .stereo_convergence = game.stereo_convergence};
}

// Casters go to the scene exactly when something traces it. Surfaces are fed in any case unless
// the skip switch is on; then casters or software reflections still bring them back. With the
// switch on and neither present, both feeds are off.
TerrainFeeds terrain_feeds(bool casters, bool skip_surfaces, bool software_reflections) {
  if (!skip_surfaces) return {.scene = casters, .surfaces = true};
  return {.scene = casters, .surfaces = casters || software_reflections};
}

// The mask has the ray image's size, so the presentation needs the ratio between the two scales to
// look it up: ray scale 4 at render scale 8 means 4/8, one mask texel for two output pixels each
// way. The first row is in output pixels: viewport row 8 at scale 8 gives 64, and a negative
// viewport row counts as 0.
ShadowMaskGeometry shadow_mask_geometry(const render::shadows::Camera& camera, uint32_t ray_scale,
                                        uint32_t render_scale, int32_t viewport_y) {
  return {.width = camera.width,
          .height = camera.height,
          .first_row = static_cast<uint32_t>(std::max(viewport_y, 0)) * render_scale,
          .numerator = ray_scale,
          .denominator = render_scale};
}

render::SoftwareReflectionSettings software_reflection_settings(
    const SoftwareReflectionInputs& in) {
  // The renderer is fixed to software, so the quality, strength and material below are those of
  // the software road whatever the game has selected.
  const ReflectionSettings choice{.renderer = simulation::RendererMode::kSoftware,
                                  .reflective_surfaces = in.reflective_surfaces};
  const double scale = in.render_scale;
  render::SoftwareReflectionSettings s;
  // Logical positions grow with the render scale: at scale 4 the focal length is 1024 and a
  // vanishing point of (128, 112) moves to (512, 448).
  s.camera = {.width = in.surface_width,
              .height = in.surface_height,
              .focal_x = 256 * scale,
              .center_x = in.vanish[0] * scale,
              .center_y = in.vanish[1] * scale};
  // Unlike the first row of the shadow mask, this offset keeps a negative viewport row.
  s.offset_y = in.viewport_y * static_cast<int32_t>(in.render_scale);
  // Water affects the quality just when there is also a plane to receive it.
  s.quality = reflection_quality(choice, in.water && in.receiver.has_value());
  s.strength = reflection_strength(choice).strength;
  s.material = reflection_material(choice);
  s.receiver = in.receiver;
  return s;
}

ModelPassScenery SceneryStage::before_models(const simulation::GameSimulation& game,
                                             const FrameValues& values,
                                             const PresentationSymbols& symbols,
                                             const SceneryTime& time, FrameResources& r) {
  const std::span<const uint16_t, 256> cgram(values.frame_ppu.cgram);
  // The environment must be filled first: the caster needs, the terrain and the water test below
  // read its ground kind and regions.
  request_.fill(request_.frame_inputs(game, values, symbols, time.frame, time.environment_seconds),
                render::decode_bgr555_palette(cgram), environment_);

  settings_ = shadow_settings(game);
  settings_.force_portable_shadows = diagnostics_.force_portable_shadows;
  needs_ = caster_needs(settings_, environment_.kind, environment_.regions);
  // Hardware rays trace shadows whenever the window has them.
  if (ray_window_ != nullptr && hardware_rays_available(settings_, shadow_switches(), *ray_window_))
    needs_.ray_shadows = true;
  // Comes after the last change to `needs_`, since the caster pointer and the terrain feeds below
  // are derived from it. A null pointer tells terrain and models that nobody will trace them this
  // frame.
  shadows_.begin_frame(needs_.reflections || needs_.water);
  render::shadows::Scene* casters = needs_.casters() ? &shadows_.scene() : nullptr;

  // The landscape key of this frame, 0 when the landscape stage did not run.
  const bool menu = game.flow_state == simulation::GameFlowState::kOvPregameMenu;
  const uint32_t screen = menu ? values.ov_menu_screen : 255U;
  // Adding 1 to the screen keeps a landscape that ran apart from the key 0: menu screen 0 with
  // background 0 gives $10000. Outside the menu the screen is 255, so background 3 gives $1000003.
  const uint32_t landscape =
      request_.landscape_ran() ? ((screen + 1) << 16) + game.map_vm.background() : 0;
  // The ground height is taken as a signed 16-bit number, so $FFF0 means -16.
  const TerrainFrameInputs terrain{
      .view = {.eye = values.render_transform.position,
               .view = values.view_matrix,
               .ground = static_cast<int16_t>(values.shadow_height),
               .width = r.scene_layer.logical_width()},
      .tunnel = values.frame_ppu.tunnel_background,
      .key = {.landscape = landscape, .flow = static_cast<uint32_t>(game.flow_state)},
      .palette = cgram,
      .settings = r.settings,
      .vanish = vanishing_point(game, values, symbols)};
  const TerrainFeeds feeds =
      terrain_feeds(casters != nullptr, skip_terrain_surfaces(), needs_.reflections);
  // Terrain is marked for reflection just on roads that trace rays: the software renderer, or any
  // renderer with ray tracing on.
  const bool rays =
      settings_.renderer == simulation::RendererMode::kSoftware || settings_.ray_tracing;
  // A null surface or scene pointer switches that feed off. Surfaces also need the frame's own
  // surface buffer to be in use, whatever the feeds say.
  patches_ = terrain_.run(terrain, environment_,
                          {.scene_layer = &r.scene_layer,
                           .surfaces = feeds.surfaces && values.surfaces_on ? &r.surfaces : nullptr,
                           .scene = feeds.scene ? casters : nullptr,
                           .recordings = &r.recordings,
                           .unbatched = values.gpu.unbatched_terrain,
                           .reflection = settings_.reflective_surfaces != 0 && rays,
                           .fast_raster = values.gpu.boxed_model_raster});
  environment_seconds_ = time.environment_seconds;
  // The script's frame count decides, not `time.frame`, as the limit counts over all runs of the
  // test.
  final_frame_ = diagnostics_.final_frame(time.script_frame);
  if (final_frame_) {
    // Reset first, so a final frame that drew no enhanced terrain leaves no record instead of an
    // older one.
    terrain_record_.reset();
    if (const std::optional<uint32_t> material = terrain_.drawn_material()) {
      terrain_record_ = {
          .material = *material, .patches = patches_, .submissions = terrain_.submissions()};
    }
  }
  // Models draw their flat shadows just when no rays will trace them, otherwise a model would be
  // shadowed twice.
  return {.casters = casters, .flat_shadows = !needs_.ray_shadows};
}

void SceneryStage::after_models(const simulation::GameSimulation& game, const FrameValues& values,
                                const PresentationSymbols& symbols, FrameResources& r) {
  const uint32_t ray_scale = ray_image_scale(values.render_scale, full_resolution_rays());
  // The later steps get neither the game nor the frame values, so all they need is copied into
  // members here. Quality is 2 when ray tracing is off, whatever the option says.
  rays_ = {.eye = values.render_transform.position,
           .view = values.view_matrix,
           .ground = static_cast<int16_t>(values.shadow_height),
           .layer_width = r.scene_layer.logical_width(),
           .layer_height = r.scene_layer.logical_height(),
           .scale = ray_scale,
           .vanish = vanishing_point(game, values, symbols),
           .quality = settings_.ray_tracing ? settings_.ray_quality : 2U,
           .softness = settings_.softness};
  render_scale_ = values.render_scale;
  viewport_y_ = values.geometry.viewport_y;
  drop_shadows_on_ = values.drop_shadows_on;
  tunnel_ = values.frame_ppu.tunnel_background;
  reflection_settings_ = {.renderer = game.renderer_mode,
                          .ray_tracing = game.ray_tracing,
                          .reflective_surfaces = game.reflective_surfaces,
                          .effect = game.material_effect};
  water_caustics_ = game.water_caustics;
  colour_warp_ = symbols.m_colorwarp != 0 && game.map_vm.read_native_word(symbols.m_colorwarp) != 0;
  // Cleared because the pass below may be put off; until it runs, no geometry of the last frame
  // should remain.
  geometry_ = {};
  // The GPU renderer with a ray window and a recorded scene can trace against that scene, which is
  // not ready yet at this point. The pass is then left to a later call; in the other cases it runs
  // now, with no resident scene.
  waits_for_scene_ = ray_window_ != nullptr && r.recordings.recorded() &&
                     settings_.renderer == simulation::RendererMode::kGpu;
  if (!waits_for_scene_) select_shadow_pass(r, false, false);

  // Both are emptied before the early return, because `present_into` takes a non-null scene as the
  // sign that this frame has software reflections.
  reflection_ = {};
  surfaces_ = {};
  if (!needs_.reflections || !values.surfaces_on) return;
  const std::optional<render::shadows::ReceiverPlane> plane = receiver_plane();
  // Points at the stage's own scene, so the reflection settings hold good just as long as the
  // stage and this frame's casters do.
  reflection_.scene = &shadows_.scene();
  reflection_.settings =
      software_reflection_settings({.reflective_surfaces = settings_.reflective_surfaces,
                                    .water = water_present(environment_.kind, environment_.regions),
                                    .surface_width = r.surfaces.width,
                                    .surface_height = r.surfaces.height,
                                    .render_scale = values.render_scale,
                                    .viewport_y = values.geometry.viewport_y,
                                    .vanish = rays_.vanish,
                                    .receiver = plane});
  // The surface buffer is placed by the viewport row in output pixels: row 8 at scale 4 gives 32.
  surfaces_ = {.buffer = &r.surfaces,
               .dx = 0,
               .dy = values.geometry.viewport_y * static_cast<int32_t>(values.render_scale)};
}

// The shadow pass's plane wins when there is one. In a tunnel without one the result is empty;
// elsewhere the plane is worked out afresh from the stored ray inputs, so `after_models` must have
// run.
std::optional<render::shadows::ReceiverPlane> SceneryStage::receiver_plane() const {
  // Without a shadow pass the ground plane still receives reflected rays, outside tunnels.
  if (shadows_.plane() || tunnel_) return shadows_.plane();
  return shadow_rays(rays_).plane;
}

bool SceneryStage::submit_reflection_request(std::span<const render::Rgba8> palette,
                                             const render::GpuBackgroundDraw* background,
                                             uint8_t brightness, GpuReflectionOutput& output) {
  // Emptied before any return, so a refused request cannot leave the last frame's result in
  // `output`.
  output = {};
  if (ray_window_ == nullptr || settings_.renderer != simulation::RendererMode::kGpu) return false;
  // Reflections the presentation would apply at strength 0 are not asked for: the window would
  // flush its renderer for them every frame.
  if (reflection_strength(reflection_settings_).strength == 0) return false;
  // Taken now, after the shadow request: a frame that waited for its scene has its plane only
  // since then.
  const std::optional<render::shadows::ReceiverPlane> receiver = receiver_plane();
  // Kept in a local because the request takes a pointer to it; it lives until the call below
  // returns. Without water the pointer is null.
  const std::optional<render::shadows::RayWater> water =
      ray_water({.settings = reflection_settings_,
                 .ground = environment_.kind,
                 .materials = &environment_.regions,
                 .receiver = receiver.has_value(),
                 .time = environment_seconds_,
                 .eye = rays_.eye,
                 .view = rays_.view,
                 .brightness = brightness,
                 .caustics = water_caustics_});
  // The `app::` is required: inside the class the bare name finds this member function and hides
  // the free one.
  return app::submit_reflection_request(*ray_window_,
                                        {.settings = reflection_settings_,
                                         .camera = shadow_rays(rays_).camera,
                                         .palette = palette,
                                         .background = background,
                                         .receiver = receiver,
                                         .water = water ? &*water : nullptr,
                                         .render_scale = render_scale_,
                                         .viewport_y = viewport_y_,
                                         .last_frame = final_frame_,
                                         .colour_warp = colour_warp_},
                                        output);
}

// The two disable switches work in any run. The reference check, the mask capture and the stereo
// download take effect in a test run and are reported as off elsewhere, even if set.
ShadowSwitches SceneryStage::shadow_switches() const {
  const bool test_run = diagnostics_.test_run;
  return {.disable_dxr = diagnostics_.disable_dxr,
          .disable_portable = diagnostics_.disable_portable_shadows,
          .shadow_reference = test_run && kShadowReference.on(),
          .shadow_mask = test_run && diagnostics_.shadow_mask.has_value(),
          .stereo_shadow_download = test_run && diagnostics_.stereo_shadow_download,
          .test_run = test_run};
}

// Called from `after_models`, or later when that step waited for the scene. The software renderer
// is given no window, which keeps the GPU roads closed to it, and an unrecorded frame has a null
// recording. The result tells whether `shadows_` made a pass, not whether a CPU mask exists.
bool SceneryStage::select_shadow_pass(FrameResources& r, bool scene_resident, bool mono_only) {
  const bool recorded = r.recordings.recorded();
  const bool gpu = settings_.renderer == simulation::RendererMode::kGpu;
  const ShadowRoadFrame road{.window = gpu ? ray_window_ : nullptr,
                             .recording = recorded ? &r.recordings.scene() : nullptr,
                             .scene_resident = scene_resident,
                             .resident_permitted = r.recordings.resident_casters_permitted(),
                             .mono_only = mono_only,
                             .switches = shadow_switches()};
  const bool made =
      shadows_.select_shadow_pass(settings_, needs_, drop_shadows_on_, rays_, &r.workers, road);
  // Resident casters stood for the shadows; the fog and the reflections trace the CPU scene.
  if (needs_.receivers() && !shadows_.casters_collected()) {
    // Collect before building: the scene is made ready for rays from the casters it holds at that
    // moment.
    shadows_.collect_cpu_casters(road.recording);
    shadows_.scene().build();
  }
  if (final_frame_) trace_final_shadows(&r.workers);
  // Read after the pass, so the geometry describes the camera that goes with this frame's mask.
  geometry_ = shadow_mask_geometry(shadows_.camera(), rays_.scale, render_scale_, viewport_y_);
  return made;
}

// Writes the final frame's evidence when the GPU trace switch is on. The reference check comes
// first and applies to GPU masks alone, as a CPU mask would be compared with its own method. The
// receiver counts and the picture need mask bytes and are skipped without them.
void SceneryStage::trace_final_shadows(render::RowWorkers* workers) {
  if (!kTraceGpu.on()) return;
  const render::shadows::Camera& camera = shadows_.camera();
  // A mask made on the GPU, by hardware rays or the portable pass, is checked against the CPU's.
  if (shadows_.has_mask() && (shadows_.hardware_result() || shadows_.gpu_mask()) &&
      shadow_switches().shadow_reference) {
    for (const std::string& line :
         shadow_reference_lines(shadows_.scene(), camera, shadows_.light(), shadows_.plane(),
                                shadows_.mask(), workers)) {
      diagnostics::write_line(line);
    }
  }
  if (!shadows_.has_mask()) return;
  diagnostics::write_line(
      shadow_receivers_line(classify_shadow_receivers(shadows_.scene(), camera, shadows_.mask())));
  if (!diagnostics_.shadow_mask) return;
  try {
    write_shadow_mask(shadows_.mask(), camera.width, camera.height, *diagnostics_.shadow_mask);
  } catch (const std::exception& error) {
    // A capture that cannot be written costs the capture, not the run.
    if (!std::exchange(mask_warned_, true)) {
      // The exchange sets the flag and returns its old value, so the first failure warns and later
      // ones stay quiet.
      diagnostics::warning(std::string("shadow mask capture failed: ") + error.what());
    }
  }
}

// A GPU mask is handed over through the window that owns it, and the CPU mask is the fallback;
// with neither, the shadow fields stay as the caller left them. The mask pointer refers to this
// stage, which must outlive the use of `effects`.
void SceneryStage::present_into(PresentationEffects& effects) const {
  if (shadows_.gpu_mask() && ray_window_ != nullptr) {
    effects.shadow_owner = ray_window_->shadow_owner(RaySlot::kMono);
    effects.shadow_geometry = geometry_;
  } else if (shadows_.has_mask()) {
    effects.shadow_mask = &shadows_.mask();
    effects.shadow_geometry = geometry_;
  }
  if (reflection_.scene != nullptr) {
    effects.reflection = reflection_;
    // Surfaces the caller has already set are kept; the stage's own fill the gap.
    if (effects.surfaces.buffer == nullptr) effects.surfaces = surfaces_;
  }
}

// Collects what each eye can show, with the eye number doubling as its ray slot. Owner and mask
// are tested separately, so an eye may have both, one or neither; an empty mask is left out, and
// its pointer then keeps the default.
SceneryStage::EyeShadows SceneryStage::eye_shadows() const {
  EyeShadows out;
  for (uint32_t eye = 0; eye < 2; ++eye) {
    if (shadows_.eye_resident(eye) && ray_window_ != nullptr) {
      out.owners[eye] = ray_window_->shadow_owner(static_cast<RaySlot>(eye));
    }
    if (shadows_.eye_has_mask(eye) && !shadows_.eye_mask(eye).empty()) {
      out.masks[eye] = &shadows_.eye_mask(eye);
    }
  }
  return out;
}

}  // namespace zorvane::app
