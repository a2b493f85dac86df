/*
 * Plays the demo to a chosen screen with scripted joypad input, draws it at the requested scale
 * and hands back what the drawing recorded. Both captures build a PlayedScreen, which ties the
 * running game to the driver's frame resources. The software capture draws twice: the first frame
 * settles the resources, the second runs with recorders attached to the canvas and the scene
 * layer. The GPU capture prepares one frame and picks its overlay draws out of the scene
 * recording. Scripts that wait for a level or an event throw std::runtime_error when it does not
 * come.
 */
#include "tests/render/gpu/geometry/demo_frames.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <variant>

#include "app/driver/frame/frame_composition.h"
#include "app/driver/frame/frame_preparation.h"
#include "app/driver/frame/frame_resources.h"
#include "app/driver/frame/presentation_symbols.h"
#include "render/scene/scene_recording.h"
#include "simulation/game/game_simulation.h"
#include "simulation/game/joypad_buttons.h"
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
constexpr int kClimbTicks = 72;   // the ship's highest steering offset, 360 units up
constexpr int kFightTicks = 600;  // at most, until an enemy explodes
constexpr int kBurstTicks = 4;
constexpr int kWarningTicks = 400;  // at most, until the guardian is announced
constexpr int kReadingTicks = 10;

// The edition is built on the first call and lives until the program ends, so references into its
// rom and symbols stay valid from one capture to the next.
const zorvane::testing::DemoEdition& retail_demo() {
  static const zorvane::testing::DemoEdition demo = zorvane::testing::demo_edition(false);
  return demo;
}

// The two first-level screens start from BOOT because play_to launches their level itself;
// kSpaceFlight starts in its level's map, so play_to only checks that the level is running.
const char* start_map(DemoScreen screen) {
  if (screen == DemoScreen::kTitle) return "TITLEMAP";
  return screen == DemoScreen::kSpaceFlight ? "LEVEL1_2" : "BOOT";
}

void expect_level(const DemoGame& run, const char* what) {
  if (run.game.flow_state != simulation::GameFlowState::kLevel) {
    throw std::runtime_error(std::string(what) + " did not start");
  }
}

// Climbs as high as the ship goes (the ground grid, level with the eye at the path's height,
// spreads out below it), then fires while weaving until a hit enemy bursts into particles, and
// flies on a few ticks while the burst spreads.
void fight_over_the_ground(DemoGame& run) {
  for (int i = 0; i < kClimbTicks; ++i) run.tick(input::kButtonUp);
  // Both conditions are needed: an exploding object and at least one live particle. The same test
  // ends the weave and, after the burst ticks, confirms that there is still something to draw.
  const auto bursting = [&] {
    return !run.objects_with_strategy("EXPLODE_STRAT").empty() &&
           run.game.particles.active_count() > 0;
  };
  constexpr uint16_t kWeave[] = {0, input::kButtonLeft, 0, input::kButtonRight};
  // Each entry of kWeave holds for 40 ticks, so the pattern repeats every 160, with B held
  // throughout. Tick 130 gives 130 / 40 = 3, which is right; tick 170 gives 4 % 4 = 0, which is
  // straight ahead.
  const auto weave = [&](int tick) {
    return static_cast<uint16_t>(input::kButtonB | kWeave[(tick / 40) % 4]);
  };
  if (!run.tick_until(kFightTicks, weave, bursting)) {
    throw std::runtime_error("no enemy of the demo's first level exploded");
  }
  for (int i = 0; i < kBurstTicks; ++i) run.tick(input::kButtonB);
  if (!bursting()) throw std::runtime_error("the burst was over too soon");
}

std::unique_ptr<DemoGame> play_to(DemoScreen screen) {
  auto run =
      std::make_unique<DemoGame>(retail_demo(), DemoSoundPorts::kConsoleEcho, start_map(screen));
  switch (screen) {
    case DemoScreen::kTitle:
      for (int i = 0; i < kTitleTicks; ++i) run->tick(0);
      break;
    case DemoScreen::kFlight:
    case DemoScreen::kGroundFight:
      run->launch_level(kFirstLevel, 100);
      expect_level(*run, "the demo's first level");
      if (screen == DemoScreen::kGroundFight) {
        fight_over_the_ground(*run);
      } else {
        for (int i = 0; i < kFlightTicks; ++i) run->tick(0);
      }
      break;
    case DemoScreen::kSpaceFlight:
      expect_level(*run, "the demo's second level");
      // No button is pressed while waiting. The wait ends as soon as a warning object exists, and
      // the kReadingTicks that follow let the warning run on before the frame is taken.
      if (!run->tick_until(
              kWarningTicks, [](int) { return uint16_t{0}; },
              [&] { return !run->objects_with_strategy("WARNING_STRAT").empty(); })) {
        throw std::runtime_error("the guardian's warning did not come");
      }
      for (int i = 0; i < kReadingTicks; ++i) run->tick(0);
      break;
  }
  return run;
}

// The demo played to a screen and drawn at a render scale on a renderer, with the frame
// resources the driver draws its frames with.
struct PlayedScreen {
  // The members initialise in declaration order, so the game is fully played before the symbols
  // and resources are made. Renderer mode and scale are set after that and apply to the drawing,
  // not to the ticks already run.
  PlayedScreen(DemoScreen screen, uint32_t scale, simulation::RendererMode renderer)
      : run(play_to(screen)),
        symbols(app::bind_presentation_symbols(retail_demo().symbols, false, false)),
        resources(retail_demo().rom, retail_demo().symbols, scale) {
    run->game.renderer_mode = renderer;
    // The enum counts from zero: scale 4 is stored as 3. A scale of 0 would wrap around, so
    // callers pass 1 or more.
    run->game.render_scale = static_cast<simulation::RenderScale>(scale - 1);
    resources.workers.set_worker_count(1);
  }
  std::unique_ptr<DemoGame> run;
  const app::PresentationSymbols symbols;
  app::FrameResources resources;
};

}  // namespace

// No game tick runs between the settling frame and the recorded one, so both start from the same
// moment of play.
DemoFrameCapture capture_demo_frame(DemoScreen screen, uint32_t scale, bool record_backgrounds) {
  PlayedScreen played(screen, scale, simulation::RendererMode::kSoftware);
  simulation::GameSimulation& game = played.run->game;
  const app::PresentationSymbols& symbols = played.symbols;
  app::FrameResources& resources = played.resources;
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
  // The canvas width is in logical pixels: 256 at scale 4 makes a canvas 1024 physical pixels
  // wide.
  const auto draw = [&](uint64_t frame) {
    const app::FrameRequest request{.frame_number = frame, .tick = 1, .canvas_width = 256};
    preparation.prepare(game, request);
    app::assemble_scene(scene_assembly, game, preparation, request);
    composer.compose(game, preparation.values(), preparation.ticks(), {}, environment, *effects);
  };

  // The sizes are read only now, after the settling frame, because the command lists below are
  // created with them and must match the buffers that the recorded frame draws into.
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
  // The recorders point into the local capture and the binding at the local recording, so they are
  // detached as soon as the frame is drawn. Later drawing into these buffers would otherwise add
  // to the capture.
  canvas.recorder = nullptr;
  scene.recorder = nullptr;
  resources.backgrounds.bindings[0] = {};

  // One owned copy of the snapshot is shared by all returned background draws. It replaces the
  // non-owning pointer, which would dangle once preparation is destroyed on return.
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

DemoOverlayCapture capture_demo_overlays(DemoScreen screen, uint32_t scale, bool grid_lines) {
  PlayedScreen played(screen, scale, simulation::RendererMode::kGpu);
  simulation::GameSimulation& game = played.run->game;
  const app::PresentationSymbols& symbols = played.symbols;
  app::FrameResources& resources = played.resources;
  app::FramePreparation preparation(resources, symbols);
  app::SceneAssembly scene(resources, symbols);
  const app::FrameRequest request{
      .frame_number = 1, .tick = 1, .canvas_width = 256, .native_gpu_enabled = true};
  // Both conditions must hold before the scene recording is read: the frame takes the scene road,
  // and a GPU recording was really made.
  if (preparation.prepare(game, request) != app::FrameRoad::kScene ||
      !preparation.values().gpu.gpu_recording) {
    throw std::runtime_error("the demo frame was not recorded for the GPU");
  }
  app::assemble_scene(scene, game, preparation, request, grid_lines);

  const Framebuffer& layer = resources.scene_layer;
  // Sizes here are logical, unlike the physical ones in DemoFrameCapture.
  DemoOverlayCapture capture{layer.logical_width(), layer.logical_height(), layer.scale, {}};
  // Records are copied in the order they were recorded, which keeps the painter order among the
  // overlays; other kinds of draw are skipped.
  for (const GpuDrawRecord& record : resources.recordings.scene().draws) {
    if (std::holds_alternative<GpuGridDraw>(record) ||
        std::holds_alternative<GpuDustDraw>(record) ||
        std::holds_alternative<GpuParticleDraw>(record) ||
        std::holds_alternative<GpuTextDraw>(record)) {
      capture.overlays.push_back(record);
    }
  }
  return capture;
}

}  // namespace zorvane::render::testing
