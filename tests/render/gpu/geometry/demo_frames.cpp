#include "tests/render/gpu/geometry/demo_frames.h"

#include <stdexcept>
#include <variant>

#include "app/driver/frame/frame_composition.h"
#include "app/driver/frame/frame_preparation.h"
#include "app/driver/frame/frame_resources.h"
#include "app/driver/frame/presentation_symbols.h"
#include "render/scene/scene_recording.h"
#include "simulation/game/game_simulation.h"
#include "tests/app/driver/frame/scene_steps.h"
#include "tests/support/demo_editions.h"
#include "tests/support/demo_game.h"

namespace zorvane::render::testing {

namespace {

using zorvane::testing::DemoGame;
using zorvane::testing::DemoSoundPorts;

constexpr uint8_t kFirstLevel = 11;  // LEVEL1_1 in the level select
constexpr int kFlightTicks = 60;
constexpr int kTitleTicks = 150;

}  // namespace

DemoFrameCapture capture_demo_frame(DemoScreen screen, uint32_t scale, bool record_backgrounds) {
  static const zorvane::testing::DemoEdition demo = zorvane::testing::demo_edition(false);
  const bool flight = screen == DemoScreen::kFlight;
  DemoGame run(demo, DemoSoundPorts::kConsoleEcho, flight ? "BOOT" : "TITLEMAP");
  if (flight) {
    run.launch_level(kFirstLevel, 100);
    if (run.game.flow_state != simulation::GameFlowState::kLevel) {
      throw std::runtime_error("the demo's first level did not start");
    }
  }
  for (int i = 0; i < (flight ? kFlightTicks : kTitleTicks); ++i) run.tick(0);
  simulation::GameSimulation& game = run.game;
  game.renderer_mode = simulation::RendererMode::kSoftware;
  game.render_scale = static_cast<simulation::RenderScale>(scale - 1);

  const app::PresentationSymbols symbols =
      app::bind_presentation_symbols(demo.symbols, false, false);
  app::FrameResources resources(demo.rom, demo.symbols, scale);
  resources.workers.set_worker_count(1);
  const EnvironmentEffects environment;
  auto effects = std::make_unique<app::PresentationEffects>();
  // A first frame settles the framebuffers' sizes; the recorded one is drawn by a preparation of
  // its own, whose layer caches are empty, so that every layer is drawn into the recorder.
  {
    app::FramePreparation settling(resources, symbols);
    app::SceneAssembly scene(resources, symbols);
    app::FrameComposer composer(resources, symbols);
    const app::FrameRequest request{.frame_number = 1, .tick = 1, .canvas_width = 256};
    settling.prepare(game, request);
    app::assemble_scene(scene, game, settling, request);
    composer.compose(game, settling.values(), settling.ticks(), {}, environment, *effects);
  }
  app::FramePreparation preparation(resources, symbols);
  app::SceneAssembly scene_assembly(resources, symbols);
  app::FrameComposer composer(resources, symbols);
  const auto draw = [&](uint64_t frame) {
    const app::FrameRequest request{.frame_number = frame, .tick = 1, .canvas_width = 256};
    preparation.prepare(game, request);
    app::assemble_scene(scene_assembly, game, preparation, request);
    composer.compose(game, preparation.values(), preparation.ticks(), {}, environment, *effects);
  };

  Framebuffer& canvas = resources.canvas;
  Framebuffer& scene = resources.scene_layer;
  DemoFrameCapture capture{canvas.width,
                           canvas.height,
                           canvas.scale,
                           RasterCommands(canvas.width, canvas.height),
                           RasterCommands(scene.width, scene.height),
                           {}};
  GpuSceneRecording recording;
  recording.reset(canvas.width, canvas.height);
  recording.raster = &capture.commands;
  // The snapshot the layers are drawn from lives in the preparation's values.
  recording.ppu = std::shared_ptr<const simulation::TaviPpuState>(std::shared_ptr<void>(),
                                                                  &preparation.values().frame_ppu);
  if (record_backgrounds) resources.backgrounds.bindings[0] = {&recording, &canvas};
  canvas.recorder = &capture.commands;
  scene.recorder = &capture.scene_commands;
  draw(2);
  canvas.recorder = nullptr;
  scene.recorder = nullptr;
  resources.backgrounds.bindings[0] = {};

  const auto snapshot =
      std::make_shared<const simulation::TaviPpuState>(preparation.values().frame_ppu);
  for (const GpuDrawRecord& record : recording.draws) {
    if (const auto* background = std::get_if<GpuBackgroundDraw>(&record)) {
      GpuBackgroundDraw owned = *background;
      owned.ppu = snapshot;
      capture.backgrounds.push_back(std::move(owned));
    }
  }
  return capture;
}

}  // namespace zorvane::render::testing
