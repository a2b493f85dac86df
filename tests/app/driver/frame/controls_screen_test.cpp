// The demo's controls screen: the ship turning in its preview window stays clear of the lines
// that explain the controls, whichever way it has turned.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "app/driver/frame/frame_preparation.h"
#include "app/driver/frame/frame_resources.h"
#include "app/driver/frame/host_ink_layer.h"
#include "app/driver/frame/presentation_symbols.h"
#include "app/driver/frame/scene_assembly.h"
#include "simulation/game/game_simulation.h"
#include "tests/app/driver/frame/scene_steps.h"
#include "tests/support/demo_editions.h"
#include "tests/support/demo_game.h"

namespace zorvane::app {
namespace {

// "B, A OR Y: FIRE" ends on the eighth text row (canvas rows 64 to 71); the text layer lies 16
// rows down the canvas.
constexpr int32_t kBelowFireLine = 72;
constexpr int32_t kTextLayerTop = 16;

TEST(ControlsScreen, TheTurningShipStaysClearOfTheControlsLines) {
  for (const bool ov : {false, true}) {
    SCOPED_TRACE(ov ? "OV" : "retail");
    const testing::DemoEdition demo = testing::demo_edition(ov);
    testing::DemoGame run(demo, testing::DemoSoundPorts::kConsoleEcho, "CONTMAP");
    simulation::GameSimulation& game = run.game;
    game.renderer_mode = simulation::RendererMode::kSoftware;
    const PresentationSymbols symbols = bind_presentation_symbols(demo.symbols, ov, false);
    FrameResources resources(demo.rom, demo.symbols, 1);
    FramePreparation preparation(resources, symbols);
    SceneAssembly scene(resources, symbols);

    int32_t top = 224;
    int32_t bottom = -1;
    int32_t left = 256;
    int32_t right = -1;
    // A whole turn and more of the ship, one frame every fourth tick.
    for (int tick = 0; tick < 400; ++tick) {
      run.tick(0);
      if (tick % 4 != 0) continue;
      preparation.start_ticks(game);
      const FrameRequest request{.frame_number = static_cast<uint64_t>(tick), .canvas_width = 256};
      ASSERT_EQ(preparation.prepare(game, request), FrameRoad::kScene);
      ASSERT_TRUE(preparation.values().controls_screen);
      assemble_scene(scene, game, preparation, request);
      // The ship is drawn into the scene layer, or into the text layer when it is the player's.
      const std::pair<const render::Framebuffer*, int32_t> layers[] = {
          {&resources.scene_layer, preparation.values().geometry.viewport_y},
          {&resources.text_layer, kTextLayerTop}};
      for (const auto& [layer, layer_top] : layers) {
        for (int32_t y = 0; y < static_cast<int32_t>(layer->logical_height()); ++y) {
          for (int32_t x = 0; x < static_cast<int32_t>(layer->logical_width()); ++x) {
            if (layer->pixels[size_t(y) * layer->width + size_t(x)] == 0) continue;
            top = std::min(top, y + layer_top);
            bottom = std::max(bottom, y + layer_top);
            left = std::min(left, x);
            right = std::max(right, x);
          }
        }
      }
    }
    ASSERT_GE(bottom, 0) << "the ship is drawn";
    EXPECT_GE(top, kBelowFireLine) << "the ship reaches into the FIRE line";
    // All of it inside the preview window, which clips what lies outside.
    EXPECT_LT(bottom, kPreviewBottom);
    EXPECT_GE(left, kPreviewLeft);
    EXPECT_LT(right, kPreviewRight);
  }
}

}  // namespace
}  // namespace zorvane::app
