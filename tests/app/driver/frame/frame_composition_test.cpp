// A flight frame of the demo's first level, prepared and composed in process: the frame's palette
// follows the console's display brightness, so a blanked display presents a black frame.
#include "app/driver/frame/frame_composition.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "app/driver/frame/frame_preparation.h"
#include "app/driver/frame/frame_resources.h"
#include "app/driver/frame/presentation_symbols.h"
#include "render/post/palette.h"
#include "simulation/game/game_simulation.h"
#include "tests/app/driver/frame/scene_steps.h"
#include "tests/support/demo_editions.h"
#include "tests/support/demo_game.h"

namespace zorvane::app {
namespace {

constexpr uint8_t kFirstLevel = 11;  // LEVEL1_1 in the level select

// Frames of the demo prepared, assembled and composed in process, as the software road does.
struct FlightFrames {
  explicit FlightFrames(const testing::DemoEdition& demo)
      : symbols(bind_presentation_symbols(demo.symbols, false, false)),
        resources(demo.rom, demo.symbols, 1),
        preparation(resources, symbols),
        scene(resources, symbols),
        composer(resources, symbols) {}

  void compose(simulation::GameSimulation& game) {
    const FrameRequest request{.tick = 1, .canvas_width = 256};
    preparation.prepare(game, request);
    assemble_scene(scene, game, preparation, request);
    composer.compose(game, preparation.values(), preparation.ticks(), {}, environment, *effects);
  }

  const PresentationSymbols symbols;
  FrameResources resources;
  FramePreparation preparation;
  SceneAssembly scene;
  FrameComposer composer;
  const render::EnvironmentEffects environment;
  std::unique_ptr<PresentationEffects> effects = std::make_unique<PresentationEffects>();
};

TEST(FrameComposition, TheDisplayBrightnessDimsTheComposedFrame) {
  const testing::DemoEdition demo = testing::demo_edition(false);
  testing::DemoGame run(demo, testing::DemoSoundPorts::kConsoleEcho);
  run.launch_level(kFirstLevel, 100);
  for (int i = 0; i < 30; ++i) run.tick(0);
  simulation::GameSimulation& game = run.game;
  ASSERT_EQ(game.flow_state, simulation::GameFlowState::kLevel);
  game.renderer_mode = simulation::RendererMode::kSoftware;

  FlightFrames frames(demo);
  const FramePreparation& preparation = frames.preparation;
  const FrameComposer& composer = frames.composer;
  const PresentationEffects& effects = *frames.effects;
  const auto compose = [&](uint8_t brightness) {
    game.map_vm.set_display_brightness(brightness);
    frames.compose(game);
  };

  compose(15);
  const auto full = render::decode_bgr555_palette(
      std::span<const uint16_t, 256>(preparation.values().frame_ppu.cgram));
  EXPECT_EQ(composer.palette()[1], full[1]);
  EXPECT_EQ(effects.master_brightness, 15);
  bool lit = false;
  for (const uint8_t p : frames.resources.canvas.pixels) lit = lit || composer.palette()[p].b != 0;
  EXPECT_TRUE(lit) << "the flight frame shows something";

  compose(0);
  for (const render::Rgba8& colour : composer.palette()) {
    EXPECT_EQ(colour, (render::Rgba8{0, 0, 0, 255}));
  }
  EXPECT_EQ(effects.master_brightness, 0);
  EXPECT_EQ(effects.environment.gain, 0.0f);

  compose(9);
  EXPECT_EQ(composer.palette()[1].b, full[1].b * 9 / 15);
  EXPECT_EQ(effects.master_brightness, 9);
}

// A closing wipe held on level map 51 ("LEVEL5_1", route 4 and stage 0 as the game counts them):
// each closing frame raises the hold, a fully open one keeps it, any other frame drops it, and
// from the second held frame on the display is kept from going dark.
TEST(FrameComposition, AWipeHeldOnTheHoldMapKeepsThePictureFromGoingDark) {
  const testing::DemoEdition demo = testing::demo_edition(false);
  testing::DemoGame run(demo, testing::DemoSoundPorts::kConsoleEcho);
  run.launch_level(kFirstLevel, 100);
  simulation::GameSimulation& game = run.game;
  ASSERT_EQ(game.flow_state, simulation::GameFlowState::kLevel);
  ASSERT_FALSE(game.route_active);
  game.renderer_mode = simulation::RendererMode::kSoftware;
  game.presentation_fps = 60;
  game.map_vm.set_display_brightness(0);  // the wipe has taken the picture to black

  FlightFrames shown(demo);
  simulation::Wdc65816& console = game.map_vm.bridge();

  enum class Wipe { kClosing, kOpen, kNone };
  struct Frame {
    const char* name;
    uint8_t route;
    uint16_t stage;
    Wipe wipe;
    uint8_t brightness;  // min(3 x ((hold x 60 - 60) / 60), 15) on a held closing frame
  };
  const Frame frames[] = {
      {"first closing frame", 4, 0, Wipe::kClosing, 0},  // hold 1
      {"second closing frame", 4, 0, Wipe::kClosing, 3},
      {"fully open frame", 4, 0, Wipe::kOpen, 0},  // hold stays 2
      {"closing again", 4, 0, Wipe::kClosing, 6},
      {"closing again", 4, 0, Wipe::kClosing, 9},
      {"no wipe", 4, 0, Wipe::kNone, 0},  // hold 0
      {"closing once more", 4, 0, Wipe::kClosing, 0},
      {"closing", 4, 0, Wipe::kClosing, 3},
      {"another route", 0, 0, Wipe::kClosing, 0},
      {"closing on the hold map", 4, 0, Wipe::kClosing, 0},
      {"another stage", 4, 1, Wipe::kClosing, 0},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.name);
    console.write8(game.whichroute_address, f.route);
    game.route_stage = f.stage;
    const bool active = f.wipe != Wipe::kNone;
    console.write8(run.address("DOINGWIPE"), active ? 1 : 0);
    console.write8(run.address("DOAWIPE"), active ? 1 : 0);
    const bool closing = f.wipe == Wipe::kClosing;
    for (uint32_t line = 0; line < simulation::kWipeScanlines; ++line) {
      console.write16(run.address("M_WINBUF") + 2 * line, closing ? 40 : 16);
      console.write16(run.address("M_WINBUF2") + 2 * line, closing ? 200 : 239);
    }
    shown.preparation.start_ticks(game);  // this frame's wipe on both sides
    shown.compose(game);
    EXPECT_EQ(shown.composer.brightness(), f.brightness);
    EXPECT_EQ(shown.effects->master_brightness, f.brightness);
  }
}

// The live frame rate starts at the presentation rate and is counted over a quarter of a second.
TEST(FrameComposition, TheLiveFrameRateIsCountedOverAQuarterSecond) {
  const testing::DemoEdition demo = testing::demo_edition(false);
  const PresentationSymbols symbols = bind_presentation_symbols(demo.symbols, false, false);
  FrameResources resources(demo.rom, demo.symbols, 1);
  FrameComposer composer(resources, symbols);
  timing::LiveFpsCounter& rate = composer.frame_rate();
  const auto start = timing::LiveFpsCounter::Clock::time_point(std::chrono::seconds(100));
  rate.reset(start, 30);
  EXPECT_EQ(rate.fps(), 30u);
  // 13 frames 20 ms apart: 260 ms.
  for (int frame = 1; frame <= 13; ++frame) {
    rate.record_frame(start + std::chrono::milliseconds(20 * frame));
  }
  EXPECT_EQ(rate.fps(), 50u);
}

// The frame's texts follow the host's language; a language above 4 is the cartridge's own.
TEST(FrameComposition, TheFramesTextsSpeakTheHostsLanguage) {
  const testing::DemoEdition demo = testing::demo_edition(false);
  testing::DemoGame run(demo, testing::DemoSoundPorts::kConsoleEcho);
  run.launch_level(kFirstLevel, 100);
  simulation::GameSimulation& game = run.game;
  const PresentationSymbols symbols = bind_presentation_symbols(demo.symbols, false, false);
  FrameResources resources(demo.rom, demo.symbols, 1);
  ASSERT_TRUE(resources.text.has_value());
  FramePreparation preparation(resources, symbols);
  for (const auto& [host, shown] : {std::pair<uint8_t, uint8_t>{2, 2}, {4, 4}, {7, 0}, {0, 0}}) {
    game.language = host;
    preparation.prepare(game, {.tick = 1, .canvas_width = 256});
    EXPECT_EQ(resources.text->language, shown) << int{host};
  }
}

}  // namespace
}  // namespace zorvane::app
