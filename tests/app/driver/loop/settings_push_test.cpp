/*
 * Checks that settings are brought within their limits on the way into the simulation, both from a
 * settings record and from named text overrides. Each table row changes a default record, pushes
 * it and inspects the simulation's fields. What happens to a bad value depends on the setting:
 * some go to the nearest limit, some fall back to off, and some depend on another setting.
 */
#include "app/driver/loop/settings_push.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "simulation/game/game_simulation.h"
#include "tests/support/demo_editions.h"

namespace zorvane::app {
namespace {

using simulation::GameSimulation;

// The first function edits a default record before the push; the second judges the simulation
// after it.
struct PushCase {
  const char* name;
  std::function<void(PregameSettings&)> setting;
  std::function<bool(const GameSimulation&)> check;
};

TEST(SettingsPush, EachSettingReachesTheSimulationWithinItsLimits) {
  const testing::DemoEdition demo = testing::demo_edition(false);
  // One simulation serves the whole table, so a push lands on top of the rows before it. The
  // settings record, in contrast, is new for each row.
  GameSimulation game(demo.rom, demo.symbols, "BOOT", {}, true);
  // Out-of-range values are not treated alike. Separation 900 is cut to 512 and 0 is raised to 1,
  // but AA type 7 becomes 0. Ray-tracing quality 4 becomes 2, not 3. The same number can also be
  // valid for one effect and not another: 54 is kept as a material and dropped as a manipulation.
  // Masks keep their low bits, so 0xFF & 0x3F = 0x3F.
  const PushCase cases[] = {
      {"render scale 12 becomes 9", [](auto& s) { s.render_scale = 12; },
       [](auto& g) { return g.render_scale == simulation::RenderScale::kScale10; }},
      {"stereo separation 0 becomes 1", [](auto& s) { s.stereo_separation = 0; },
       [](auto& g) { return g.stereo_separation == 1; }},
      {"stereo separation capped at 512", [](auto& s) { s.stereo_separation = 900; },
       [](auto& g) { return g.stereo_separation == 512; }},
      {"stereo convergence 5 becomes 16", [](auto& s) { s.stereo_convergence = 5; },
       [](auto& g) { return g.stereo_convergence == 16; }},
      {"volumes at most 100", [](auto& s) { s.music_volume = 180; },
       [](auto& g) { return g.music_volume == 100; }},
      {"AA type 7 is off", [](auto& s) { s.aa_type = 7; }, [](auto& g) { return g.aa_type == 0; }},
      {"RTX lighting 5 becomes 3", [](auto& s) { s.rtx_lighting = 5; },
       [](auto& g) { return g.rtx_lighting == 3; }},
      {"MSU-1 needs a valid pack", [](auto& s) { s.msu1_music = true; },
       [](auto& g) { return !g.msu1_enabled && !g.msu1_available; }},
      {"a DLSS mode clears DLSS45", [](auto& s) { s.dlss_mode = 2, s.dlss45_mode = 3; },
       [](auto& g) { return g.dlss_mode == 2 && g.dlss45_mode == 0; }},
      {"manipulation outside its set", [](auto& s) { s.manipulation = 54; },
       [](auto& g) { return g.manipulation_effect == 0; }},
      {"material inside its set", [](auto& s) { s.material = 54; },
       [](auto& g) { return g.material_effect == 54; }},
      {"ray tracing needs its quality",
       [](auto& s) { s.ray_tracing = true, s.ray_tracing_quality = 0; },
       [](auto& g) { return !g.ray_tracing; }},
      {"ray-tracing quality 4 becomes 2",
       [](auto& s) { s.ray_tracing = true, s.ray_tracing_quality = 4; },
       [](auto& g) { return g.ray_tracing && g.rt_quality == 2; }},
      {"model smoothing always off", [](auto& s) { s.model_smoothing = 2; },
       [](auto& g) { return g.model_smoothing == 0; }},
      {"enhancement masks", [](auto& s) { s.scene_enhancements = 0xFF, s.shadow_softness = 7; },
       [](auto& g) { return g.scene_enhancements == 0x3F && g.shadow_softness == 3; }},
  };
  for (const PushCase& c : cases) {
    SCOPED_TRACE(c.name);
    PregameSettings settings;
    c.setting(settings);
    // The false says that no valid MSU-1 pack is present, which keeps music off in the MSU-1 row
    // although its setting asks for it.
    push_settings(settings, 0, false, game);
    EXPECT_TRUE(c.check(game));
  }
}

TEST(SettingsPush, TestOverridesGoThroughTheSameLimits) {
  const testing::DemoEdition demo = testing::demo_edition(false);
  GameSimulation game(demo.rom, demo.symbols, "BOOT", {}, true);
  // Values are text, as a test run would supply them. The limits still hold: fog quality 7 ends as
  // 3, and scale 12 ends at kScale10 as in the table above.
  const std::pair<std::string, std::string> overrides[] = {{"RENDER_SCALE", "12"},
                                                           {"MSU1", "1"},
                                                           {"SEPARATED_MODELS", "1"},
                                                           {"ENVIRONMENT_0", "1"},
                                                           {"VOLUMETRIC_FOG_QUALITY", "7"}};
  // Passing true for the pack is what lets the MSU1 override take effect.
  apply_setting_overrides(overrides, PregameSettings{}, 0, true, game);
  EXPECT_EQ(game.volumetric_fog, 3);
  EXPECT_EQ(game.render_scale, simulation::RenderScale::kScale10);
  EXPECT_TRUE(game.msu1_enabled);
  EXPECT_TRUE(game.separated_models);
}

}  // namespace
}  // namespace zorvane::app
