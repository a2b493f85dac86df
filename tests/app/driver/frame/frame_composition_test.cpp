// A flight frame of the demo's first level, prepared and composed in process: the frame's palette
// follows the console's display brightness, so a blanked display presents a black frame.
#include "app/driver/frame/frame_composition.h"

#include <gtest/gtest.h>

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

TEST(FrameComposition, TheDisplayBrightnessDimsTheComposedFrame) {
  const testing::DemoEdition demo = testing::demo_edition(false);
  testing::DemoGame run(demo, testing::DemoSoundPorts::kConsoleEcho);
  run.launch_level(kFirstLevel, 100);
  for (int i = 0; i < 30; ++i) run.tick(0);
  simulation::GameSimulation& game = run.game;
  ASSERT_EQ(game.flow_state, simulation::GameFlowState::kLevel);
  game.renderer_mode = simulation::RendererMode::kSoftware;

  const PresentationSymbols symbols = bind_presentation_symbols(demo.symbols, false, false);
  FrameResources resources(demo.rom, demo.symbols, 1);
  FramePreparation preparation(resources, symbols);
  SceneAssembly scene(resources, symbols);
  FrameComposer composer(resources, symbols);
  const render::EnvironmentEffects environment;
  auto effects = std::make_unique<PresentationEffects>();
  const auto compose = [&](uint8_t brightness) {
    game.map_vm.set_display_brightness(brightness);
    const FrameRequest request{.tick = 1, .canvas_width = 256};
    preparation.prepare(game, request);
    assemble_scene(scene, game, preparation, request);
    composer.compose(game, preparation.values(), preparation.ticks(), {}, environment, *effects);
  };

  compose(15);
  const auto full = render::decode_bgr555_palette(
      std::span<const uint16_t, 256>(preparation.values().frame_ppu.cgram));
  EXPECT_EQ(composer.palette()[1], full[1]);
  EXPECT_EQ(effects->master_brightness, 15);
  bool lit = false;
  for (const uint8_t p : resources.canvas.pixels) lit = lit || composer.palette()[p].b != 0;
  EXPECT_TRUE(lit) << "the flight frame shows something";

  compose(0);
  for (const render::Rgba8& colour : composer.palette()) {
    EXPECT_EQ(colour, (render::Rgba8{0, 0, 0, 255}));
  }
  EXPECT_EQ(effects->master_brightness, 0);
  EXPECT_EQ(effects->environment.gain, 0.0f);

  compose(9);
  EXPECT_EQ(composer.palette()[1].b, full[1].b * 9 / 15);
  EXPECT_EQ(effects->master_brightness, 9);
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
