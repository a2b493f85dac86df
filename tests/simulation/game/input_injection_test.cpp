// The pad, mouse, light-gun and keypad variables the cartridge reads, as the input writes them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "simulation/game/joypad_buttons.h"
#include "tests/simulation/game/game_rig.h"

namespace zorvane::simulation::game_test {
namespace {

using namespace input;  // the button names

// Held buttons are compared as two separate bytes because the game keeps them that way; the
// pressed ones are read back as one word.
struct ControlTypeCase {
  uint8_t control_type;
  uint16_t held;     // "CONT0" high and "CONTL0" low
  uint16_t pressed;  // "TRIG0"
};

// The control types exchange the fire buttons and invert Up and Down in the game's pad bytes;
// "JOY1L" keeps the pad as it is.
TEST(InputInjection, ControlTypeExchangesButtonsInThePadVariables) {
  // Held and pressed use different buttons, so mixing the two up would show.
  constexpr TickInput kInput{.held = kButtonB | kButtonUp | kButtonA,
                             .pressed = kButtonY | kButtonDown,
                             .released = kButtonX};
  // Bit 0 of the type swaps B with Y, and bit 1 swaps Up with Down; type 3 does both, and A is
  // never changed. The value 3 | 4 is 7, which must act like 3.
  const ControlTypeCase cases[] = {
      {0, kButtonB | kButtonUp | kButtonA, kButtonY | kButtonDown},
      {1, kButtonY | kButtonUp | kButtonA, kButtonB | kButtonDown},
      {2, kButtonB | kButtonDown | kButtonA, kButtonY | kButtonUp},
      {3 | 4, kButtonY | kButtonDown | kButtonA, kButtonB | kButtonUp},  // only bits 0-1 count
  };
  for (const ControlTypeCase& c : cases) {
    SCOPED_TRACE(int{c.control_type});
    GameRig input(edition_cartridge(false), "LEVEL1_1");
    input.set_byte("C_TYPE", c.control_type);
    // The old bytes have to be copied to the previous-frame variables before the new pad
    // overwrites them. In the opposite order, 0x12 and 0x34 would be lost.
    input.set_byte("CONT0", 0x12);
    input.set_byte("CONTL0", 0x34);
    input.game.write_input(kInput);
    EXPECT_EQ(input.byte("CONT0L"), 0x12) << "the previous frame's pad";
    EXPECT_EQ(input.byte("CONTL0L"), 0x34);
    EXPECT_EQ(input.byte("CONT0"), c.held >> 8);
    EXPECT_EQ(input.byte("CONTL0"), c.held & 0xFF);
    EXPECT_EQ(input.word("TRIG0"), c.pressed);
    EXPECT_EQ(input.word("JOY1L"), kInput.held);
  }
}

// A second pad is supplied on purpose: the input must be accepted without harm even though this
// edition has no address to write it to.
TEST(InputInjection, RetailEditionWritesOnlyTheFirstPad) {
  GameRig input(edition_cartridge(false), "LEVEL1_1");
  GameSimulation& game = input.game;
  const std::array<TickInput, 1> second = {TickInput{.held = kButtonA}};
  game.set_secondary_inputs(second);
  game.write_input({.held = kButtonB});
  EXPECT_EQ(game.cont1_address, 0U);
  EXPECT_FALSE(game.ov_mouse_control_enabled());
  EXPECT_FALSE(game.ov_scope_control_enabled());
}

TEST(InputInjection, EnhancedEditionWritesTheOtherPlayers) {
  GameRig input(edition_cartridge(true), "LEVEL1_1");
  GameSimulation& game = input.game;
  // Five extra players are offered but only four are kept, so the last stored value is 0x4440. The
  // distinct values show which player reached which port.
  const std::vector<TickInput> others = {{.held = 0x1110, .pressed = 0x0100},
                                         {.held = 0x2220},
                                         {.held = 0x3330},
                                         {.held = 0x4440},
                                         {.held = 0x5550}};
  game.set_secondary_inputs(others);
  EXPECT_EQ(game.secondary_inputs[3].held, 0x4440) << "a fifth extra player is ignored";
  input.set_byte("CONT1", 0x77);
  input.set_byte("C_TYPE", 1);  // player one's exchanges only
  game.write_input({.held = kButtonB});

  EXPECT_EQ(input.byte("CONT1L"), 0x77);
  EXPECT_EQ(input.byte("CONT1"), 0x11);
  EXPECT_EQ(input.byte("CONTL1"), 0x10);
  EXPECT_EQ(input.word("TRIG1"), 0x0100);
  EXPECT_EQ(input.word("JOY2L"), 0x1110);
  // With control type 1, player one's B would become Y in the game's pad bytes, but this port
  // variable receives the pad without the exchange.
  EXPECT_EQ(input.word("CON1"), kButtonB);
  EXPECT_EQ(input.word("CON2"), 0x1110);
  EXPECT_EQ(input.word("CON5"), 0x4440);

  // One player on the multitap drives all five ports.
  input.set_byte("MULTITAPMODE", 1);
  // The extra players are still stored at this point, so the ports would show 0x2220 and the like
  // if the single-player rule did not override them.
  input.set_byte("NUMPLAYERS", 1);
  game.write_input({.held = kButtonA});
  for (const char* port : {"CON1", "CON2", "CON3", "CON4", "CON5"}) {
    EXPECT_EQ(input.word(port), kButtonA) << port;
  }

  // An empty list resets the stored entries to released pads instead of keeping the last ones.
  game.set_secondary_inputs({});
  EXPECT_EQ(game.secondary_inputs[0], TickInput{});
}

struct MouseCase {
  int16_t delta;
  uint8_t stored;
};

// Bit 7 holds the sign and the low seven bits the distance, limited to 127: -5 gives 0x80 | 0x05 =
// 0x85, -200 gives 0xFF, and 0 has no sign bit. The case -32768 matters because its magnitude does
// not fit in int16_t.
TEST(InputInjection, MouseMotionIsSignAndMagnitude) {
  const MouseCase cases[] = {{5, 0x05},    {0, 0x00},   {-5, 0x85},     {127, 0x7F},
                             {-200, 0xFF}, {300, 0x7F}, {-32768, 0xFF}, {32767, 0x7F}};
  for (const MouseCase& c : cases) {
    SCOPED_TRACE(c.delta);
    GameRig input(edition_cartridge(true), "LEVEL1_1");
    GameSimulation& game = input.game;
    input.set_byte("MOUSEMODE", 1);
    game.mouse_dx = c.delta;
    // The negation is done in int, so 32768 exists there, but the cast wraps it back to -32768.
    // Only the X result is checked.
    game.mouse_dy = static_cast<int16_t>(-c.delta);
    game.write_input({});
    EXPECT_EQ(input.byte("MOUSE_X1"), c.stored);
    EXPECT_EQ(input.byte("MOUSE_CON1"), 1);
  }
}

TEST(InputInjection, MouseButtonsAreNewOnlyWhenTheyChange) {
  GameRig input(edition_cartridge(true), "LEVEL1_1");
  GameSimulation& game = input.game;
  EXPECT_FALSE(game.ov_mouse_control_enabled());
  game.pointer_buttons = 0x01;
  game.write_input({});
  EXPECT_EQ(input.byte("MOUSE_CON1"), 0) << "mouse mode off: nothing written";

  input.set_byte("MOUSEMODE", 1);
  EXPECT_TRUE(game.ov_mouse_control_enabled());
  // 0xFD & 0x03 = 0x01, so the higher bits must not reach the cartridge.
  game.pointer_buttons = 0xFD;  // only the two mouse buttons count
  game.write_input({});
  EXPECT_EQ(input.byte("MOUSE_SW1"), 0x01);
  EXPECT_EQ(input.byte("MOUSE_SWT1"), 0x01);
  // The same buttons in a second frame are held but no longer new, so the change byte falls to 0.
  game.write_input({});
  EXPECT_EQ(input.byte("MOUSE_SW1"), 0x01);
  EXPECT_EQ(input.byte("MOUSE_SWT1"), 0x00);
  EXPECT_EQ(input.byte("MOUSE_SB1"), 0x01);
}

TEST(InputInjection, LightGunWordAndPosition) {
  GameRig input(edition_cartridge(true), "LEVEL1_1");
  GameSimulation& game = input.game;
  input.set_byte("SCOPEMODE", 1);
  // A nonzero start value makes the clearing visible.
  input.set_byte("SCOPE_NO_LATCH_FLAG", 9);
  EXPECT_TRUE(game.ov_scope_control_enabled());
  game.pointer_buttons = 0x01 | 0x04;  // fire and the first other button
  game.write_input({});
  EXPECT_EQ(input.word("SCOPE_H"), 138);
  EXPECT_EQ(input.word("SCOPE_V"), 98);
  // Fire gives 0x8000 and the 0x04 button 0x1000, together 0x9000.
  EXPECT_EQ(input.word("SCOPE_HELD"), 0x9000);
  EXPECT_EQ(input.word("SCOPE_NEW"), 0x9000);
  EXPECT_EQ(input.byte("SCOPE_NO_LATCH_FLAG"), 0);

  game.pointer_buttons = 0x01 | 0x02 | 0x08;
  game.write_input({});
  EXPECT_EQ(input.word("SCOPE_HELD"), 0xE000);
  // New buttons are those held now but not before: 0xE000 & ~0x9000 = 0x6000. Fire was already
  // down and drops out.
  EXPECT_EQ(input.word("SCOPE_NEW"), 0x6000);
  EXPECT_EQ(input.word("SCOPE_PREV"), 0xE000);
}

TEST(InputInjection, KeypadIsWrittenOnlyInItsMode) {
  GameRig input(edition_cartridge(true), "LEVEL1_1");
  GameSimulation& game = input.game;
  game.keypad_buttons = 0x0300;
  input.set_word("JPREAD", 0x5555);
  input.set_word("JPTRIG", 0x5555);
  game.write_input({});
  EXPECT_EQ(input.word("JPREAD"), 0) << "keypad off: cleared";
  EXPECT_EQ(input.word("JPTRIG"), 0);

  input.set_byte("NTTMODE", 1);
  // With 0x0100 as the previous state, only 0x0200 of 0x0300 is new. The write then stores the
  // full 0x0300 as the next frame's previous state.
  input.set_word("JPPREV", 0x0100);
  game.write_input({});
  EXPECT_EQ(input.word("JPREAD"), 0x0300);
  EXPECT_EQ(input.word("JPTRIG"), 0x0200);
  EXPECT_EQ(input.word("JPPREV"), 0x0300);
}

}  // namespace
}  // namespace zorvane::simulation::game_test
