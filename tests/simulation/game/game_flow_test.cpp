// A new simulation is on the screen of its start map, with the host state's defaults.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/simulation/game/game_rig.h"

namespace zorvane::simulation::game_test {
namespace {

using Phase = GameSimulation::FrontendPhase;

// A start map's name and the screen and phase a new simulation must then be in. Most screens begin
// in the normal phase; the ones that begin black or fading in say so.
struct StartCase {
  const char* start;
  GameFlowState flow;
  Phase phase = Phase::kNormal;
  // Handed to the rig's constructor. The last row turns it off and expects the same level screen
  // as with it on.
  bool native_map_init = true;
};

// Runs every row in both editions. The lower-case rows pin that the case of a start name does not
// matter: "boot" and "level1_1" lead where "BOOT" and "LEVEL1_1" do.
TEST(GameFlow, EachStartMapEntersItsScreen) {
  const StartCase cases[] = {
      {.start = "BOOT", .flow = GameFlowState::kPregameMenu},
      {.start = "boot", .flow = GameFlowState::kPregameMenu},
      {.start = "TITLEMAP", .flow = GameFlowState::kTitle},
      {.start = "INTROMAP", .flow = GameFlowState::kIntro},
      {.start = "CONTMAP",
       .flow = GameFlowState::kControlsTestFlight,
       .phase = Phase::kControlsBlack},
      {.start = "PLANETSELECT",
       .flow = GameFlowState::kPlanetMapFirstEntry,
       .phase = Phase::kPlanetMapFadingIn},
      {.start = "GAMEOVER", .flow = GameFlowState::kGameOver},
      {.start = "CONTINUE",
       .flow = GameFlowState::kContinueScreen,
       .phase = Phase::kContinueFadingIn},
      {.start = "CREDITSMAP", .flow = GameFlowState::kCredits},
      {.start = "LEVEL1_1", .flow = GameFlowState::kLevel},
      {.start = "level1_1", .flow = GameFlowState::kLevel},
      {.start = "LEVEL1_1", .flow = GameFlowState::kLevel, .native_map_init = false},
  };
  for (const bool ov : {false, true}) {
    // Built once per edition and only read by the rows; each row constructs its own simulation
    // from it.
    const testing::GameCartridge cartridge =
        ov ? testing::GameCartridge::ov() : testing::GameCartridge::retail();
    for (const StartCase& c : cases) {
      SCOPED_TRACE(std::string(c.start) + (ov ? " (enhanced edition)" : ""));
      const GameRig rig(cartridge, c.start, {}, c.native_map_init);
      EXPECT_EQ(rig.game.flow_state, c.flow);
      EXPECT_EQ(rig.game.frontend_phase, c.phase);
    }
  }
}

// A level started in the enhanced edition takes the second player's health and boost meter
// into the cartridge-RAM options.
TEST(GameFlow, EnhancedLevelStartCopiesTheSecondPlayersState) {
  testing::GameCartridge cartridge = testing::GameCartridge::ov();
  // The copy happens during construction, too early for the test to write the variable itself. A
  // start-up routine that stores 7 puts a recognisable value there in time.
  cartridge.replace(
      "INITMEM_L", "LDA #$07\nSTA " + long_address(cartridge.address_of("DOBOOSTMETER")) + "\nRTL");
  const GameRig level(cartridge, "LEVEL1_1");
  // Only the boost meter's 7 is planted by the test; both health values come out of construction
  // itself.
  EXPECT_EQ(level.byte("M_PLAYERB_HPACT"), 100);
  EXPECT_EQ(level.byte("M_PLAYERB_HP"), 104);
  EXPECT_EQ(level.byte("M_DOBOOSTMETER"), 7);

  // The same cartridge, with the same planted 7, started at the menu: the options stay zero, so
  // the copy belongs to the level start and not to construction in general.
  const GameRig menu(cartridge, "BOOT");
  EXPECT_EQ(menu.byte("M_PLAYERB_HPACT"), 0);
  EXPECT_EQ(menu.byte("M_DOBOOSTMETER"), 0);
}

// A level start leaves the settings alone (the pre-game menu's entry sets its own defaults).
TEST(GameFlow, HostStateStartsFromItsDefaults) {
  const GameRig rig(testing::GameCartridge::retail(), "LEVEL1_1");
  const GameSimulation& game = rig.game;
  // Resumable tasks start with S = $01FF and P = $04, not the construction calls' P = $24.
  for (const Wdc65816Registers* task :
       {&game.ov_menu_task_registers, &game.results_task_registers, &game.ending_task_registers}) {
    // The OR is zero only if all five registers are, so one check covers them.
    EXPECT_EQ(task->a | task->x | task->y | task->d | task->db, 0);
    EXPECT_EQ(task->sp, 0x01FF);
    EXPECT_EQ(task->p, 0x04);
  }
  EXPECT_EQ(game.scope_x, 138);
  EXPECT_EQ(game.scope_y, 98);
  // Lies within the 150 to 970 that the continue screen keeps the distance to.
  EXPECT_EQ(game.continue_distance, 350);
  EXPECT_EQ(game.video_phases_last_tick, 3);
  EXPECT_EQ(game.planet_count, 17);
  // True means the chosen laser still has to be given to the player; the first tick does that and
  // clears it.
  EXPECT_TRUE(game.apply_default_laser);

  // The settings block: zero except these.
  EXPECT_EQ(game.timing_mode, TimingMode::kUnlocked);
  EXPECT_EQ(game.presentation_fps, 60);
  EXPECT_EQ(game.model_effect_intensity, 100);
  EXPECT_EQ(game.manipulation_intensity, 100);
  EXPECT_EQ(game.world_effect_intensity, 100);
  EXPECT_EQ(game.shadow_softness, 2);
  EXPECT_EQ(game.rt_quality, 2);
  EXPECT_EQ(game.stereo_separation, 16);
  EXPECT_EQ(game.stereo_convergence, 1024);
  EXPECT_TRUE(game.msu1_available);
  EXPECT_TRUE(game.rumble);
  EXPECT_EQ(game.music_volume, 100);
  EXPECT_EQ(game.sfx_volume, 100);
  EXPECT_TRUE(game.on_screen_controls);
  EXPECT_EQ(game.render_scale, RenderScale::kScale1);
  EXPECT_EQ(game.renderer_mode, RendererMode::kGpu);
}

}  // namespace
}  // namespace zorvane::simulation::game_test
