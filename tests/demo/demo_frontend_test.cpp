// The demo cartridge's screens and sequences: the front-end screens as the logic tick runs them
// (title, intro, controls, the training flight, the results), and routines of the planet map,
// the results tally and the enhanced edition's menu on their own.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "simulation/game/game_simulation.h"
#include "simulation/game/joypad_buttons.h"
#include "tests/support/demo_editions.h"
#include "tests/support/demo_game.h"

namespace zorvane::testing {
namespace {

using simulation::GameFlowState;
using simulation::Wdc65816Registers;
using simulation::Wdc65816TaskResult;
using Phase = simulation::GameSimulation::FrontendPhase;

Wdc65816Registers entry_registers() {
  return {.sp = 0x01FF, .p = 0x24};
}

// A tap of `button` on every other tick.
auto tapping(uint16_t button) {
  return [button](int tick) { return tick % 2 == 0 ? button : uint16_t{0}; };
}

class DemoScreens : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { edition_ = std::make_unique<DemoEdition>(demo_edition(ov())); }
  bool ov() const { return GetParam(); }
  std::unique_ptr<DemoGame> boot(const std::string& start_map) {
    return std::make_unique<DemoGame>(*edition_, DemoSoundPorts::kConsoleEcho, start_map);
  }

  std::unique_ptr<DemoEdition> edition_;
};

TEST_P(DemoScreens, TheTitlePrintsItsTextWithoutTheShip) {
  const auto run = boot("TITLEMAP");
  DemoGame& demo = *run;
  demo.tick(0);
  EXPECT_EQ(demo.flow(), GameFlowState::kTitle);
  EXPECT_TRUE(demo.text_at(6, 10));   // ZORVANE DEMO
  EXPECT_TRUE(demo.text_at(20, 10));  // PRESS START
  EXPECT_EQ(demo.player().shape, 0);  // no ship on the front end
}

TEST_P(DemoScreens, TheIntroEndsByItselfIntoTheTitle) {
  const auto run = boot("INTROMAP");
  DemoGame& demo = *run;
  int ticks = 0;
  for (; ticks < 1000 && demo.byte("EXITINTRO") == 0; ++ticks) demo.tick(0);
  EXPECT_EQ(ticks, 420);
  ASSERT_TRUE(
      demo.tick_until(200, tapping(0), [&] { return demo.flow() != GameFlowState::kIntro; }));
  EXPECT_EQ(demo.steps, (std::vector<DemoStep>{{GameFlowState::kIntro, Phase::kNormal},
                                               {GameFlowState::kIntro, Phase::kIntroExitRequested},
                                               {GameFlowState::kIntro, Phase::kIntroLeaving},
                                               {GameFlowState::kTitle, Phase::kNormal}}));
}

// The controls screen's test flight, then its menu: TRAINING starts the training flight, whose
// targets never fire back, and its end brings the menu back with the cursor on START GAME.
TEST_P(DemoScreens, TheControlsScreenLeadsToTheTrainingFlightAndBack) {
  const auto run = boot("CONTMAP");
  DemoGame& demo = *run;
  demo.tick(0);
  EXPECT_TRUE(demo.text_at(16, 12));  // TRAINING
  EXPECT_TRUE(demo.text_at(18, 12));  // START GAME
  ASSERT_TRUE(demo.tick_until(400, tapping(input::kButtonStart),
                              [&] { return demo.flow() == GameFlowState::kControlsMenu; }));
  ASSERT_TRUE(demo.tick_until(100, tapping(input::kButtonA),
                              [&] { return demo.flow() == GameFlowState::kTraining; }));
  uint8_t lowest_shield = 255;
  ASSERT_TRUE(demo.tick_until(
      2000, [](int) { return input::kButtonB; },
      [&] {
        if (demo.flow() != GameFlowState::kTraining) return true;
        lowest_shield = std::min(lowest_shield, demo.body().hp);
        return false;
      }));
  EXPECT_EQ(lowest_shield, 40);
  EXPECT_EQ(demo.flow(), GameFlowState::kControlsMenu);
  EXPECT_EQ(demo.byte("CONTEXIT"), 1);
  // The screen stays black a while after it is entered, through the test flight's first ticks.
  EXPECT_EQ(demo.steps,
            (std::vector<DemoStep>{{GameFlowState::kControlsTestFlight, Phase::kControlsBlack},
                                   {GameFlowState::kControlsMenu, Phase::kControlsBlack},
                                   {GameFlowState::kControlsMenu, Phase::kNormal},
                                   {GameFlowState::kControlsMenu, Phase::kControlsTrainingChosen},
                                   {GameFlowState::kTraining, Phase::kNormal},
                                   {GameFlowState::kControlsMenu, Phase::kControlsBlack}}));
}

TEST_P(DemoScreens, ThePlanetMapMarksTheRouteAndBringsTheShipToItsPlanet) {
  const auto run = boot("BOOT");
  DemoGame& demo = *run;
  simulation::MapVm& vm = demo.game.map_vm;
  demo.call("SETUP_PLANETS_L", 50'000'000);
  vm.write_native_word(demo.address("STAGE"), 1);
  demo.call("UNDRAWPLANETLINES_L", 2'000'000);
  const uint16_t first_marker = demo.word("CURRENTSPRITE");
  demo.call("DRAWPLANETLINES_L", 5'000'000);
  EXPECT_EQ(demo.word("CURRENTPLANET"), 1);
  EXPECT_EQ(demo.word("CURRENTSPRITE") - first_marker, 8);  // two stages marked
  // The ship travels until it is where the stage's planet wants it.
  const auto move = [&] {
    Wdc65816Registers registers = entry_registers();
    vm.call_native_near_routine(demo.address("MOVESHIPALONGPATH"), registers, 5'000'000, true);
    return (registers.p & 1) != 0;
  };
  vm.write_native_word(demo.address("SHIPXY"), 0);
  EXPECT_FALSE(move());
  vm.write_native_word(demo.address("SHIPXY"), demo.word("NEWSHIPXY"));
  EXPECT_TRUE(move());
  EXPECT_EQ(demo.word("NEWSHIPXY"), edition_->rom.read16(demo.address("STARTPLANETPOS") + 2));
}

// The results count the stage's tally (the enhanced edition's task counts the percentage itself,
// a step a tick), stay a while and fade out; A, B or Start leaves as soon as the tally is done.
TEST_P(DemoScreens, TheResultsEndOnceTheirTallyIsDone) {
  struct Case {
    const char* name;
    uint16_t button;
    int retail_ticks;
    int ov_ticks;
  };
  const Case cases[] = {
      {.name = "waiting", .button = 0, .retail_ticks = 131, .ov_ticks = 50 + 90},
      {.name = "A", .button = input::kButtonA, .retail_ticks = 42, .ov_ticks = 50 + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DemoGame demo(*edition_, DemoSoundPorts::kConsoleEcho);
    demo.launch_level(11, 100);
    // Half of the stage's enemies destroyed, and the exit as the level's map writes it.
    demo.set_byte("SPECIALOBJTOTAL", 10);
    demo.set_byte("SPECIALS_DEAD", 5);
    demo.game.map_vm.write_native_word(demo.address("LEVELFINISHED"), 1);
    demo.set_byte("MAPKIND", 3);
    ASSERT_TRUE(demo.tick_until(10, tapping(0),
                                [&] { return demo.flow() == GameFlowState::kStageResults; }));
    int ticks = 0;
    for (; ticks < 400 && demo.step().phase != Phase::kResultsFinishing; ++ticks) {
      demo.tick(ticks % 2 == 0 ? c.button : 0);
    }
    EXPECT_EQ(ticks, ov() ? c.ov_ticks : c.retail_ticks);
    if (ov()) {
      EXPECT_EQ(demo.word("CLA2"), 50);
      EXPECT_EQ(demo.word("CLA1"), 50);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Editions, DemoScreens, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Ov") : std::string("Retail");
                         });

// The retail tally's bonus check: a life for a stage with every enemy destroyed. The runtime
// calls it with a 16-bit accumulator.
TEST(DemoRetailScreens, TheBonusCheckGivesALifeForAClearedStage) {
  const DemoEdition edition = demo_edition(false);
  DemoGame flight(edition, DemoSoundPorts::kConsoleEcho);
  for (const uint8_t dead : {5, 6}) {
    flight.set_byte("LIVES", 2);
    flight.set_byte("SPECIALOBJTOTAL", 6);
    flight.set_byte("SPECIALS_DEAD", dead);
    Wdc65816Registers registers{.sp = 0x01FF, .p = 0x04};
    flight.game.map_vm.call_native_near_routine(flight.address("CHECKBONUS"), registers, 1'000'000,
                                                false);
    EXPECT_EQ(flight.byte("LIVES"), dead == 6 ? 3 : 2);
    EXPECT_EQ(registers.p & 0x20, 0);  // the accumulator's width as it came
  }
}

// The enhanced edition's menu: one frame per pass of its loop at SELF, options that are saved
// in the save RAM at once, START GAME at RESTART and then on to the controller briefing.
TEST(DemoOvMenu, RunsAFramePerPassKeepsItsOptionsAndStartsTheGame) {
  const DemoEdition edition = demo_edition(true);
  DemoGame flight(edition, DemoSoundPorts::kConsoleEcho);
  simulation::MapVm& vm = flight.game.map_vm;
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
  EXPECT_EQ(pass(input::kButtonDown), self);  // the cursor on GOD MODE
  EXPECT_EQ(pass(input::kButtonA), self);     // switched on
  EXPECT_EQ(flight.byte("GODMODE"), 1);
  EXPECT_EQ(vm.read_native_byte(0x71E000), 1);  // and saved
  EXPECT_EQ(pass(input::kButtonUp), self);
  EXPECT_EQ(pass(input::kButtonStart), restart);
  const std::vector<uint32_t> briefing = {flight.address("BRIEFING_L")};
  EXPECT_EQ(vm.resume_native_task(registers, briefing, 100'000'000, true, false).stop_pc,
            briefing.front());
}

}  // namespace
}  // namespace zorvane::testing
