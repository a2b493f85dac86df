// The stage-results screen: the stage's percentage, the retail tally and native count, the OV
// results task, and where the screen leads when it ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "simulation/game/joypad_buttons.h"
#include "tests/simulation/game/route_fixture.h"
#include "tests/simulation/game/routine_log.h"

namespace zorvane::simulation::game_test {
namespace {

using ::testing::ElementsAre;
using Flow = GameFlowState;
using Phase = GameSimulation::FrontendPhase;

// Follows the results screen from the end of a level to the state that comes after it. end_level
// stores an exit code and has the simulation enter the screen; a tick or a tally step then
// advances it, and finish_stage_results chooses where to go. The screen's state is split between
// GameSimulation fields and named console memory, so the tests set symbols through write_byte and
// write_word and check both sides. Entry computes the percentage and resets the counter, so tests
// that want their own values set them after end_level.
void write_byte(GameRig& rig, const std::string& name, uint8_t value) {
  rig.game.map_vm.write_native_byte(rig.address(name), value);
}

// For symbols that are read as 16 bits, such as SPECPTR or CLAM; a byte write would leave the old
// high byte in place.
void write_word(GameRig& rig, const std::string& name, uint16_t value) {
  rig.game.map_vm.write_native_word(rig.address(name), value);
}

// A level ended with `code`; the results screen begins.
void end_level(GameRig& rig, uint16_t code) {
  // The code must be stored before the exit is serviced. Entry resets this word to 0, yet the code
  // still decides the way out in the leaving tests, so the word is no place to look for it later.
  write_word(rig, "LEVELFINISHED", code);
  Access::service_level_exit(rig.game);
}

struct PercentCase {
  const char* name;
  uint8_t wingmen = 0;  // how many of the three wingman bytes are non-zero
  uint8_t specials = 0;
  uint8_t specials_dead = 0;
  uint8_t percent = 0;
};

// Each wingman adds 5, and the specials add their destroyed share of 100, rounded down, with the
// sum capped at 100. One wingman and 2 of 3 specials give 5 + 66 = 71. With no specials the share
// is 0, so three wingmen give 15.
TEST(StageResults, ThePercentageAndTheTotalsOnEntry) {
  const PercentCase cases[] = {
      {.name = "no specials: the wingmen only", .wingmen = 3, .percent = 15},
      {.name = "specials counted down",
       .wingmen = 1,
       .specials = 3,
       .specials_dead = 2,
       .percent = 5 + 66},
      {.name = "all of it, capped",
       .wingmen = 3,
       .specials = 4,
       .specials_dead = 4,
       .percent = 100},
      {.name = "more dead than there were", .specials = 1, .specials_dead = 3, .percent = 100},
  };
  for (const PercentCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameRig rig(testing::GameCartridge::retail(), "LEVEL1_1");
    const char* wingmen[] = {"DORVO", "RILLAN", "TUBBET"};
    for (uint8_t i = 0; i < c.wingmen; ++i) write_byte(rig, wingmen[i], 1);
    write_byte(rig, "SPECIALOBJTOTAL", c.specials);
    write_byte(rig, "SPECIALS_DEAD", c.specials_dead);
    write_word(rig, "PLAYERSCORE", 4321);
    // Earlier stages: 90, a route change ($65, left out), 80.
    const uint32_t entries = rig.address("SPECBUF");
    // A recorded stage takes one byte. The marker 0x65 is 101, one above the highest percentage,
    // so it cannot be mistaken for a result.
    rig.game.map_vm.write_native_byte(entries, 90);
    rig.game.map_vm.write_native_byte(entries + 1, 0x65);
    rig.game.map_vm.write_native_byte(entries + 2, 80);
    // SPECPTR is the offset of the next free entry, so 3 makes the three bytes above count.
    write_word(rig, "SPECPTR", 3);
    end_level(rig, 1);

    const GameSimulation& game = rig.game;
    EXPECT_EQ(game.flow_state, Flow::kStageResults);
    EXPECT_EQ(game.results_percent, c.percent);
    EXPECT_EQ(game.results_counter, 0);
    EXPECT_EQ(game.results_score, 4321);
    // 90 + 80 = 170. The stage just ended is not in the total yet, because its percentage is
    // appended later.
    EXPECT_EQ(game.results_total, 170);
    // Entry also puts the percentage and the total into console memory, and these copies must
    // agree with the fields.
    EXPECT_EQ(rig.word("CLA2"), c.percent);
    EXPECT_EQ(rig.word("CLBM"), 170);
    EXPECT_EQ(rig.word("LEVELFINISHED"), 0);
  }
}

// The native count rises by 3 a tick; complete and 20 ticks in, A, B or Start ends the screen,
// and without them it ends by itself 60 ticks after the count could have.
struct CountCase {
  const char* name;
  uint8_t percent = 0;
  // The button stays down from this tick on, so a press that comes too early is repeated until the
  // screen accepts it.
  uint32_t press_from = 0;  // first tick with A pressed; 0 for none
  uint32_t fade_tick = 0;
};

// At 3 a tick, 100 takes 34 ticks, since 33 ticks reach only 99; alone the screen then ends at 34
// + 60 = 94. A percentage of 30 is complete at tick 10, but A has no effect before tick 20.
TEST(StageResults, TheNativeCountEndsOnAButtonOrByItself) {
  const CountCase cases[] = {
      {.name = "100 % ends by itself at tick 94", .percent = 100, .fade_tick = 94},
      {.name = "A once the count of 100 is complete",
       .percent = 100,
       .press_from = 1,
       .fade_tick = 34},
      {.name = "A waits for 20 ticks", .percent = 30, .press_from = 1, .fade_tick = 20},
      {.name = "0 % ends by itself at tick 60", .percent = 0, .fade_tick = 60},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    GameRig rig(testing::GameCartridge::retail(), "LEVEL1_1");
    GameSimulation& game = rig.game;
    end_level(rig, 1);
    game.results_percent = c.percent;
    uint32_t faded = 0;
    // The limit of 200 turns a screen that never ends into a failed comparison, with faded still
    // 0, instead of an endless loop.
    for (uint32_t tick = 1; tick <= 200 && faded == 0; ++tick) {
      const uint16_t buttons = c.press_from != 0 && tick >= c.press_from ? input::kButtonA : 0;
      Access::tick_stage_results(game, {.held = buttons, .pressed = buttons});
      // The last step is cut to fit: at 100 the counter goes from 99 to 100, not to 102.
      EXPECT_EQ(game.results_counter, std::min<uint32_t>(3 * tick, c.percent));
      if (game.frontend_phase == Phase::kResultsFinishing) faded = tick;
    }
    EXPECT_EQ(faded, c.fade_tick);
    // A step of -1 means that the display is fading out; the screen itself has not been left yet.
    EXPECT_EQ(game.map_vm.fade_step(), -1);
  }
}

// The state before one tally step and the state expected after it. Members left out are 0, empty
// or false, so a row names only what matters to it.
struct TallyCase {
  const char* name;
  // Falling from 3 to 2 queues sound 0x1A and sets the credit delay to 10. At 1 it stays where it
  // is.
  uint16_t bonus_countdown = 0;  // "CLB1"
  // The credit is given in the step that takes this from 2 to 1.
  uint16_t credit_delay = 0;     // "PLOTX1"
  // Zero while the percentage is still counting up. The step that completes the count sets it to
  // 20, later steps lower it, and the one from 3 to 2 records the stage. At 1 it rests, so the
  // stage is not recorded again.
  uint16_t count_hold = 0;       // "CLAM"
  uint8_t counter_before = 0;
  // After one step:
  uint16_t bonus_countdown_after = 0;
  uint16_t credit_delay_after = 0;
  uint16_t count_hold_after = 0;
  uint8_t counter_after = 0;
  std::vector<uint8_t> sounds = {};
  bool credit = false;          // "CREDITS" + 1 and "ONECREDSPR" = 1
  bool stage_recorded = false;  // the percentage appended, the tally done, the bonus check run
};

// The rows are separate single steps, not one run. The two bonus rows keep CLAM at 1, where the
// count rests, so that only the bonus countdown or the credit delay moves.
TEST(StageResults, TheRetailTallyStepByStep) {
  const TallyCase cases[] = {
      {.name = "counting",
       .count_hold = 0,
       .counter_before = 9,
       .count_hold_after = 0,
       .counter_after = 12,
       .sounds = {0x12}},
      {.name = "the count completes",
       .count_hold = 0,
       .counter_before = 48,
       .count_hold_after = 20,
       .counter_after = 50,
       .sounds = {0x12}},
      {.name = "holding",
       .count_hold = 9,
       .counter_before = 50,
       .count_hold_after = 8,
       .counter_after = 50},
      {.name = "held to the end",
       .count_hold = 3,
       .counter_before = 50,
       .count_hold_after = 2,
       .counter_after = 50,
       .sounds = {0x11},
       .stage_recorded = true},
      {.name = "done",
       .count_hold = 1,
       .counter_before = 50,
       .count_hold_after = 1,
       .counter_after = 50},
      {.name = "the bonus countdown reaches 2",
       .bonus_countdown = 3,
       .count_hold = 1,
       .counter_before = 50,
       .bonus_countdown_after = 2,
       .credit_delay_after = 10,
       .count_hold_after = 1,
       .counter_after = 50,
       .sounds = {0x1A}},
      {.name = "the credit is given",
       .bonus_countdown = 1,
       .credit_delay = 2,
       .count_hold = 1,
       .counter_before = 50,
       .bonus_countdown_after = 1,
       .credit_delay_after = 1,
       .count_hold_after = 1,
       .counter_after = 50,
       .credit = true},
  };
  constexpr uint8_t kBonusCheck = 1;
  for (const TallyCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::GameCartridge cartridge = testing::GameCartridge::retail();
    cartridge.replace("CHECKBONUS", logging_code(kBonusCheck) + "RTS");
    GameRig rig(cartridge, "LEVEL1_1");
    GameSimulation& game = rig.game;
    end_level(rig, 1);
    // Clears whatever was logged up to here, so that the log covers the one step under test.
    clear_routine_log(game);
    game.results_percent = 50;
    game.results_counter = c.counter_before;
    write_word(rig, "CLB1", c.bonus_countdown);
    write_word(rig, "PLOTX1", c.credit_delay);
    write_word(rig, "CLAM", c.count_hold);
    write_byte(rig, "CREDITS", 2);
    Access::advance_retail_stage_tally(game);
    EXPECT_EQ(rig.word("CLB1"), c.bonus_countdown_after);
    EXPECT_EQ(rig.word("PLOTX1"), c.credit_delay_after);
    EXPECT_EQ(rig.word("CLAM"), c.count_hold_after);
    EXPECT_EQ(game.results_counter, c.counter_after);
    // CLA1 follows the counter in the steps that count. The other rows set results_counter
    // directly and leave CLA1 alone, so there is nothing to compare.
    if (c.count_hold == 0) {
      EXPECT_EQ(rig.word("CLA1"), c.counter_after);
    }
    EXPECT_EQ(rig.queued_sounds(), c.sounds);
    EXPECT_EQ(rig.byte("CREDITS"), c.credit ? 3 : 2);
    EXPECT_EQ(rig.byte("ONECREDSPR"), c.credit ? 1 : 0);
    EXPECT_EQ(game.results_task_done, c.stage_recorded);
    // Recording appends one byte: the percentage 50 goes into the first entry and SPECPTR moves
    // from 0 to 1.
    EXPECT_EQ(rig.word("SPECPTR"), c.stage_recorded ? 1 : 0);
    if (c.stage_recorded) {
      EXPECT_EQ(rig.byte("SPECBUF"), 50);
      EXPECT_THAT(logged_calls(game), ElementsAre(LoggedCall{kBonusCheck, false}));
    }
  }
}

// "CREDITS" and "CLA1" are the enhanced edition's bindings: a retail symbol map without them
// leaves the tally counting, and nothing is written at console address 0.
TEST(StageResults, TheRetailTallyWithoutTheEnhancedEditionsNames) {
  testing::GameCartridge cartridge = testing::GameCartridge::retail();
  cartridge.without("CREDITS").without("CLA1");
  GameRig rig(cartridge, "LEVEL1_1");
  GameSimulation& game = rig.game;
  game.flow_state = Flow::kStageResults;
  game.results_percent = 50;
  // A marker at address 0. If a missing name were resolved to 0 and written through, this word
  // would change.
  game.map_vm.write_native_word(0x000000, 0xA55A);
  // A countdown of 1 with a delay of 2 is the state in which a credit is due, so this single step
  // reaches both missing names: CREDITS for the credit and CLA1 for the count.
  write_word(rig, "CLB1", 1);
  write_word(rig, "PLOTX1", 2);
  Access::advance_retail_stage_tally(game);
  EXPECT_EQ(game.results_counter, 3);
  // The credit's other effect still takes place, so a missing CREDITS does not cut the step short.
  EXPECT_EQ(rig.byte("ONECREDSPR"), 1);
  EXPECT_EQ(game.map_vm.read_native_word(0x000000), 0xA55A);
}

struct FinishCase {
  const char* name;
  uint16_t code;
  Flow flow;
  Phase phase = Phase::kNormal;
  bool recorded = true;  // the percentage appended on the way out
};

// The exit code alone selects the next state. finish_stage_results is called directly, so neither
// the count nor the fade has to run first.
TEST(StageResults, LeavingTheResults) {
  const FinishCase cases[] = {
      {.name = "to the planet map",
       .code = 1,
       .flow = Flow::kPlanetMap,
       .phase = Phase::kPlanetMapFadingIn},
      {.name = "straight into the next stage", .code = 7, .flow = Flow::kLevel},
      {.name = "code 4: the white-fade exit",
       .code = 4,
       .flow = Flow::kLevel,
       .phase = Phase::kSpecialExitWhite},
      {.name = "the final stage: the credits without an ending", .code = 6, .flow = Flow::kCredits},
  };
  for (const FinishCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::GameCartridge cartridge = route_cartridge(false);
    // Without this symbol there is no ending to run, and code 6 leads straight to the credits.
    cartridge.without("END_GAME_SEQ");
    GameRig rig(cartridge, "LEVEL1_1");
    GameSimulation& game = rig.game;
    game.route_stage = 1;
    end_level(rig, c.code);
    game.results_percent = 77;
    Access::finish_stage_results(game);
    EXPECT_EQ(game.flow_state, c.flow);
    EXPECT_EQ(game.frontend_phase, c.phase);
    EXPECT_EQ(rig.byte("SPECBUF"), 77);
    EXPECT_FALSE(game.direct_stage_launch);
    EXPECT_FALSE(game.final_stage_cleared);
    // STAGE moves on to 2 either way, but route_stage follows at once only for the direct launch
    // with code 7. On the way to the planet map it still holds the finished stage, 1.
    if (c.flow == Flow::kPlanetMap || c.code == 7) {
      EXPECT_EQ(rig.word("STAGE"), 2);
      EXPECT_EQ(game.route_stage, c.code == 7 ? 2 : 1);
    }
    if (c.flow == Flow::kPlanetMap) {
      EXPECT_EQ(game.pending_level_map, map_of(1, 2) | 0x8000) << "planet-map route 1";
    }
  }
}

// The enhanced edition's results run as the cartridge's task, which yields at every video
// transfer (a long call, "JSR $bbaaaa"): here it sets the percentage between two transfers and
// returns after the second.
TEST(StageResults, TheEnhancedEditionsResultsTask) {
  // Both runs use the same task and differ only in the code that it leaves in LEVELFINISHED at its
  // end.
  for (const uint8_t exit_code : {0, 7}) {
    SCOPED_TRACE(exit_code == 7 ? "the task asks for a direct launch" : "to the planet map");
    testing::GameCartridge cartridge = with_routes(testing::GameCartridge::ov());
    const std::string transfer = long_address(cartridge.address_of("TRANSFER_L"));
    // The two transfers cut the routine into three parts. The first does nothing but reach a
    // transfer, the second stores 0x5A (90) in CLA2 and 0x21 (33) in CLA1, and the third stores
    // the exit code and returns.
    cartridge.replace("END_LEVEL_SEQ",
                      "JSR " + transfer + "\nLDA #$5A\nSTA " +
                          long_address(cartridge.address_of("CLA2")) + "\nLDA #$21\nSTA " +
                          long_address(cartridge.address_of("CLA1")) + "\nJSR " + transfer +
                          "\nLDA #" + std::to_string(exit_code) + "\nSTA " +
                          long_address(cartridge.address_of("LEVELFINISHED")) + "\nRTS");
    GameRig rig(cartridge, "LEVEL1_1");
    GameSimulation& game = rig.game;
    // Entering the screen already runs the first part of the task, up to its first transfer and
    // before either number is stored.
    end_level(rig, 1);
    EXPECT_TRUE(game.results_task_running) << "stopped at the first transfer";
    EXPECT_EQ(rig.byte("DOINGEND"), 1);
    Access::tick_stage_results(game, {});
    EXPECT_TRUE(game.results_task_running);
    // Here the values flow from console memory to the fields, CLA2 to the percentage and CLA1 to
    // the counter, the reverse of the retail screen.
    EXPECT_EQ(game.results_percent, 90);
    EXPECT_EQ(game.results_counter, 33);
    // The task returns in this tick, and the fade begins in the same tick. Its exit code of 7 is
    // turned into direct_stage_launch.
    Access::tick_stage_results(game, {});
    EXPECT_FALSE(game.results_task_running);
    EXPECT_TRUE(game.results_task_done);
    EXPECT_EQ(game.direct_stage_launch, exit_code == 7);
    EXPECT_EQ(game.frontend_phase, Phase::kResultsFinishing);
    EXPECT_EQ(game.map_vm.fade_step(), -1);

    // Setting the brightness to 0 stands for a finished fade, so the next tick leaves the screen.
    game.map_vm.set_display_brightness(0);
    Access::tick_stage_results(game, {});
    EXPECT_EQ(game.flow_state, exit_code == 7 ? Flow::kLevel : Flow::kPlanetMap);
    // The replaced routine appends nothing, so 0 shows that leaving adds no entry of its own;
    // otherwise a task that records its stage would have it counted twice.
    EXPECT_EQ(rig.word("SPECPTR"), 0) << "the task recorded the stage itself";
    EXPECT_EQ(rig.byte("DOINGEND"), 0);
  }
}

}  // namespace
}  // namespace zorvane::simulation::game_test
