// Scene assembly without the scenery stage, its steps in the frame road's order, for tests that
// prepare frames in process.
#pragma once

#include "app/driver/frame/frame_preparation.h"
#include "app/driver/frame/scene_assembly.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {

inline void assemble_scene(SceneAssembly& scene, const simulation::GameSimulation& game,
                           const FramePreparation& preparation, const FrameRequest& request,
                           bool grid_lines = false) {
  const FrameValues& values = preparation.values();
  scene.draw_console_layers(game, values, request.frame_number);
  scene.draw_dust(game, values, grid_lines);
  scene.gather_objects(game, values, preparation.ticks());
  scene.draw_models(game, values, preparation.ticks());
  scene.draw_overlays(game, values, preparation.ticks(), request.hud_editor_open);
}

}  // namespace zorvane::app
