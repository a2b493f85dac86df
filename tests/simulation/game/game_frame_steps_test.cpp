// What one game frame does to the cartridge's variables beside its routine calls: the per-frame
// resets and counters, the controller history, the cheats and the chosen laser, the OV options,
// the background scroll values, the radio-message sound and the last boss's shrapnel scroll.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "simulation/game/joypad_buttons.h"
#include "tests/simulation/game/traced_game.h"

namespace zorvane::simulation::game_test {
namespace {

// A RAM variable and its value: a byte, or a word with W.
struct Ram {
  // The cartridge's symbol name, which the rig resolves to an address.
  const char* name;
  uint16_t value;
  bool word = false;
};
// Plain braces make a byte entry, which is written and compared as one byte; W covers both bytes.
// W("LIVES", 2) would therefore also take in the byte after "LIVES".
Ram W(const char* name, uint16_t value) {
  return {name, value, true};
}

// One frame seen from outside: settings change the host state, before is written to RAM, one tick
// runs with input, and after is compared. Variables the row does not list in after are not
// checked.
struct FrameCase {
  const char* name;
  bool ov = false;
  std::function<void(GameSimulation&)> settings = {};
  input::TickInput input = {};
  std::vector<Ram> before = {};
  std::vector<Ram> after = {};
};

// Each row gets its own game and exactly one tick, so the values in after are the effect of a
// single frame.
TEST(GameFrameSteps, FrameLeavesTheCartridgesVariablesAsItsStepsSay) {
  constexpr uint16_t kViewBlock = 0x1D40;  // a view block in low RAM for the layer-3 scroll
  // In the counter rows the old "FRAMEC" is added to "FRAMECOUNT", and 60 is taken off once the
  // sum reaches it: 58 + 4 = 62 leaves 2, 56 + 4 = 60 leaves 0, 55 + 4 = 59 stays. "FRAMES" goes
  // up by one each time; at the roll-over that count (7 + 1 = 8) moves to "FRAMESB" and "FRAMES"
  // restarts at 0. Starting "FRAMESB" at 9 shows whether it was written. The twin laser turns $40
  // into $41, so the other flag bits must be kept.
  const FrameCase cases[] = {
      {.name = "per-frame resets and frame counters",
       .before = {{"FRAMEC", 4}, {"FRAMECOUNT", 58}, {"FRAMES", 7}, W("M_BOSSHP", 500)},
       .after = {{"FRAMER", 4},
                 {"FRAMEC", 3},
                 {"FRAMERATE", 3},
                 {"FRAMECOUNT", 2},
                 {"FRAMES", 0},
                 {"FRAMESB", 8},
                 W("M_BOSSHP", 0)}},
      {.name = "frame counters roll over at exactly 60 video frames",
       .before = {{"FRAMEC", 4}, {"FRAMECOUNT", 56}, {"FRAMES", 7}, {"FRAMESB", 9}},
       .after = {{"FRAMECOUNT", 0}, {"FRAMES", 0}, {"FRAMESB", 8}}},
      {.name = "frame counters at 59 video frames",
       .before = {{"FRAMEC", 4}, {"FRAMECOUNT", 55}, {"FRAMES", 7}, {"FRAMESB", 9}},
       .after = {{"FRAMECOUNT", 59}, {"FRAMES", 8}, {"FRAMESB", 9}}},
      {.name = "frame counters below a second",
       .before = {{"FRAMEC", 3}, {"FRAMECOUNT", 10}, {"FRAMES", 7}, {"FRAMESB", 9}},
       .after = {{"FRAMECOUNT", 13}, {"FRAMES", 8}, {"FRAMESB", 9}}},
      {.name = "controller history",
       .input = {.held = input::kButtonB | input::kButtonA},
       .after = {{"CONT0", 0x80}, {"CONTL0", 0x80}, {"LASTCONT0", 0x80}, {"LASTCONTL0", 0x80}}},
      {.name = "infinite lives raise the lives to two",
       .settings = [](GameSimulation& g) { g.infinite_lives = true; },
       .before = {{"LIVES", 1}},
       .after = {{"LIVES", 2}}},
      {.name = "infinite lives keep more",
       .settings = [](GameSimulation& g) { g.infinite_lives = true; },
       .before = {{"LIVES", 5}},
       .after = {{"LIVES", 5}}},
      {.name = "enhanced infinite lives cover every player",
       .ov = true,
       .settings = [](GameSimulation& g) { g.infinite_lives = true; },
       .before = {{"LIVES", 0}, {"LIVESTWO", 0}, {"LIVESFIVE", 1}},
       .after = {{"LIVES", 2}, {"LIVESTWO", 2}, {"LIVESFIVE", 2}}},
      {.name = "infinite bombs",
       .settings = [](GameSimulation& g) { g.infinite_bombs = true; },
       .before = {W("SPECWEPCNT", 1)},
       .after = {W("SPECWEPCNT", 3)}},
      {.name = "infinite boost",
       .settings = [](GameSimulation& g) { g.infinite_boost = true; },
       .after = {{"M_BOOSTANIM", 0x28}}},
      {.name = "twin laser",
       .settings = [](GameSimulation& g) { g.default_laser = 1; },
       .before = {{"PSHIPFLAGS2", 0x40}, {"PSHIPFLAGS3", 0}},
       .after = {{"PSHIPFLAGS2", 0x41}, {"PSHIPFLAGS3", 0}}},
      {.name = "strong laser",
       .settings = [](GameSimulation& g) { g.default_laser = 2; },
       .after = {{"PSHIPFLAGS2", 0x01}, {"PSHIPFLAGS3", 0x10}}},
      {.name = "laser already applied",
       .settings =
           [](GameSimulation& g) {
             g.default_laser = 2;
             // With the flag down the choice of 2 is ignored: both bytes stay 0, where the row
             // above gets $01 and $10.
             g.apply_default_laser = false;
           },
       .after = {{"PSHIPFLAGS2", 0}, {"PSHIPFLAGS3", 0}}},
      {.name = "enhanced options: no HUD, no effects, stars only",
       .ov = true,
       .before = {{"NOHUD", 1},
                  W("M_METERS", 7),
                  {"NOSFX", 1},
                  {"DOTSSTARS", 1},
                  W("DOTSFLAG", 5),
                  {"FPSSPEED", 3},
                  {"NTSCPALSWAP", 1}},
       .after = {W("M_METERS", 0),
                 {"NOSETPORT3", 1},
                 W("DOTSFLAG", 0),
                 {"FPSSPEED", 0},
                 {"NTSCPALSWAP", 0}}},
      {.name = "enhanced options: dust and stars",
       .ov = true,
       .before = {{"DOTSSTARS", 2}, W("DOTSFLAG", 5), {"NOSFX", 2}},
       .after = {W("DOTSFLAG", 5), {"NOSETPORT3", 0}}},
      {.name = "background scroll values",
       .before = {W("BGSSCROLLZ", 0x1234), {"BG3SCROLLFLAG", 1}, W("VIEWPT", kViewBlock)},
       .after = {W("OLDVIEWPOSZ", 0x1234), W("BG3SCROLL", static_cast<uint16_t>(-36))}},
      {.name = "layer-3 scroll off",
       .before = {W("BG3SCROLL", 77), W("VIEWPT", kViewBlock)},
       .after = {W("BG3SCROLL", 77)}},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Construction finishes before any value is planted, so it cannot overwrite the row's before
    // values.
    TracedGame traced(c.ov);
    GameSimulation& game = traced.rig.game;
    if (c.settings) c.settings(game);
    // The word at offset 12 of the view block, at $7E1D4C. It is written for every row, but only
    // the two rows that point "VIEWPT" at the block depend on it: with the layer-3 flag set, -256
    // here gives a scroll of -36; without the flag the old 77 stays.
    game.map_vm.write_native_word(0x7E0000U | (kViewBlock + 12U), static_cast<uint16_t>(-256));
    for (const Ram& ram : c.before) {
      // Byte entries keep only the low eight bits of their value.
      ram.word ? traced.rig.set_word(ram.name, ram.value)
               : traced.rig.set_byte(ram.name, static_cast<uint8_t>(ram.value));
    }
    game.tick(c.input);
    for (const Ram& ram : c.after) {
      EXPECT_EQ(ram.word ? traced.rig.word(ram.name) : traced.rig.byte(ram.name), ram.value)
          << ram.name;
    }
  }
}

// The first tick applies the laser and takes the flag down; the second must not apply it again,
// although default_laser is still 1.
TEST(GameFrameSteps, ChosenLaserReachesThePlayerOnce) {
  TracedGame traced(false);
  GameSimulation& game = traced.rig.game;
  game.default_laser = 1;
  game.tick({});
  EXPECT_FALSE(game.apply_default_laser);
  // Without wiping the byte, a second application would leave the same value and go unnoticed.
  traced.rig.set_byte("PSHIPFLAGS2", 0);
  game.tick({});
  EXPECT_EQ(traced.rig.byte("PSHIPFLAGS2"), 0);
}

// God mode and infinite bombs keep the bombs the frame's strategies used.
TEST(GameFrameSteps, BombCountIsKeptAcrossTheStrategies) {
  // Exactly one of the two cheats is on in each round, so each has to keep the bombs by itself.
  for (const bool god_mode : {false, true}) {
    SCOPED_TRACE(god_mode ? "god mode" : "infinite bombs");
    // Every object's strategy spends all bombs.
    TracedGame traced(false, [](testing::GameCartridge& cartridge) {
      cartridge.replace(
          "DO_STRAT_L",
          "LDA #$00\nSTA " + long_address(cartridge.address_of("SPECWEPCNT")) + "\nRTL");
    });
    GameSimulation& game = traced.rig.game;
    game.god_mode = god_mode;
    game.infinite_bombs = !god_mode;
    // Four is more than the three that infinite bombs raise a low count to. Getting 4 back shows
    // that the count from before the strategies was restored, not refilled to 3.
    traced.rig.set_word("SPECWEPCNT", 4);
    game.tick({});
    EXPECT_EQ(traced.rig.word("SPECWEPCNT"), 4);
  }
}

TEST(GameFrameSteps, FrameClearsTheObjectsOnScreenFlag) {
  TracedGame traced(false);
  GameSimulation& game = traced.rig.game;
  for (const uint16_t handle : game.pool.active_handles()) {
    // Sets bits 0, 1 and 2. The frame must clear bit 1 alone, which turns $07 into $05.
    game.pool.at(handle).flags = 0x07;
    // Hidden (bit 3 of record byte $20), so that the view pass, which rebuilds bits 1-4 of every
    // object it draws, leaves the flags as the frame's reset made them.
    game.pool.write_base_byte(handle, 0x20, 0x08);
  }
  game.tick({});
  for (const uint16_t handle : game.pool.active_handles()) {
    EXPECT_EQ(game.pool.at(handle).flags, 0x05) << handle;
  }
}

// A radio-message situation and whether the closing blip must be queued. The common set-up is a
// message that ends during the tick; prepare changes that set-up and may be null.
struct MessageCase {
  const char* name;
  bool ov = false;
  std::function<void(TracedGame&)> prepare = {};
  bool queued = false;
};

// A radio message that ends plays its closing blip once.
TEST(GameFrameSteps, EndOfARadioMessageQueuesItsSound) {
  const MessageCase cases[] = {
      {.name = "message ends", .queued = true},
      {.name = "no message running",
       .prepare = [](TracedGame& t) { t.rig.set_byte("MSG_COUNT1", 0); },
       .queued = false},
      {.name = "the blip waits already",
       .prepare =
           [](TracedGame& t) {
             // The sound processor acknowledges nothing: the first effect stays in flight.
             t.rig.game.map_vm.bridge().set_apu_output_ports({0, 0, 0, 0});
             t.rig.game.queue_sound_effect(0x30);
             // The first effect only keeps the channel busy; $64, the blip's own number, then
             // waits in the queue behind it, and the frame must not add a second one.
             t.rig.game.queue_sound_effect(0x64);
           },
       .queued = false},
      {.name = "the blip is in flight",
       .prepare = [](TracedGame& t) { t.rig.set_byte("SDPCK3", 0x64); },
       .queued = false},
      {.name = "enhanced edition, effects off",
       .ov = true,
       .prepare = [](TracedGame& t) { t.rig.set_byte("NOSFX", 1); },
       .queued = false},
      {.name = "enhanced edition, second channel ends",
       .ov = true,
       .prepare =
           [](TracedGame& t) {
             t.rig.set_byte("MSG_COUNT1", 0);
             // With the first count already at 0, only the second channel goes from running to
             // ended, and that alone must queue the blip.
             t.rig.set_byte("MSG_COUNT12", 3);
           },
       .queued = true},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.name);
    TracedGame traced(c.ov, [](testing::GameCartridge& cartridge) {
      // Replaces the message routine with one that zeroes the count. A count that was nonzero
      // before the tick therefore ends within that one frame.
      std::string code = "LDA #$00\nSTA " + long_address(cartridge.address_of("MSG_COUNT1")) + "\n";
      // The second channel's count is cleared only where the cartridge has that symbol. The
      // accumulator still holds zero, so the extra store needs no load.
      if (cartridge.has("MSG_COUNT12")) {
        code += "STA " + long_address(cartridge.address_of("MSG_COUNT12")) + "\n";
      }
      cartridge.replace("FRIENDS_MESSAGES_L", code + "RTL");
    });
    // Set before prepare runs, so that a row can put the count back to 0.
    traced.rig.set_byte("MSG_COUNT1", 5);
    if (c.prepare) c.prepare(traced);
    // Read after prepare, so effects the row queued itself do not count as the frame's.
    const uint8_t queued_before = traced.rig.byte("SDSPT3");
    traced.rig.game.tick({});
    const uint8_t queued_after = traced.rig.byte("SDSPT3");
    // "SDSPT3" moves when an effect is queued, so a changed value means that something was added.
    EXPECT_EQ(queued_after != queued_before, c.queued);
    if (c.queued) {
      // The old position is the index at which the new effect was written into "SDPORT3".
      EXPECT_EQ(
          traced.rig.game.map_vm.read_native_byte(traced.rig.address("SDPORT3") + queued_before),
          0x64);
    }
  }
}

// Both rounds start from the same scroll value. Without shrapnel it must come through the tick
// unchanged; with it $1FA becomes $FA, which is $100 less.
TEST(GameFrameSteps, LastBossShrapnelScrollsTheBackgroundDown) {
  for (const bool shrapnel : {false, true}) {
    SCOPED_TRACE(shrapnel ? "shrapnel flying" : "no shrapnel");
    TracedGame traced(false);
    GameSimulation& game = traced.rig.game;
    if (shrapnel) {
      // Any live object will do: nothing but its strategy address is changed, so that address is
      // what marks it as shrapnel.
      game.pool.at(game.pool.active_handles().back()).strategy = game.boss8shrap_strat_address;
    }
    traced.rig.set_word("BG2YSCROLL", 0x1FA);
    game.tick({});
    EXPECT_EQ(traced.rig.word("BG2YSCROLL"), shrapnel ? 0xFA : 0x1FA);
  }
}

}  // namespace
}  // namespace zorvane::simulation::game_test
