// The level's exit codes and where each leads, the special exits, and the cartridge's restart
// and background requests.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/simulation/game/routine_log.h"
#include "tests/simulation/game/traced_game.h"

namespace zorvane::simulation::game_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::ThrowsMessage;
using Flow = GameFlowState;
using Phase = GameSimulation::FrontendPhase;

// All four route-change routines log this same number, so a log with a single entry proves that
// exactly one of them ran, but not which.
constexpr uint8_t kRouteChangeLog = 40;

// One exit code serviced from a given flow state, with the screen it must lead to. The defaults
// suit an exit from a level in the retail edition with each symbol present, so a case names only
// what differs.
struct ExitCase {
  const char* name;
  uint16_t code;
  Flow flow_before = Flow::kLevel;
  Flow flow;
  Phase phase = Phase::kNormal;
  bool ov = false;
  const char* unbound = nullptr;  // a symbol the cartridge lacks
  bool route_change = false;      // the route-change routine ran and the stage became $65
  bool ending_reached = false;
};

// The same code means different things in different flow states: 5 starts a special exit in a
// level but is ignored in the results and in the credits, and 8 ends the game from a level but
// finishes the ending from the credits.
TEST(LevelExit, EachExitCodeLeadsToItsScreen) {
  // Codes 11 to 14 depend on a cartridge routine, and without it they fall back to the stage
  // results. Code 15 reaches the planet map without calling one. After the credits, the retail
  // edition ends the game while the enhanced one stays in the credits flow.
  const ExitCase cases[] = {
      {.name = "no exit", .code = 0, .flow_before = Flow::kLevel, .flow = Flow::kLevel},
      {.name = "special exit",
       .code = 5,
       .flow_before = Flow::kLevel,
       .flow = Flow::kLevel,
       .phase = Phase::kSpecialExitWhite},
      {.name = "fast special exit",
       .code = 16,
       .flow_before = Flow::kLevel,
       .flow = Flow::kLevel,
       .phase = Phase::kSpecialExitFadingOut},
      {.name = "plain stage", .code = 1, .flow_before = Flow::kLevel, .flow = Flow::kStageResults},
      {.name = "final stage", .code = 6, .flow_before = Flow::kLevel, .flow = Flow::kStageResults},
      {.name = "direct launch",
       .code = 7,
       .flow_before = Flow::kLevel,
       .flow = Flow::kStageResults},
      {.name = "game ended", .code = 8, .flow_before = Flow::kLevel, .flow = Flow::kGameEnded},
      {.name = "credits", .code = 9, .flow_before = Flow::kLevel, .flow = Flow::kCredits},
      {.name = "game over", .code = 10, .flow_before = Flow::kLevel, .flow = Flow::kGameOver},
      {.name = "black hole 1",
       .code = 11,
       .flow_before = Flow::kLevel,
       .flow = Flow::kPlanetMap,
       .phase = Phase::kPlanetMapFadingIn,
       .route_change = true},
      {.name = "black hole 1 without its routine",
       .code = 11,
       .flow_before = Flow::kLevel,
       .flow = Flow::kStageResults,
       .unbound = "ROUTECHANGEBHOLE1_L"},
      {.name = "black hole 2",
       .code = 12,
       .flow_before = Flow::kLevel,
       .flow = Flow::kPlanetMap,
       .phase = Phase::kPlanetMapFadingIn,
       .route_change = true},
      {.name = "black hole 3",
       .code = 13,
       .flow_before = Flow::kLevel,
       .flow = Flow::kPlanetMap,
       .phase = Phase::kPlanetMapFadingIn,
       .route_change = true},
      {.name = "route change",
       .code = 14,
       .flow_before = Flow::kLevel,
       .flow = Flow::kPlanetMap,
       .phase = Phase::kPlanetMapFadingIn,
       .route_change = true},
      {.name = "route change without its routine",
       .code = 14,
       .flow_before = Flow::kLevel,
       .flow = Flow::kStageResults,
       .unbound = "ROUTECHANGE1_L"},
      {.name = "route change the cartridge did itself",
       .code = 15,
       .flow_before = Flow::kLevel,
       .flow = Flow::kPlanetMap,
       .phase = Phase::kPlanetMapFadingIn},
      {.name = "training",
       .code = 3,
       .flow_before = Flow::kTraining,
       .flow = Flow::kControlsMenu,
       .phase = Phase::kControlsBlack},
      {.name = "results: only code 7 counts",
       .code = 5,
       .flow_before = Flow::kStageResults,
       .flow = Flow::kStageResults},
      {.name = "credits: only code 8 counts",
       .code = 5,
       .flow_before = Flow::kCredits,
       .flow = Flow::kCredits},
      {.name = "credits over, OV edition",
       .code = 8,
       .flow_before = Flow::kCredits,
       .flow = Flow::kCredits,
       .ov = true,
       .ending_reached = true},
      {.name = "credits over, retail: the score task ran and returned",
       .code = 8,
       .flow_before = Flow::kCredits,
       .flow = Flow::kGameEnded,
       .ending_reached = true},
      {.name = "credits over, retail without the score task",
       .code = 8,
       .flow_before = Flow::kCredits,
       .flow = Flow::kGameEnded,
       .unbound = "MAKETOTALSCORE2",
       .ending_reached = true},
  };
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::GameCartridge cartridge =
        c.ov ? testing::GameCartridge::ov() : testing::GameCartridge::retail();
    for (const char* routine :
         {"ROUTECHANGEBHOLE1_L", "ROUTECHANGEBHOLE2_L", "ROUTECHANGEBHOLE3_L", "ROUTECHANGE1_L"}) {
      log_calls(cartridge, routine, kRouteChangeLog);
    }
    // This has to follow the logging loop, which needs the routines' symbols, and precede the rig,
    // which is built from the finished cartridge.
    if (c.unbound != nullptr) cartridge.without(c.unbound);
    GameRig rig(cartridge, "LEVEL1_1");
    GameSimulation& game = rig.game;
    // Drops whatever was logged while the level was being loaded, so that only calls made by the
    // exit remain.
    clear_routine_log(game);
    game.flow_state = c.flow_before;
    // Stage 2 is the starting point for the later checks: moving on must give 3.
    game.route_stage = 2;
    game.map_vm.write_native_word(rig.address("LEVELFINISHED"), c.code);
    Access::service_level_exit(game);
    EXPECT_EQ(game.flow_state, c.flow);
    EXPECT_EQ(game.frontend_phase, c.phase);
    EXPECT_EQ(game.ending_reached, c.ending_reached);
    if (c.route_change) {
      EXPECT_THAT(logged_calls(game), ElementsAre(N(kRouteChangeLog)));
    } else {
      EXPECT_THAT(logged_calls(game), IsEmpty());
    }
    // Covers the codes below 8 that leave a level, which here are 1, 5, 6 and 7. Each records its
    // code and advances the stage, and the two flags must be true for their own code alone.
    if (c.flow_before == Flow::kLevel && c.code != 0 && c.code < 8) {
      EXPECT_EQ(game.level_exit_code, c.code);
      EXPECT_EQ(game.final_stage_cleared, c.code == 6);
      EXPECT_EQ(game.direct_stage_launch, c.code == 7);
      EXPECT_EQ(rig.word("STAGE"), 3) << "the next stage";
    }
    if (c.flow == Flow::kPlanetMap) {
      // Also holds for code 15, where no routine was logged: the special route has one entry, and
      // its value is 0x65.
      EXPECT_EQ(rig.word("SPECPTR"), 1);
      EXPECT_EQ(rig.byte("SPECBUF"), 0x65);
      EXPECT_EQ(rig.word("STAGE"), 3);
      EXPECT_NE(game.pending_level_map, 0U);
      EXPECT_TRUE(game.confirm_before_selection);
    }
  }
}

// Both codes set the same training default, but leave the menu on different rows: code 3 sets
// CONTEXIT to 1 and code 10 sets it to 0.
TEST(LevelExit, TrainingReturnsToTheControlsMenuOnTheRightRow) {
  for (const uint16_t code : {3, 10}) {
    SCOPED_TRACE("code " + std::to_string(code));
    GameRig rig(testing::GameCartridge::retail(), "LEVEL1_1");
    rig.game.flow_state = Flow::kTraining;
    rig.game.map_vm.write_native_word(rig.address("LEVELFINISHED"), code);
    Access::service_level_exit(rig.game);
    EXPECT_EQ(rig.byte("DEFAULTTRAIN"), 1);
    EXPECT_EQ(rig.byte("CONTEXIT"), code == 10 ? 0 : 1);
  }
}

// Code 7 has to set the flag while the results are showing too, and not only when the level itself
// ends.
TEST(LevelExit, ResultsKeepTheDirectLaunchCode) {
  GameRig rig(testing::GameCartridge::retail(), "LEVEL1_1");
  rig.game.flow_state = Flow::kStageResults;
  rig.game.map_vm.write_native_word(rig.address("LEVELFINISHED"), 7);
  Access::service_level_exit(rig.game);
  EXPECT_TRUE(rig.game.direct_stage_launch);
}

// Code 5 runs the cartridge's white fade for 40 ticks, then fades out; code 16 fades out at once.
// Either way the planet map follows once the screen is dark.
TEST(LevelExit, SpecialExitsEndOnThePlanetMap) {
  constexpr uint8_t kWhiteFade = 1;
  for (const uint16_t code : {5, 16}) {
    SCOPED_TRACE("code " + std::to_string(code));
    testing::GameCartridge cartridge = testing::GameCartridge::ov();
    log_calls(cartridge, "FADEWHITE_L", kWhiteFade);
    GameRig rig(cartridge, "LEVEL1_1");
    GameSimulation& game = rig.game;
    game.route_stage = 1;
    // This and the DOINGEND byte start nonzero so that their clearing can be seen. The meters are
    // reset as soon as the exit is taken, but DOINGEND is checked only once the planet map is
    // reached.
    game.map_vm.write_native_word(rig.address("M_METERS"), 9);
    game.map_vm.write_native_byte(rig.address("DOINGEND"), 1);
    game.map_vm.write_native_word(rig.address("LEVELFINISHED"), code);
    Access::service_level_exit(game);
    EXPECT_EQ(rig.word("LEVELFINISHED"), 0);
    EXPECT_EQ(rig.word("M_METERS"), 0);
    // Clearing here, after the exit was serviced, leaves just the calls made by the updates, so
    // the count of 40 below is exact.
    clear_routine_log(game);
    if (code == 5) {
      EXPECT_EQ(game.map_vm.fade_step(), 0) << "the white fade first";
      // Runs 39 updates, after which the white phase must still be active; the 40th, made
      // separately, starts the fade-out. This pins the length from both sides.
      for (int tick = 1; tick < 40; ++tick) Access::update_special_exit(game);
      EXPECT_EQ(game.frontend_phase, Phase::kSpecialExitWhite);
      Access::update_special_exit(game);
      EXPECT_EQ(logged_calls(game), std::vector<LoggedCall>(40, T(kWhiteFade)));
    }
    EXPECT_EQ(game.frontend_phase, Phase::kSpecialExitFadingOut);
    // A negative step means that the screen is getting darker. From here on both codes take the
    // same path.
    EXPECT_EQ(game.map_vm.fade_step(), -1);
    // An update right after the fade has started must not change the flow, because the screen is
    // still lit.
    Access::update_special_exit(game);
    EXPECT_EQ(game.flow_state, Flow::kLevel) << "not dark yet";
    // Dark means that the brightness is 0 and the fade has also stopped. The limit of 64 phases
    // turns a fade that never ends into a failed check below instead of an endless loop.
    for (int phase = 0;
         phase < 64 && !(game.map_vm.fade_step() == 0 && game.map_vm.brightness() == 0); ++phase) {
      game.map_vm.tick_video_phase();
    }
    Access::update_special_exit(game);
    EXPECT_EQ(game.flow_state, Flow::kPlanetMap);
    EXPECT_EQ(rig.word("STAGE"), 2);
    EXPECT_EQ(rig.byte("DOINGEND"), 0);
    EXPECT_TRUE(game.confirm_before_selection);
  }
}

// A game whose background bitmap lies at a chosen address and whose two background routines log 1
// and 2. The log is cleared once the level has loaded, so a test sees just its own requests.
struct BitmapRig {
  explicit BitmapRig(uint32_t bitmap, bool ov = true) : rig(cartridge(bitmap, ov), "LEVEL1_1") {
    clear_routine_log(rig.game);
  }
  // Static because it runs in the constructor's initializer list, before the rig it is building
  // exists.
  static testing::GameCartridge cartridge(uint32_t bitmap, bool ov) {
    testing::GameCartridge built =
        ov ? testing::GameCartridge::ov() : testing::GameCartridge::retail();
    built.addresses("BITMAP1", {bitmap});
    // The background routine uses the start and the last byte of the bitmap as work space.
    built.replace("DOBGREQ_L", logging_code(1) + "LDA #$AA\nSTA " + long_address(bitmap) +
                                   "\nSTA " + long_address(bitmap + 0x53FF) + "\nRTL");
    log_calls(built, "SETBGINFOREQ_L", 2);
    return built;
  }
  // Sets the request bits and services them in the same call, so one call stands for one frame's
  // request. An exception from the service passes through to the test.
  void request(uint8_t flags) {
    rig.game.map_vm.write_native_byte(rig.address("BGFLAGS"), flags);
    Access::service_transfer_request(rig.game);
  }
  GameRig rig;
};

// The background routine overwrites the first and last byte with 0xAA. In a level and in training
// the old bytes must be back afterwards; on the title screen the overwritten ones stay, which
// proves that the routine really wrote there.
TEST(TransferRequest, TheEnhancedEditionKeepsItsBitmapAroundABackgroundRequest) {
  for (const Flow flow : {Flow::kLevel, Flow::kTraining, Flow::kTitle}) {
    SCOPED_TRACE("flow " + std::to_string(static_cast<int>(flow)));
    BitmapRig bitmap(0x702000);
    GameSimulation& game = bitmap.rig.game;
    game.flow_state = flow;
    game.map_vm.write_native_byte(0x702000, 0x11);
    // The last byte of the bitmap: 0x702000 + 0x5400 - 1 = 0x7073FF. Checking both ends shows that
    // the full length is kept.
    game.map_vm.write_native_byte(0x7073FF, 0x22);
    // Bit 2 asks for the routine that logs 1, and bit 3 for the one that logs 2; both run in that
    // order. The 0x30 bits belong to neither and must still be set afterwards.
    bitmap.request(0x04 | 0x08 | 0x30);
    EXPECT_THAT(logged_calls(game), ElementsAre(T(1), N(2)));
    const bool kept = flow != Flow::kTitle;
    EXPECT_EQ(game.map_vm.read_native_byte(0x702000), kept ? 0x11 : 0xAA);
    EXPECT_EQ(game.map_vm.read_native_byte(0x7073FF), kept ? 0x22 : 0xAA);
    EXPECT_EQ(bitmap.rig.byte("BGFLAGS"), 0x30) << "bits 0, 2 and 3 serviced";
  }
}

TEST(TransferRequest, ABitmapThatWouldRunPastItsBankIsRefused) {
  // $AC00 + $5400 ends exactly at the bank's end; $AC01 would run one byte past it.
  BitmapRig last(0x70AC00);
  last.request(0x04);
  // The routine wrote 0xAA here, so reading 0 means that the earlier content was put back.
  EXPECT_EQ(last.rig.game.map_vm.read_native_byte(0x70AC00), 0) << "kept";

  BitmapRig past(0x70AC01);
  EXPECT_THAT([&] { past.request(0x04); },
              ThrowsMessage<std::runtime_error>(::testing::StrEq(
                  "background request bitmap runs past the end of cartridge RAM")));
  // The length is checked before the cartridge routine is called, so a refused request leaves no
  // half-finished work behind.
  EXPECT_THAT(logged_calls(past.rig.game), IsEmpty()) << "nothing ran";

  // The same address works here, because this edition does not save the bitmap and so never has to
  // read past the bank.
  BitmapRig retail(0x70AC01, false);
  retail.request(0x04);
  EXPECT_THAT(logged_calls(retail.rig.game), ElementsAre(T(1))) << "the retail edition keeps none";
}

// Puts each value into a state that the restart must undo, requests it through bit 0 and checks
// the cartridge's variables, the simulation's own fields and the palette together.
TEST(TransferRequest, TheRestartAfterALostLife) {
  testing::GameCartridge cartridge = testing::GameCartridge::retail();
  log_calls(cartridge, "RESTART_L", 1);
  GameRig rig(cartridge, "LEVEL1_1");
  GameSimulation& game = rig.game;
  clear_routine_log(game);
  MapVm& vm = game.map_vm;
  vm.write_native_byte(rig.address("GAMEFLAGS"), 0xFF);
  vm.write_native_byte(rig.address("FADETORED"), 3);
  vm.write_native_byte(rig.address("PSHIPFLAGS"), 0xFF);
  for (uint32_t i = 0; i < 16; ++i) {
    // Each color differs from its neighbors, so a copy that is shifted or too short shows up at
    // the exact index.
    vm.write_native_word(rig.address("GAMEPALBUFF") + 2 * i, static_cast<uint16_t>(0x100 + i));
  }
  game.paused = true;
  game.apply_default_laser = false;
  game.circle_effect.active = true;
  game.remembered_boss_music = 7;
  const uint64_t serial = game.scene_serial;
  vm.write_native_byte(rig.address("BGFLAGS"), 0x01);
  Access::service_transfer_request(game);
  EXPECT_THAT(logged_calls(game), ElementsAre(T(1)));
  // 0xFF becomes 0xBD, so only bits 1 and 6 (0x42) are cleared. The ship flags below lose their
  // top three bits and keep 0x1F.
  EXPECT_EQ(rig.byte("GAMEFLAGS"), 0xBD);
  EXPECT_EQ(rig.byte("FADETORED"), 0);
  EXPECT_EQ(rig.byte("PSHIPFLAGS"), 0x1F);
  EXPECT_EQ(rig.byte("BGFLAGS"), 0);
  EXPECT_FALSE(game.paused);
  EXPECT_TRUE(game.apply_default_laser);
  EXPECT_FALSE(game.circle_effect.active);
  EXPECT_FALSE(game.remembered_boss_music.has_value());
  // The serial must go up by exactly one, so a restart counts as one new scene.
  EXPECT_EQ(game.scene_serial, serial + 1);
  const auto& cgram = vm.bridge().ppu_state().cgram;
  for (uint32_t i = 0; i < 16; ++i) {
    // Offset 0xE0 is 224 bytes, or 112 two-byte colors, so the buffer fills entries 112 to 127.
    // The same entries are checked in color memory, as the restart has to update both copies.
    EXPECT_EQ(vm.read_native_word(rig.address("PAL0PALETTE") + 0xE0 + 2 * i), 0x100 + i);
    EXPECT_EQ(cgram[112 + i], 0x100 + i);
  }
}

}  // namespace
}  // namespace zorvane::simulation::game_test
