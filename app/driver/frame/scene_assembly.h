// Scene assembly: on the scene road, once frame preparation has set the frame's stage, the
// console layers go into the canvas and the dust or grid into the scene layer; the visible
// objects are gathered and their models drawn; the overlays (HUD, portraits, messages) come
// last. The frame road calls the steps in this order, with the scenery stage's requests before
// and after the model draws.
#pragma once

#include <cstdint>

#include "app/driver/frame/console_layers.h"
#include "app/driver/frame/scene_models.h"

namespace zorvane::simulation {
class GameSimulation;
}

namespace zorvane::app {

struct FrameResources;
struct FrameValues;
struct PresentationSymbols;
class TickPresentationPair;

class SceneAssembly {
 public:
  SceneAssembly(FrameResources& resources, const PresentationSymbols& symbols);

  void draw_console_layers(const simulation::GameSimulation& game, const FrameValues& values,
                           uint64_t frame_number);
  // The dust, or the grid: `grid_lines` draws the connected lines wherever dots are drawn.
  void draw_dust(const simulation::GameSimulation& game, const FrameValues& values,
                 bool grid_lines);
  // The frame's visible-object list, interpolated between the two ticks.
  void gather_objects(const simulation::GameSimulation& game, const FrameValues& values,
                      const TickPresentationPair& ticks);
  void draw_models(const simulation::GameSimulation& game, const FrameValues& values,
                   const TickPresentationPair& ticks, const ModelPassScenery& scenery = {});
  void draw_overlays(const simulation::GameSimulation& game, const FrameValues& values,
                     const TickPresentationPair& ticks, bool hud_editor_open);

  const ConsoleLayers& console_layers() const { return console_; }

 private:
  FrameResources& r_;
  const PresentationSymbols& symbols_;
  ConsoleLayers console_;
};

}  // namespace zorvane::app
