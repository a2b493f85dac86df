// The demo cartridge's screens and sequences as the runtime drives them: the front-end maps
// and their directors, the planet map's routines, the results, the ending and the final score
// (tasks that hand each frame back), and the enhanced edition's own menu.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "simulation/game/game_simulation.h"
#include "tests/support/demo_editions.h"
#include "tests/support/demo_flight.h"

namespace zorvane::testing {
namespace {

using simulation::Wdc65816Registers;
using simulation::Wdc65816TaskResult;

Wdc65816Registers entry_registers() {
  return {.sp = 0x01FF, .p = 0x24};
}

class DemoScreens : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    const tools::demo::CartridgeBuild build = tools::demo::default_cartridge_build();
    edition_ = std::make_unique<DemoEdition>(ov() ? ov_edition(build) : retail_edition(build));
    game_ = std::make_unique<simulation::GameSimulation>(edition_->rom, edition_->symbols, "BOOT",
                                                         std::span<const uint8_t>{}, true);
    flight_ = std::make_unique<DemoFlight>(*game_);
  }
  bool ov() const { return GetParam(); }
  DemoFlight& flight() { return *flight_; }
  simulation::MapVm& vm() { return game_->map_vm; }
  uint32_t address(const std::string& name) { return flight_->address(name); }

  // A near task from `routine`, resumed while it stops at TRANSFER_L (one frame each);
  // returns the number of frames and the stop it ended at (0 when it returned).
  struct TaskRun {
    int frames = 0;
    uint32_t stop = 0;
  };
  TaskRun run_task(const std::string& routine, std::vector<uint32_t> stops, bool near) {
    Wdc65816Registers registers = entry_registers();
    Wdc65816TaskResult result =
        near ? vm().begin_native_near_task(address(routine), registers, stops, 50'000'000, true)
             : vm().begin_native_task(address(routine), registers, stops, 50'000'000, true);
    TaskRun run;
    while (!result.finished && result.stop_pc == address("TRANSFER_L") && run.frames < 10000) {
      ++run.frames;
      result = vm().resume_native_task(registers, stops, 50'000'000, true, true);
    }
    run.stop = result.finished ? 0 : result.stop_pc;
    return run;
  }

  // The text layer's map holds something at (row, column).
  bool text_at(int row, int column) {
    const size_t byte = 2 * (0x1400 + row * 32 + column);
    return vm().bridge().ppu_state().vram[byte] != 0;
  }

  std::unique_ptr<DemoEdition> edition_;
  std::unique_ptr<simulation::GameSimulation> game_;
  std::unique_ptr<DemoFlight> flight_;
};

TEST_P(DemoScreens, TheTitleAndTheControlsScreenPrintTheirText) {
  flight().start_map("TITLEMAP");
  flight().frame(0);
  EXPECT_TRUE(text_at(6, 10));                               // ZORVANE DEMO
  EXPECT_TRUE(text_at(20, 10));                              // PRESS START
  EXPECT_EQ(game_->pool.at(game_->player_handle).shape, 0);  // no ship on the front end
  flight().start_map("CONTMAP");
  EXPECT_FALSE(text_at(6, 10));  // the new map starts with an empty text layer
  flight().frame(0);
  EXPECT_TRUE(text_at(16, 12));  // TRAINING
  EXPECT_TRUE(text_at(18, 12));  // START GAME
}

TEST_P(DemoScreens, TheIntroAndTheCreditsEndByThemselves) {
  flight().start_map("INTROMAP");
  int frames = 0;
  while (flight().byte("EXITINTRO") == 0 && frames < 1000) {
    flight().frame(0);
    ++frames;
  }
  EXPECT_EQ(frames, 420);
  flight().start_map("CREDITSMAP");
  EXPECT_EQ(flight().fly_until_exit(1000, 0), 8);  // the credits are over
}

TEST_P(DemoScreens, TheTrainingFlightEndsWithoutEnemyFire) {
  flight().start_map("TRAININGMAP");
  EXPECT_EQ(flight().fly_until_exit(2000, kPadB), 11);
  EXPECT_EQ(game_->pool.at(game_->map_vm.native_object_handle(flight().word("PCBOXOBJ_B"))).hp, 40);
}

TEST_P(DemoScreens, GameOverClearsTheLevelAndShowsItsText) {
  flight().start_map("LEVEL1_1");
  for (int i = 0; i < 150; ++i) flight().frame(kPadB);
  ASSERT_GT(game_->pool.active_count(), 8U);
  flight().call("GAMEOVERINIT_L", 50'000'000);
  flight().call("BG_GAMEOVER_1", 50'000'000);
  // The ship, its boxes, the dummy and the wreck on show.
  EXPECT_EQ(game_->pool.active_count(), 6U);
  EXPECT_TRUE(text_at(11, 11));
}

// The continue screen empties the object pool and shows one model; the next level gets the
// ship, its boxes and the dummy back.
TEST_P(DemoScreens, AMapAfterTheContinueScreenRebuildsTheShipAndItsObjects) {
  game_->pool.reset();
  const uint16_t model = game_->pool.allocate_after(0);
  game_->pool.at(model).shape = static_cast<uint16_t>(address("MY_DEMO"));
  flight().start_map("LEVEL1_1");
  EXPECT_EQ(game_->pool.active_count(), 5U);
  EXPECT_EQ(game_->pool.at(game_->player_handle).strategy, address("PLAYER_STRAT"));
  flight().fly_until_exit(100, kPadB);
  EXPECT_GT(flight().player().world_z, 2000);
  const simulation::GameObject& body =
      game_->pool.at(vm().native_object_handle(flight().word("PCBOXOBJ_B")));
  EXPECT_EQ(body.strategy, address("BOXB_STRAT"));
  EXPECT_GT(body.hp, 30);
}

TEST_P(DemoScreens, TheContinueCursorFollowsTheChoice) {
  std::array<uint8_t, 2> rows{};
  for (const uint8_t option : {0x00, 0xFF}) {
    flight().set_byte("KIROY_OPTION", option);
    flight().call("KIRO_SPRITES_L", 2'000'000);
    rows[option != 0] = vm().read_native_byte(address("SPRITEBLK") + 1);
  }
  EXPECT_EQ(rows[1] - rows[0], 16);  // two text rows further down
}

TEST_P(DemoScreens, ThePlanetMapMarksTheRouteAndBringsTheShipToItsPlanet) {
  flight().call("SETUP_PLANETS_L", 50'000'000);
  vm().write_native_word(address("STAGE"), 1);
  flight().call("UNDRAWPLANETLINES_L", 2'000'000);
  const uint16_t first_marker = flight().word("CURRENTSPRITE");
  flight().call("DRAWPLANETLINES_L", 5'000'000);
  EXPECT_EQ(flight().word("CURRENTPLANET"), 1);
  EXPECT_EQ(flight().word("CURRENTSPRITE") - first_marker, 8);  // two stages marked
  // The ship travels until it is where the stage's planet wants it.
  const auto move = [&] {
    Wdc65816Registers registers = entry_registers();
    vm().call_native_near_routine(address("MOVESHIPALONGPATH"), registers, 5'000'000, true);
    return (registers.p & 1) != 0;
  };
  vm().write_native_word(address("SHIPXY"), 0);
  EXPECT_FALSE(move());
  vm().write_native_word(address("SHIPXY"), flight().word("NEWSHIPXY"));
  EXPECT_TRUE(move());
  EXPECT_EQ(flight().word("NEWSHIPXY"), edition_->rom.read16(address("STARTPLANETPOS") + 2));
}

TEST_P(DemoScreens, TheEndingFliesOnForAWhileThenHandsOverToTheCredits) {
  const TaskRun run = run_task(
      "END_GAME_SEQ", {address("TRANSFER_L"), address("ENDTRANS"), address("CREDSTUFF")}, true);
  EXPECT_EQ(run.frames, 240);
  EXPECT_EQ(run.stop, address("CREDSTUFF"));
  EXPECT_TRUE(text_at(8, 6));  // WELL DONE, PILOT!
}

TEST_P(DemoScreens, TheResultsEndOnceTheirTallyIsDone) {
  flight().start_map("LEVEL1_1");
  ASSERT_EQ(flight().fly_until_exit(1000, kPadB), 1);
  if (ov()) {
    // The enhanced edition counts its percentage itself, a frame at a time.
    vm().write_native_byte(address("SPECIALOBJTOTAL"), 10);
    vm().write_native_byte(address("SPECIALS_DEAD"), 5);
    const TaskRun run = run_task("END_LEVEL_SEQ", {address("TRANSFER_L")}, true);
    EXPECT_EQ(run.stop, 0U);
    EXPECT_EQ(flight().word("CLA2"), 50);
    EXPECT_EQ(flight().word("CLA1"), 50);
    EXPECT_EQ(run.frames, 50 + 90);
    return;
  }
  // The retail tally is the runtime's; the results end 90 frames after it (or on a button).
  vm().write_native_word(address("CLAM"), 1);
  int frames = 0;
  while (flight().byte("CLB2") == 0 && frames < 200) {
    flight().frame(0);
    ++frames;
  }
  EXPECT_EQ(frames, 90);
  vm().write_native_byte(address("CLB2"), 0);
  flight().frame(0);
  flight().frame(kPadA);
  EXPECT_EQ(flight().byte("CLB2"), 1);
}

INSTANTIATE_TEST_SUITE_P(Editions, DemoScreens, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Ov") : std::string("Retail");
                         });

// The retail edition's score after the credits: counted out, then the task ends.
TEST(DemoRetailScreens, TheFinalScoreShowsForAWhileThenEnds) {
  const tools::demo::CartridgeBuild build = tools::demo::default_cartridge_build();
  const DemoEdition edition = retail_edition(build);
  simulation::GameSimulation game(edition.rom, edition.symbols, "BOOT", {}, true);
  DemoFlight flight(game);
  const std::vector<uint32_t> stops = {flight.address("TRANSFER_L"), flight.address("ENDTRANS")};
  Wdc65816Registers registers = entry_registers();
  Wdc65816TaskResult result = game.map_vm.begin_native_near_task(
      flight.address("MAKETOTALSCORE2"), registers, stops, 50'000'000, true);
  int frames = 0;
  while (!result.finished && frames < 1000) {
    ++frames;
    result = game.map_vm.resume_native_task(registers, stops, 50'000'000, true, true);
  }
  EXPECT_TRUE(result.finished);
  EXPECT_EQ(frames, 180);
}

// The retail tally's bonus check: a life for a stage with every enemy destroyed. The runtime
// calls it with a 16-bit accumulator.
TEST(DemoRetailScreens, TheBonusCheckGivesALifeForAClearedStage) {
  const tools::demo::CartridgeBuild build = tools::demo::default_cartridge_build();
  const DemoEdition edition = retail_edition(build);
  simulation::GameSimulation game(edition.rom, edition.symbols, "BOOT", {}, true);
  DemoFlight flight(game);
  for (const uint8_t dead : {5, 6}) {
    flight.set_byte("LIVES", 2);
    flight.set_byte("SPECIALOBJTOTAL", 6);
    flight.set_byte("SPECIALS_DEAD", dead);
    Wdc65816Registers registers{.sp = 0x01FF, .p = 0x04};
    game.map_vm.call_native_near_routine(flight.address("CHECKBONUS"), registers, 1'000'000, false);
    EXPECT_EQ(flight.byte("LIVES"), dead == 6 ? 3 : 2);
    EXPECT_EQ(registers.p & 0x20, 0);  // the accumulator's width as it came
  }
}

// The enhanced edition's menu: one frame per pass of its loop at SELF, options that are saved
// in the save RAM at once, START GAME at RESTART and then on to the controller briefing.
TEST(DemoOvMenu, RunsAFramePerPassKeepsItsOptionsAndStartsTheGame) {
  const tools::demo::CartridgeBuild build = tools::demo::default_cartridge_build();
  const DemoEdition edition = ov_edition(build);
  simulation::GameSimulation game(edition.rom, edition.symbols, "BOOT", {}, true);
  DemoFlight flight(game);
  simulation::MapVm& vm = game.map_vm;
  const uint32_t self = flight.address("SELF");
  const uint32_t restart = flight.address("RESTART");
  Wdc65816Registers registers = entry_registers();
  const std::vector<uint32_t> first = {self};
  ASSERT_EQ(
      vm.begin_native_task(flight.address("KIROY_CONTINUE_L"), registers, first, 100'000'000, true)
          .stop_pc,
      self);
  const std::vector<uint32_t> loop = {self, restart};
  const auto pass = [&](uint16_t pressed) {
    vm.write_native_word(flight.address("TRIG0"), pressed);
    return vm.resume_native_task(registers, loop, 100'000'000, true, false).stop_pc;
  };
  EXPECT_EQ(pass(0), self);
  EXPECT_EQ(pass(kPadDown), self);  // the cursor on GOD MODE
  EXPECT_EQ(pass(kPadA), self);     // switched on
  EXPECT_EQ(flight.byte("GODMODE"), 1);
  EXPECT_EQ(vm.read_native_byte(0x71E000), 1);  // and saved
  EXPECT_EQ(pass(kPadUp), self);
  EXPECT_EQ(pass(kPadStart), restart);
  const std::vector<uint32_t> briefing = {flight.address("BRIEFING_L")};
  EXPECT_EQ(vm.resume_native_task(registers, briefing, 100'000'000, true, false).stop_pc,
            briefing.front());
}

}  // namespace
}  // namespace zorvane::testing
