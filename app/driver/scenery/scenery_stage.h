// Scene assembly's scenery on the software road: before the model draws, the frame's environment
// request (backdrop, ground and materials) and the enhanced terrain; after them, the shadow
// request; then the presentation's share of both.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "app/driver/frame/scene_models.h"
#include "app/driver/scenery/reflection_request.h"
#include "app/driver/scenery/scenery_diagnostics.h"
#include "app/driver/scenery/scenery_request.h"
#include "app/driver/scenery/shadow_frame.h"
#include "app/driver/scenery/terrain_frame.h"
#include "app/window/presentation_effects.h"

namespace zorvane::simulation {
class GameSimulation;
}

namespace zorvane::app {

struct FrameResources;
struct FrameValues;
struct PresentationSymbols;

// The shadow settings of the run's game.
ShadowSettings shadow_settings(const simulation::GameSimulation& game);

// Where the terrain's patches feed besides the scene layer: the caster scene when the frame
// gathers casters; the surface samples always, or, with the development switch that skips them,
// only while casters are gathered or software reflections read them.
struct TerrainFeeds {
  bool scene = false;
  bool surfaces = false;
};
TerrainFeeds terrain_feeds(bool casters, bool skip_surfaces, bool software_reflections);

// Where the ray image lies in the presented frame: below the scene layer's first row, sampled
// at the ray scale.
ShadowMaskGeometry shadow_mask_geometry(const render::shadows::Camera& camera, uint32_t ray_scale,
                                        uint32_t render_scale, int32_t viewport_y);

// The software reflections of a frame whose surface samples cover the scene layer: its pixel
// grid at the render scale, below the scene layer's first row, with strength and quality from
// the settings and the ground plane the reflected rays may meet.
struct SoftwareReflectionInputs {
  uint32_t reflective_surfaces = 0;
  bool water = false;  // the ground is water
  uint32_t surface_width = 0;
  uint32_t surface_height = 0;
  uint32_t render_scale = 1;
  int32_t viewport_y = 16;
  std::array<double, 2> vanish{};
  std::optional<render::shadows::ReceiverPlane> receiver{};
};
render::SoftwareReflectionSettings software_reflection_settings(const SoftwareReflectionInputs& in);

// The frame's number and the environment clock's time (seconds) the backdrops animate by.
struct SceneryTime {
  uint64_t frame = 0;
  uint64_t script_frame = 0;  // counted over the process's runs, for the test run's last frame
  float environment_seconds = 0;
};

class SceneryStage {
 public:
  explicit SceneryStage(SceneryRequest& request, SceneryDiagnostics diagnostics = {})
      : request_(request), diagnostics_(std::move(diagnostics)) {}

  ModelPassScenery before_models(const simulation::GameSimulation& game, const FrameValues& values,
                                 const PresentationSymbols& symbols, const SceneryTime& time,
                                 FrameResources& r);
  // Runs the shadow request unless the frame waits for its scene's submission (a recorded
  // frame with a ray window attached), when composition runs it.
  void after_models(const simulation::GameSimulation& game, const FrameValues& values,
                    const PresentationSymbols& symbols, FrameResources& r);
  // The frame's shadow request, once the fate of its recorded scene is known; with `mono_only`
  // again after a stereo fall-back, so that a mono mask exists. True when a mask was made.
  bool select_shadow_pass(FrameResources& r, bool scene_resident, bool mono_only);
  // The frame last assembled left its shadow request to composition.
  bool shadows_wait_for_scene() const { return waits_for_scene_; }
  // The frame's GPU reflection request, run by composition after the shadow request: the water
  // description, then the window's mono reflections into `output`, which stays cleared when the
  // window traced nothing. Only frames on the GPU renderer with a ray window and reflections of
  // some strength (RAY_TRACING and REFLECTIVE_SURFACES on) ask. `palette`: the
  // frame's final colours; `background`: the deferred background's draw, when the frame has one;
  // `brightness`: the frame's, 0-15.
  bool submit_reflection_request(std::span<const render::Rgba8> palette,
                                 const render::GpuBackgroundDraw* background, uint8_t brightness,
                                 GpuReflectionOutput& output);
  // The plane reflected rays may meet: the shadow request's ground plane, or outside tunnels the
  // ground plane of the frame's rays when the request left none.
  std::optional<render::shadows::ReceiverPlane> receiver_plane() const;

  // The window's ray passes; none (the default) keeps the shadows off the GPU back ends.
  void attach_ray_window(RayWindow* window) { ray_window_ = window; }

  // The shadow mask (on the CPU, or the owner of the resident one) and the software
  // reflections of the frame last assembled (the environment request reaches the presentation
  // through the composition).
  void present_into(PresentationEffects& effects) const;
  // The per-eye masks of a stereo frame: the owner of each eye's resident mask, and each eye's
  // CPU mask (none when empty).
  struct EyeShadows {
    std::array<std::optional<uint64_t>, 2> owners{};
    std::array<const std::vector<uint8_t>*, 2> masks{};
  };
  EyeShadows eye_shadows() const;

  const render::EnvironmentEffects& environment() const { return environment_; }
  const ShadowFrame& shadows() const { return shadows_; }
  // What the frame last assembled gathered casters for.
  const CasterNeeds& needs() const { return needs_; }
  size_t terrain_patches() const { return patches_; }
  // The terrain the run's final frame drew; none when it drew none.
  const std::optional<TerrainRecord>& terrain_record() const { return terrain_record_; }

 private:
  // The final frame's shadow lines, reference checks and mask picture.
  void trace_final_shadows(render::RowWorkers* workers);
  ShadowSwitches shadow_switches() const;

  SceneryRequest& request_;
  SceneryDiagnostics diagnostics_;
  bool final_frame_ = false;
  bool mask_warned_ = false;
  std::optional<TerrainRecord> terrain_record_;
  render::EnvironmentEffects environment_;
  TerrainFrame terrain_;
  ShadowFrame shadows_;
  ShadowSettings settings_;
  CasterNeeds needs_;
  RayWindow* ray_window_ = nullptr;
  ShadowRayInputs rays_;
  uint32_t render_scale_ = 1;
  int32_t viewport_y_ = 0;
  bool drop_shadows_on_ = false;
  bool waits_for_scene_ = false;
  bool tunnel_ = false;
  // What the GPU reflection request reads of the frame besides the rays.
  ReflectionSettings reflection_settings_;
  float environment_seconds_ = 0;
  uint32_t water_caustics_ = 0;
  bool colour_warp_ = false;
  ShadowMaskGeometry geometry_;
  ReflectionRequest reflection_;
  SurfaceSamples surfaces_;
  size_t patches_ = 0;
};

}  // namespace zorvane::app
