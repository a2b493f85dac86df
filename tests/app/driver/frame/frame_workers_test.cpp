// The frame's large stages split their rows over the row workers: a flight frame of the demo's
// first level at render scale 4, drawn and presented with bloom, FXAA, the HDR look, the
// enhanced lighting and the model layer, is the same picture byte for byte on one worker and on
// two.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/driver/frame/frame_composition.h"
#include "app/driver/frame/frame_preparation.h"
#include "app/driver/frame/frame_resources.h"
#include "app/driver/frame/presentation_symbols.h"
#include "app/window/software_presentation.h"
#include "simulation/game/game_simulation.h"
#include "tests/app/driver/frame/scene_steps.h"
#include "tests/support/demo_editions.h"
#include "tests/support/demo_game.h"
#include "tests/support/framebuffer_diff.h"

namespace zorvane::app {
namespace {

constexpr uint8_t kFlightLevel = 11;  // LEVEL1_1 in the level select
constexpr uint32_t kFrameScale = 4;

// One frame drawn and presented from scratch on `workers` row workers.
struct WorkedFrame {
  render::Framebuffer canvas;
  render::Framebuffer scene_layer;
  std::vector<uint8_t> rgba;
  std::array<std::vector<uint8_t>, 2> bloom;
  ModelLayerPlanes model_layer;
};

WorkedFrame draw_on(const testing::DemoEdition& demo, simulation::GameSimulation& game,
                    unsigned workers) {
  const PresentationSymbols symbols = bind_presentation_symbols(demo.symbols, false, false);
  FrameResources resources(demo.rom, demo.symbols, kFrameScale);
  resources.workers.set_worker_count(workers);
  FramePreparation preparation(resources, symbols);
  SceneAssembly scene(resources, symbols);
  FrameComposer composer(resources, symbols);
  const render::EnvironmentEffects environment;
  auto effects = std::make_unique<PresentationEffects>();
  const FrameRequest request{.tick = 1, .canvas_width = 256};
  preparation.prepare(game, request);
  assemble_scene(scene, game, preparation, request);
  composer.compose(game, preparation.values(), preparation.ticks(), {}, environment, *effects);

  PresentationSettings settings;
  settings.bloom_3d = game.bloom;
  settings.anti_aliasing_type = game.aa_type;
  settings.anti_aliasing_quality = static_cast<uint8_t>(game.anti_aliasing);
  settings.enhanced_lighting = game.rtx_lighting;
  settings.model_layer = game.separated_models ? 1 : 0;
  WorkedFrame out{.canvas = resources.canvas,
                  .scene_layer = resources.scene_layer,
                  .rgba = {},
                  .bloom = {},
                  .model_layer = {}};
  SoftwarePresentation presentation;
  presentation.run(resources.canvas, composer.palette(), preparation.values().circle, *effects,
                   {.settings = settings, .workers = resources.workers},
                   {.rgba = out.rgba, .bloom = out.bloom, .model_layer = out.model_layer}, false);
  return out;
}

TEST(FrameWorkers, AFlightFrameAtScaleFourIsTheSameOnOneWorkerAndOnTwo) {
  const testing::DemoEdition demo = testing::demo_edition(false);
  testing::DemoGame run(demo, testing::DemoSoundPorts::kConsoleEcho);
  run.launch_level(kFlightLevel, 100);
  for (int i = 0; i < 60; ++i) run.tick(0);
  simulation::GameSimulation& game = run.game;
  ASSERT_EQ(game.flow_state, simulation::GameFlowState::kLevel);
  game.renderer_mode = simulation::RendererMode::kSoftware;
  game.render_scale = static_cast<simulation::RenderScale>(kFrameScale - 1);
  game.bloom = 2;
  game.aa_type = 0;  // FXAA
  game.anti_aliasing = simulation::AntiAliasingMode::kMedium;
  game.hdr_effect = 1;
  game.rtx_lighting = 2;
  game.separated_models = true;  // the model layer is split from the picture too

  const WorkedFrame one = draw_on(demo, game, 1);
  const WorkedFrame two = draw_on(demo, game, 2);
  ASSERT_EQ(one.canvas.width, 1024u);
  ASSERT_EQ(one.canvas.height, 896u);
  EXPECT_EQ(render::testing::first_difference(one.canvas, two.canvas), "");
  EXPECT_EQ(render::testing::first_difference(one.scene_layer, two.scene_layer), "");
  ASSERT_EQ(one.rgba.size(), size_t{1024} * 896 * 4);
  EXPECT_TRUE(one.rgba == two.rgba) << "the presented frames differ";
  EXPECT_TRUE(one.bloom == two.bloom) << "the bloom layers differ";
  ASSERT_FALSE(one.model_layer.mask.empty()) << "no model layer";
  EXPECT_TRUE(one.model_layer.mask == two.model_layer.mask);
  EXPECT_TRUE(one.model_layer.models == two.model_layer.models);
  EXPECT_TRUE(one.model_layer.base == two.model_layer.base);
}

}  // namespace
}  // namespace zorvane::app
