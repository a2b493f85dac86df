// The running state read back as a settings record: what the push put in comes back out, a menu
// change shows in the record, and the window's own settings come from the window.
#include "app/driver/loop/settings_snapshot.h"

#include <gtest/gtest.h>

#include "app/driver/loop/settings_push.h"
#include "simulation/game/game_simulation.h"
#include "tests/support/demo_editions.h"

namespace zorvane::app {
namespace {

TEST(SettingsSnapshot, ReadsBackWhatThePushPutIn) {
  const testing::DemoEdition demo = testing::demo_edition(false);
  simulation::GameSimulation game(demo.rom, demo.symbols, "BOOT", {}, true);
  PregameSettings settings;
  settings.presentation_fps = 120;
  settings.display_mode = 2;
  settings.music_volume = 40;
  settings.swap_face_buttons = true;
  settings.environment = {1, 2, 0, 0, 0, 0};
  settings.stereo_convergence = 300;
  settings.ray_tracing = true;
  settings.ray_tracing_quality = 3;
  settings.enhanced_graphics = true;  // not held by the simulation: kept from the record
  settings.fullscreen = false;
  settings.window_width = 800;
  settings.window_height = 700;
  push_settings(settings, 0, true, game);
  const WindowSettings window{.fullscreen = false, .saved_width = 800, .saved_height = 700};
  EXPECT_EQ(snapshot_pregame_settings(game, window, settings), settings);

  // A change in the menu shows; the window's flags come from the window.
  game.presentation_fps = 240;
  const PregameSettings changed =
      snapshot_pregame_settings(game, {.fullscreen = true, .renderer_backend = 4}, settings);
  EXPECT_EQ(changed.presentation_fps, 240);
  EXPECT_TRUE(changed.fullscreen);
  EXPECT_EQ(changed.renderer_backend, 4);
  EXPECT_EQ(changed.window_width, 0);
}

TEST(SettingsSnapshot, RayTracingQualityIsTwoWhileRayTracingIsOff) {
  const testing::DemoEdition demo = testing::demo_edition(false);
  simulation::GameSimulation game(demo.rom, demo.symbols, "BOOT", {}, true);
  game.ray_tracing = false;
  game.rt_quality = 3;
  EXPECT_EQ(snapshot_pregame_settings(game, {}, {}).ray_tracing_quality, 2);
}

}  // namespace
}  // namespace zorvane::app
