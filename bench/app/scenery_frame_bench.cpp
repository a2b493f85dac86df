// The enhanced software frame of a flight in the demo's first level: frame preparation with the
// scenery stage (environment request, terrain, models, shadow request), then the environment
// pass into the expanded frame, at render scale 4 (the second argument is the row-worker count).
// The first argument picks the scenery: 0 the enhanced ground's terrain over water, 1 a space
// backdrop behind the flight. The game stands still, so every iteration prepares the same tick.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <vector>

#include "app/driver/frame/frame_preparation.h"
#include "app/driver/frame/frame_resources.h"
#include "app/driver/frame/presentation_symbols.h"
#include "app/driver/frame/scene_assembly.h"
#include "app/driver/scenery/scenery_stage.h"
#include "render/environment/environment_pass.h"
#include "render/post/rgba_expansion.h"
#include "tests/support/demo_game.h"
#include "tests/support/demo_scenery.h"

namespace {

using zorvane::simulation::GameFlowState;
namespace app = zorvane::app;

constexpr uint8_t kFirstLevel = 11;  // LEVEL1_1 in the level select
constexpr uint32_t kScale = 4;

void BM_EnhancedSoftwareFrame(benchmark::State& state) {
  const bool backdrop = state.range(0) == 1;
  const zorvane::testing::DemoEdition& demo = zorvane::testing::demo_with_backgrounds();
  zorvane::testing::DemoGame run(demo, zorvane::testing::DemoSoundPorts::kConsoleEcho);
  run.launch_level(kFirstLevel, 100);
  for (int i = 0; i < 60; ++i) run.tick(0);
  zorvane::simulation::GameSimulation& game = run.game;
  if (game.flow_state != GameFlowState::kLevel) throw std::runtime_error("no flight");
  game.set_environment(backdrop ? std::array<uint8_t, 6>{0, 0, 0, 1, 0, 0}
                                : std::array<uint8_t, 6>{1, 1, 0, 0, 0, 0});
  game.map_vm.bridge().write16(
      run.address("CURRENTBG"),
      backdrop ? zorvane::testing::kDemoDebrisBackground : zorvane::testing::kDemoWaterBackground);
  run.tick(0);
  game.map_vm.bridge().write16(run.address("SHADOWHEIGHT"), 135);
  game.renderer_mode = zorvane::simulation::RendererMode::kSoftware;
  game.render_scale = static_cast<zorvane::simulation::RenderScale>(kScale - 1);

  const app::PresentationSymbols symbols =
      app::bind_presentation_symbols(demo.symbols, true, false);
  app::FrameResources resources(demo.rom, demo.symbols, kScale);
  resources.workers.set_worker_count(static_cast<uint32_t>(state.range(1)));
  app::FramePreparation preparation(resources, symbols);
  app::SceneryRequest request(demo.symbols);
  app::SceneryStage stage(request);
  app::SceneAssembly scene(resources, symbols);
  uint64_t frame = 0;
  std::vector<uint8_t> rgba;
  app::FrameRequest frame_request{.tick = 1, .canvas_width = 256};
  for (auto _ : state) {
    frame_request.frame_number = frame;
    preparation.prepare(game, frame_request);
    // Scene assembly with the scenery stage around the model draws, as the frame road calls it.
    const app::FrameValues& values = preparation.values();
    scene.draw_console_layers(game, values, frame);
    scene.draw_dust(game, values, false);
    scene.gather_objects(game, values, preparation.ticks());
    const app::ModelPassScenery scenery =
        stage.before_models(game, values, symbols, {.frame = frame}, resources);
    scene.draw_models(game, values, preparation.ticks(), scenery);
    stage.after_models(game, values, symbols, resources);
    scene.draw_overlays(game, values, preparation.ticks(), false);
    zorvane::render::expand_rgba(resources.canvas, rgba, preparation.palette(), resources.workers);
    zorvane::render::apply_environment(stage.environment(), resources.canvas, rgba,
                                       &resources.workers);
    benchmark::DoNotOptimize(rgba.data());
    ++frame;
  }
  if (backdrop ? request.picture_index(stage.environment()) != 20u : stage.terrain_patches() == 0)
    state.SkipWithError("the scenery did not show");
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_EnhancedSoftwareFrame)->Args({0, 2})->Args({1, 2})->Unit(benchmark::kMillisecond);

}  // namespace
