// One run's frame stack with the scenery stage around the model draws, as the frame road has
// it, for the tests of recorded flight frames.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "app/driver/frame/frame_composition.h"
#include "app/driver/frame/frame_preparation.h"
#include "app/driver/frame/frame_resources.h"
#include "app/driver/frame/gpu_scene_road.h"
#include "app/driver/frame/presentation_symbols.h"
#include "app/driver/frame/scene_assembly.h"
#include "app/driver/scenery/scenery_stage.h"
#include "tests/support/demo_editions.h"
#include "tests/support/demo_game.h"

namespace zorvane::app {

// The first level a second in on the GPU renderer with RAY_TRACING on, the ship flying low enough
// to cast a shadow: the flight of the GPU ray-pass tests.
inline void low_ray_traced_flight(testing::DemoGame& demo) {
  demo.launch_level(11, 100);  // LEVEL1_1 in the level select
  for (int i = 0; i < 60; ++i) demo.tick(0);
  demo.game.renderer_mode = simulation::RendererMode::kGpu;
  demo.game.ray_tracing = true;
  demo.game.map_vm.bridge().write8(demo.address("PLAYERFLYMODE"), 0x08);
}

// Draws one frame of a flight at tick 61 on a 256-wide canvas through `road`.
struct SceneryFrames {
  explicit SceneryFrames(const testing::DemoEdition& demo, SceneryDiagnostics diagnostics = {})
      : symbols(bind_presentation_symbols(demo.symbols, true, false)),
        resources(demo.rom, demo.symbols, 1),
        preparation(resources, symbols),
        scene(resources, symbols),
        composer(resources, symbols),
        request(demo.symbols),
        stage(request, std::move(diagnostics)) {}

  void draw(simulation::GameSimulation& game, GpuSceneRoad& road, GpuRoadSwitches switches = {}) {
    const FrameRequest frame{.tick = 61,
                             .canvas_width = 256,
                             .native_gpu_enabled = road.native_gpu_enabled(),
                             .gpu_switches = switches};
    ASSERT_EQ(preparation.prepare(game, frame), FrameRoad::kScene);
    const FrameValues& values = preparation.values();
    scene.draw_console_layers(game, values, 0);
    scene.draw_dust(game, values, false);
    scene.gather_objects(game, values, preparation.ticks());
    const ModelPassScenery scenery = stage.before_models(game, values, symbols, {}, resources);
    scene.draw_models(game, values, preparation.ticks(), scenery);
    stage.after_models(game, values, symbols, resources);
    scene.draw_overlays(game, values, preparation.ticks(), false);
    CompositionRequest composition;
    composition.gpu_road = &road;
    composer.compose(game, values, preparation.ticks(), composition, stage.environment(), *effects);
  }

  // The recorded terrain: model records without an object, in the terrain's own pixel layer.
  size_t terrain_records() const {
    const render::GpuSceneRecording& recording = resources.recordings.scene();
    return static_cast<size_t>(
        std::count_if(recording.draws.begin(), recording.draws.end(), [](const auto& record) {
          const auto* model = std::get_if<render::GpuModelDraw>(&record);
          return model != nullptr && !model->identity && model->pose.alternate_layer;
        }));
  }

  PresentationSymbols symbols;
  FrameResources resources;
  FramePreparation preparation;
  SceneAssembly scene;
  FrameComposer composer;
  std::unique_ptr<PresentationEffects> effects = std::make_unique<PresentationEffects>();
  SceneryRequest request;
  SceneryStage stage;
};

}  // namespace zorvane::app
