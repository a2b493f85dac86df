// Frame preparation and composition of a flight frame of the demo's first level: the frame's
// geometry, the interpolated picture-unit copy and camera, the console layers, the dust, the
// models, the overlays, the composition with its palette and the effect request, at render scales 1
// and 4 on the software road (the second argument is the row-worker count). The game stands still,
// so every iteration prepares the same tick's frame at 60 frames per second (the console layers are
// drawn each time).
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

#include "app/driver/frame/frame_composition.h"
#include "app/driver/frame/frame_preparation.h"
#include "app/driver/frame/frame_resources.h"
#include "app/driver/frame/presentation_symbols.h"
#include "simulation/game/game_simulation.h"
#include "tests/app/driver/frame/scene_steps.h"
#include "tests/support/demo_editions.h"
#include "tests/support/demo_game.h"

namespace {

using zorvane::simulation::GameFlowState;

constexpr uint8_t kFirstLevel = 11;  // LEVEL1_1 in the level select

void BM_PrepareFlightFrame(benchmark::State& state) {
  const auto scale = static_cast<uint32_t>(state.range(0));
  const zorvane::testing::DemoEdition demo = zorvane::testing::demo_edition(false);
  zorvane::testing::DemoGame run(demo, zorvane::testing::DemoSoundPorts::kConsoleEcho);
  run.launch_level(kFirstLevel, 100);
  for (int i = 0; i < 60; ++i) run.tick(0);
  zorvane::simulation::GameSimulation& game = run.game;
  if (game.flow_state != GameFlowState::kLevel) throw std::runtime_error("no flight");
  game.renderer_mode = zorvane::simulation::RendererMode::kSoftware;
  game.render_scale = static_cast<zorvane::simulation::RenderScale>(scale - 1);

  const zorvane::app::PresentationSymbols symbols =
      zorvane::app::bind_presentation_symbols(demo.symbols, false, false);
  zorvane::app::FrameResources resources(demo.rom, demo.symbols, scale);
  resources.workers.set_worker_count(static_cast<uint32_t>(state.range(1)));
  zorvane::app::FramePreparation preparation(resources, symbols);
  zorvane::app::SceneAssembly scene(resources, symbols);
  zorvane::app::FrameComposer composer(resources, symbols);
  const zorvane::render::EnvironmentEffects environment;
  auto effects = std::make_unique<zorvane::app::PresentationEffects>();
  zorvane::app::FrameRequest request{.tick = 1, .canvas_width = 256};
  for (auto _ : state) {
    preparation.prepare(game, request);
    zorvane::app::assemble_scene(scene, game, preparation, request);
    composer.compose(game, preparation.values(), preparation.ticks(), {}, environment, *effects);
    benchmark::DoNotOptimize(resources.canvas.pixels.data());
    ++request.frame_number;
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_PrepareFlightFrame)
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({4, 2})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
