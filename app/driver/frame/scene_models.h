// Scene assembly's model step: the frame's pose inputs read once from the game, then the drop
// shadows and the model pass over the visible-object list, on the software road.
#pragma once

#include "app/driver/frame/model_pass.h"

namespace zorvane::simulation {
class GameSimulation;
}

namespace zorvane::app {

struct FrameResources;
struct FrameValues;
struct PresentationSymbols;

// The per-frame inputs of every pose and frame choice.
ModelPassFrame model_pass_frame(const simulation::GameSimulation& game, const FrameValues& values,
                                const PresentationSymbols& symbols,
                                const simulation::MatrixQ15& lighting);

// What the frame's ray passes ask of the model draws.
struct ModelPassScenery {
  render::shadows::Scene* casters = nullptr;  // none: the models cast no ray-traced shadows
  bool flat_shadows = true;                   // false while ray-traced shadows replace them
};

// Draws the frame's objects into the scene layer (and the controls screens' text layer).
void draw_scene_models(const simulation::GameSimulation& game, const FrameValues& values,
                       const PresentationSymbols& symbols, const simulation::MatrixQ15& lighting,
                       FrameResources& resources, const ModelPassScenery& scenery = {});

}  // namespace zorvane::app
