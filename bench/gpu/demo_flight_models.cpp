/*
 * Plays the demo into its first level, then prepares and assembles one frame for the GPU renderer
 * and keeps the result. One constructor runs the whole chain: launch, ticks, preparation,
 * assembly, then a copy of the model records out of the scene recording. Both public functions
 * read the same cache of frames, one per scale, so the model list and the scale 1 recording come
 * from one frame.
 */
#include "bench/gpu/demo_flight_models.h"

#include <array>
#include <memory>
#include <stdexcept>
#include <variant>

#include "app/driver/frame/frame_preparation.h"
#include "app/driver/frame/frame_resources.h"
#include "app/driver/frame/presentation_symbols.h"
#include "simulation/game/game_simulation.h"
#include "tests/app/driver/frame/scene_steps.h"
#include "tests/support/demo_editions.h"
#include "tests/support/demo_game.h"

namespace zorvane::bench {

namespace {

constexpr uint8_t kFlightModelsLevel = 11;  // LEVEL1_1 in the level select
constexpr int kFlightModelsTicks = 60;

// Everything the recorded draws point into, kept for the program.
struct FlightModels {
  // Declared first, so it is built before the members made from it and destroyed after them.
  zorvane::testing::DemoEdition demo = zorvane::testing::demo_edition(false);
  std::unique_ptr<zorvane::testing::DemoGame> run;
  std::unique_ptr<app::FrameResources> resources;
  std::unique_ptr<app::FramePreparation> preparation;
  std::unique_ptr<app::SceneAssembly> scene;
  std::vector<render::GpuModelDraw> draws;

  explicit FlightModels(uint32_t scale) {
    run = std::make_unique<zorvane::testing::DemoGame>(
        demo, zorvane::testing::DemoSoundPorts::kConsoleEcho, "BOOT");
    run->launch_level(kFlightModelsLevel, 100);
    if (run->game.flow_state != simulation::GameFlowState::kLevel) {
      throw std::runtime_error("the demo's first level did not start");
    }
    for (int i = 0; i < kFlightModelsTicks; ++i) run->tick(0);
    simulation::GameSimulation& game = run->game;
    // Switched only after the ticks, and before preparation and assembly read the game.
    game.renderer_mode = simulation::RendererMode::kGpu;
    const app::PresentationSymbols symbols =
        app::bind_presentation_symbols(demo.symbols, false, false);
    resources = std::make_unique<app::FrameResources>(demo.rom, demo.symbols, scale);
    resources->workers.set_worker_count(1);
    preparation = std::make_unique<app::FramePreparation>(*resources, symbols);
    scene = std::make_unique<app::SceneAssembly>(*resources, symbols);
    const app::FrameRequest request{
        .frame_number = 2, .tick = 1, .canvas_width = 256, .native_gpu_enabled = true};
    preparation->prepare(game, request);
    app::assemble_scene(*scene, game, *preparation, request);
    // Other record kinds give a null pointer here and are passed over; the models keep their
    // recorded order.
    for (const render::GpuDrawRecord& record : resources->recordings.scene().draws) {
      if (const auto* model = std::get_if<render::GpuModelDraw>(&record)) draws.push_back(*model);
    }
  }
};

// The frame at `scale`, made at its first use and kept for the program.
const FlightModels& flight_models(uint32_t scale) {
  // Indexed by the scale itself: five slots serve scales 1 to 4 and slot 0 stays empty.
  static std::array<const FlightModels*, 5> frames{};
  if (scale < 1 || scale >= frames.size()) throw std::runtime_error("demo flight scale 1 to 4");
  // Never deleted, so references handed out stay valid. If construction throws, the slot stays
  // null and the next call tries again.
  if (frames[scale] == nullptr) frames[scale] = new FlightModels(scale);
  return *frames[scale];
}

}  // namespace

const std::vector<render::GpuModelDraw>& demo_flight_models() {
  return flight_models(1).draws;
}

const render::GpuSceneRecording& demo_flight_recording(uint32_t scale) {
  return flight_models(scale).resources->recordings.scene();
}

}  // namespace zorvane::bench
