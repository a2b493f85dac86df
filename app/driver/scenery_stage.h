// Scene assembly's scenery on the software road: before the model draws, the frame's environment
// request (backdrop, ground and materials) and the enhanced terrain; after them, the shadow
// request; then the presentation's share of both.
#pragma once

#include <cstdint>

#include "app/driver/scene_models.h"
#include "app/driver/scenery_request.h"
#include "app/driver/shadow_frame.h"
#include "app/driver/terrain_frame.h"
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

// Where the ray image lies in the presented frame: below the scene layer's first row, sampled
// at the ray scale.
ShadowMaskGeometry shadow_mask_geometry(const render::shadows::Camera& camera, uint32_t ray_scale,
                                        uint32_t render_scale, int32_t viewport_y);

class SceneryStage {
 public:
  explicit SceneryStage(SceneryRequest& request) : request_(request) {}

  ModelPassScenery before_models(const simulation::GameSimulation& game, const FrameValues& values,
                                 const PresentationSymbols& symbols, uint64_t frame_number,
                                 FrameResources& r);
  void after_models(const simulation::GameSimulation& game, const FrameValues& values,
                    const PresentationSymbols& symbols, FrameResources& r);

  // The environment request and the CPU shadow mask of the frame last assembled.
  void present_into(PresentationEffects& effects) const;

  const render::EnvironmentEffects& environment() const { return environment_; }
  const TerrainFrame& terrain() const { return terrain_; }
  const ShadowFrame& shadows() const { return shadows_; }
  size_t terrain_patches() const { return patches_; }

 private:
  SceneryRequest& request_;
  render::EnvironmentEffects environment_;
  TerrainFrame terrain_;
  ShadowFrame shadows_;
  ShadowSettings settings_;
  CasterNeeds needs_;
  ShadowMaskGeometry geometry_;
  size_t patches_ = 0;
};

}  // namespace zorvane::app
