// The input rules of a frame: the speed table, the A/B X/Y swap, the latch and the two
// suppressions, and the five-second L+R hold.
#include <cstdint>

#include <gtest/gtest.h>

#include "app/driver/loop/pad_gate.h"
#include "app/driver/loop/setup_reset_hold.h"
#include "app/driver/loop/speed_keys.h"
#include "simulation/game/joypad_buttons.h"

namespace zorvane::app {
namespace {

// Checks the input rules of a frame as plain functions and small state objects, with no window and
// no SDL events. Speed keys and the face-button swap are pure lookups, so one call settles a case.
// The pad gate and the L+R hold carry state from frame to frame, so their tests feed one object a
// sequence of pads or times and look at each answer. Times are passed in as nanoseconds, which
// lets five seconds pass without waiting.
TEST(SpeedKeys, Table) {
  struct Case {
    const char* name;
    SpeedKeys keys;
    uint32_t speed;
  };
  // The order of precedence shows in the mixed cases: frame_debug gives 1 even with Tab and
  // fast_forward set, and remap_waiting beats both Tab and the grave chord. The chord needs Ctrl
  // and Shift together but not in_game, while Tab counts only in game. Shift without Ctrl adds
  // nothing to Tab, so that stays at 2.
  const Case cases[] = {
      {"nothing held", {.in_game = true}, 1},
      {"Tab", {.tab = true, .in_game = true}, 2},
      {"Tab+Shift", {.tab = true, .shift = true, .in_game = true}, 2},
      {"Tab+Ctrl", {.tab = true, .ctrl = true, .in_game = true}, 3},
      {"Tab+Ctrl+Shift", {.tab = true, .ctrl = true, .shift = true, .in_game = true}, 5},
      {"Ctrl+Shift+grave", {.ctrl = true, .shift = true, .grave = true, .in_game = true}, 20},
      {"Ctrl+Shift+grave+Tab",
       {.tab = true, .ctrl = true, .shift = true, .grave = true, .in_game = true},
       20},
      {"Ctrl+Shift+grave in the menu", {.ctrl = true, .shift = true, .grave = true}, 20},
      {"Ctrl+grave without Shift", {.ctrl = true, .grave = true, .in_game = true}, 1},
      {"Tab in the menu", {.tab = true}, 1},
      {"Tab while the remap screen waits",
       {.tab = true, .in_game = true, .remap_waiting = true},
       1},
      {"grave while the remap screen waits",
       {.ctrl = true, .shift = true, .grave = true, .remap_waiting = true},
       1},
      {"fast-forward test run", {.fast_forward = true}, 2},
      {"frame-debug mode",
       {.tab = true, .in_game = true, .fast_forward = true, .frame_debug = true},
       1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(speed_multiplier(c.keys), c.speed) << c.name;
  }
}

TEST(PadGate, SwapExchangesAWithBAndXWithY) {
  EXPECT_EQ(swap_face_buttons(input::kButtonA), input::kButtonB);
  EXPECT_EQ(swap_face_buttons(input::kButtonB), input::kButtonA);
  EXPECT_EQ(swap_face_buttons(input::kButtonX), input::kButtonY);
  EXPECT_EQ(swap_face_buttons(input::kButtonY), input::kButtonX);
  // Start and L must come through untouched while A turns into B in the same word.
  EXPECT_EQ(swap_face_buttons(input::kButtonStart | input::kButtonL | input::kButtonA),
            input::kButtonStart | input::kButtonL | input::kButtonB);
}

TEST(PadGate, LatchAndSuppressionRules) {
  // One call of the filter: the pad going in and the pad the game is given.
  struct Frame {
    uint16_t raw;
    uint16_t seen;
  };
  struct Case {
    const char* name;
    PadGate gate = {};
    bool swap = false;
    uint16_t scripted = 0;
    std::vector<Frame> frames;
  };
  // Both suppressions outlast a change of buttons: A, then A+B, still reads zero. The first empty
  // pad ends them, so the A after it passes. An open picker differs, since its empty pad ends
  // nothing.
  const Case cases[] = {
      {.name = "swap on",
       .swap = true,
       .frames = {{input::kButtonA, input::kButtonB},
                  {input::kButtonY | input::kButtonUp, input::kButtonX | input::kButtonUp}}},
      {.name = "scripted presses are not swapped",
       .swap = true,
       .scripted = input::kButtonA,
       .frames = {{0, input::kButtonA}}},
      {.name = "the Return latch holds Start back only",
       .gate = {.return_latch = true},
       .frames = {{input::kButtonStart | input::kButtonA, input::kButtonA}}},
      {.name = "after the picker: zero until everything is released",
       .gate = {.suppress_after_picker = true},
       .frames = {{input::kButtonA, 0},
                  {input::kButtonA | input::kButtonB, 0},
                  {0, 0},
                  {input::kButtonA, input::kButtonA}}},
      {.name = "while the picker is open even a released pad stays zero",
       .gate = {.slot_picker_open = true},
       .frames = {{input::kButtonA, 0}, {0, 0}, {input::kButtonA, 0}}},
      {.name = "after an editor: zero until everything is released",
       .gate = {.suppress_after_editor = true},
       .frames = {{input::kButtonStart, 0}, {0, 0}, {input::kButtonStart, input::kButtonStart}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The filter changes the gate, so each case works on its own copy and keeps it for all its
    // frames; a fresh gate per frame would lose the release that ends a suppression.
    PadGate gate = c.gate;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      EXPECT_EQ(gate.filter(c.frames[i].raw, c.swap, c.scripted), c.frames[i].seen)
          << "frame " << i;
    }
  }
}

TEST(SetupResetHold, FiresOnceAtFiveSecondsOfLAndR) {
  // Nanoseconds in a millisecond, the unit update() takes its time in.
  constexpr uint64_t kMs = 1'000'000;
  constexpr uint16_t kLR = input::kButtonL | input::kButtonR;
  struct Case {
    const char* name;
    uint64_t held_ms;
    bool fires;
  };
  const Case cases[] = {{"4.9 s", 4'900, false}, {"5 s", 5'000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetupResetHold hold;
    // The first update with both buttons down starts the clock and cannot fire. Starting at 100 ms
    // shows that the length of the hold counts, not the time itself: 5,100 - 100 fires, 5,000 -
    // 100 does not.
    EXPECT_FALSE(hold.update(true, kLR, 100 * kMs));
    EXPECT_EQ(hold.update(true, kLR, (100 + c.held_ms) * kMs), c.fires);
  }
  // This hold starts at time 0, so zero has to count as a real start time. The extra A does not
  // spoil the hold either.
  SetupResetHold hold;
  EXPECT_FALSE(hold.update(true, kLR | input::kButtonA, 0));
  EXPECT_TRUE(hold.update(true, kLR | input::kButtonA, 5'000 * kMs));
  EXPECT_FALSE(hold.update(true, kLR, 9'000 * kMs)) << "once per hold";
  // Letting go, losing eligibility (focus, leaving the menu) or holding one button starts again.
  for (const bool eligible : {true, false}) {
    // Each pass breaks the hold in one way, first with L alone and then with eligibility lost.
    // Counting begins again at 11,000 ms, so 15,900 is 4.9 s and stays quiet while 16,000 is 5 s
    // and fires. The second pass may set the clock back because the break drops the old start.
    EXPECT_FALSE(hold.update(eligible, eligible ? input::kButtonL : kLR, 10'000 * kMs));
    EXPECT_FALSE(hold.update(true, kLR, 11'000 * kMs));
    EXPECT_FALSE(hold.update(true, kLR, 15'900 * kMs));
    EXPECT_TRUE(hold.update(true, kLR, 16'000 * kMs));
  }
}

}  // namespace
}  // namespace zorvane::app
