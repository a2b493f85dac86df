// The logic tick's game frame: the cartridge routines in their order, each with its instruction
// limit and transfer service, the interrupt sound work once per video phase, and what a routine
// that never returns does to the tick.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "tests/simulation/game/traced_game.h"

namespace zorvane::simulation::game_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

struct OrderCase {
  const char* name;
  bool ov = false;
  void (*prepare)(TracedGame&) = nullptr;
  std::vector<LoggedCall> calls;
};

TEST(GameTick, RunsTheFrameRoutinesInOrderWithTheirTransferService) {
  const OrderCase cases[] = {
      {.name = "retail level",
       .calls = {T(1), T(2), N(3), N(4), N(8), T(9), T(10), T(11), T(12), T(13), T(14), T(15),
                 N(16), N(17)}},
      {.name = "line scroll tables on",
       .prepare =
           [](TracedGame& g) {
             g.set_byte("DOVOFS", 1);
             g.set_byte("DOHOFS", 1);
           },
       .calls = {T(1), T(2), N(3), N(4), N(5), N(6), N(7), N(8), T(9), T(10), T(11), T(12), T(13),
                 T(14), T(15), N(16), N(17)}},
      {.name = "title: no radio messages",
       .prepare = [](TracedGame& g) { g.rig.game.flow_state = GameFlowState::kTitle; },
       .calls = {T(1), T(2), N(3), N(4), N(8), T(9), T(10), T(11), T(12), T(13), T(14), N(16),
                 N(17)}},
      {.name = "enhanced level, score timer on",
       .ov = true,
       .prepare = [](TracedGame& g) { g.set_byte("SCORED", 1); },
       .calls = {T(1), T(2), N(3), N(4), N(8), T(9), T(10), T(11), T(12), T(13), T(14), T(15),
                 T(18), T(19), N(16), N(17)}},
      {.name = "enhanced level without backgrounds: no palette routines",
       .ov = true,
       .prepare = [](TracedGame& g) { g.set_byte("NOBGMODE", 1); },
       .calls = {T(1), T(2), N(3), N(4), N(8), T(9), T(10), T(13), T(14), T(15), T(18), N(16),
                 N(17)}},
      {.name = "enhanced level, new music from the pause menu",
       .ov = true,
       .prepare = [](TracedGame& g) { g.set_byte("SETNEWBGM", 1); },
       .calls = {T(22), T(23), T(1), T(2), N(3), N(4), N(8), T(9), T(10), T(11), T(12), T(13),
                 T(14), T(15), T(18), N(16), N(17)}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    TracedGame traced(c.ov);
    if (c.prepare != nullptr) c.prepare(traced);
    const GameTickResult result = traced.rig.game.tick({});
    EXPECT_THAT(traced.calls(), ElementsAreArray(c.calls));
    EXPECT_GT(result.rom_instructions, 0U);
    EXPECT_EQ(result.strategies_run, traced.rig.game.pool.active_count());
  }
}

// Code that never returns: the call runs into its instruction limit.
constexpr uint8_t kEndlessLoop[] = {0x80, 0xFE};  // BRA to itself

struct LimitCase {
  const char* name;
  uint64_t limit;
};

// One routine of each limit; the tick does not catch the error.
TEST(GameTick, FrameRoutinesStopAtTheirInstructionLimits) {
  const LimitCase cases[] = {{"CALCBGSCROLL_L", 1'000'000},
                             {"SETBLACK_L", 2'000'000},
                             {"DO_SPRITES_L", 5'000'000},
                             {"INIT_STRATS_RAM_L", 10'000'000}};
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::GameCartridge cartridge = testing::GameCartridge::retail();
    const bool in_ram = std::string(c.name) == "INIT_STRATS_RAM_L";
    if (!in_ram) cartridge.data(c.name, kEndlessLoop);
    GameRig rig(cartridge, "LEVEL1_1");
    if (in_ram) {
      for (uint32_t i = 0; i < 2; ++i) {
        rig.game.map_vm.write_native_byte(rig.address(c.name) + i, kEndlessLoop[i]);
      }
    }
    try {
      rig.game.tick({});
      ADD_FAILURE() << "the tick returned";
    } catch (const Wdc65816ExecutionError& error) {
      EXPECT_EQ(error.routine, rig.address(c.name));
      EXPECT_EQ(error.instructions, c.limit);
    }
  }
}

std::vector<std::tuple<int, int, uint32_t>> port_writes(const std::vector<ApuPortWrite>& writes) {
  std::vector<std::tuple<int, int, uint32_t>> out;
  for (const ApuPortWrite& write : writes) out.emplace_back(write.port, write.value, write.clock);
  return out;
}

// A tick of n = 3 phases services the ports at 0, 51200/3 and 2 x 51200/3, and the rest of the
// frame writes at one more than the last.
TEST(GameTick, ServicesTheSoundOncePerVideoPhaseAtItsShareOfTheClock) {
  testing::GameCartridge cartridge = testing::GameCartridge::retail();
  cartridge.replace("DOSOUNDS_L", "LDA #$55\nSTA $2141\nRTL");
  GameRig rig(cartridge, "LEVEL1_1");
  GameSimulation& game = rig.game;
  for (const uint8_t effect : {0x21, 0x22, 0x23}) game.queue_sound_effect(effect);
  game.map_vm.bridge().take_apu_port_writes();

  const GameTickResult result = game.tick({});
  EXPECT_EQ(game.video_phases_last_tick, 3);
  EXPECT_THAT(result.sound_commands, ElementsAre(0x21, 0x22, 0x23));
  // Each effect is echoed by the port (no sound processor supplies the ports here), so the next
  // phase acknowledges it and sends the next one.
  EXPECT_THAT(port_writes(result.apu_port_writes),
              ElementsAre(std::tuple(3, 0x21, 0U), std::tuple(3, 0, 17066U),
                          std::tuple(3, 0x22, 17066U), std::tuple(3, 0, 34133U),
                          std::tuple(3, 0x23, 34133U), std::tuple(1, 0x55, 34134U)));
  EXPECT_EQ(rig.byte("FRAMEC"), 3);  // one count per video frame
}

struct CircleCase {
  const char* name;
  std::string routine;  // "DO_CIRCLE_EXPLOSION_L"
  uint16_t circleobj;   // after the tick
  bool throws = false;
};

// The circle routine runs without its owner; the owner comes back while the animation runs, and
// also when the routine fails.
TEST(GameTick, CircleRoutineRunsWithoutItsOwnerAndGetsItBack) {
  constexpr uint16_t kOwner = 0x0338;
  testing::GameCartridge probe = testing::GameCartridge::retail();
  const std::string anim = long_address(probe.address_of("CIRCLEANIM"));
  const std::string seen = "LDA " + long_address(probe.address_of("CIRCLEOBJ")) +
                           "\nSTA $1D00\nLDA " + long_address(probe.address_of("CIRCLEOBJ") + 1) +
                           "\nSTA $1D01\n";
  const CircleCase cases[] = {
      {.name = "animation running", .routine = seen + "RTL", .circleobj = kOwner},
      {.name = "animation over",
       .routine = seen + "LDA #$00\nSTA " + anim + "\nRTL",
       .circleobj = 0},
      {.name = "routine fails after ending the animation",
       .routine = seen + "LDA #$00\nSTA " + anim + "\n" + kEscape,
       .circleobj = kOwner,
       .throws = true},
  };
  for (const CircleCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::GameCartridge cartridge = testing::GameCartridge::retail();
    cartridge.replace("DO_CIRCLE_EXPLOSION_L", c.routine);
    GameRig rig(cartridge, "LEVEL1_1");
    GameSimulation& game = rig.game;
    game.map_vm.write_native_word(rig.address("CIRCLEOBJ"), kOwner);
    game.map_vm.write_native_word(rig.address("CIRCLEANIM"), 1);
    game.map_vm.write_native_word(0x7E1D00, 0xFFFF);
    if (c.throws) {
      EXPECT_THROW(game.tick({}), Wdc65816ExecutionError);
    } else {
      game.tick({});
    }
    EXPECT_EQ(game.map_vm.read_native_word(0x7E1D00), 0) << "the routine saw its owner";
    EXPECT_EQ(rig.word("CIRCLEOBJ"), c.circleobj);
  }
}

}  // namespace
}  // namespace zorvane::simulation::game_test
