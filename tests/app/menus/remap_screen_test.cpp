// The controller remap screen: the lit button for each row, the binding text and hints, the
// navigation of the two columns, and captures that bind or are refused as the bindings are.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "app/menus/remap_controls.h"
#include "app/menus/remap_screen.h"
#include "simulation/game/joypad_buttons.h"
#include "tests/app/menus/menu_fixture.h"

namespace zorvane::app {
namespace {

using menus_test::MenuFixture;

// Checks the remap screen from three sides: the table from rows to actions, the pixels and text
// drawn through the fixture, and the state changes made by navigation and capture. A RemapState
// carries the selected row, the device column and the waiting flag from call to call, while
// InputBindings holds the resulting bindings. Pressing A on a binding row sets the waiting flag. A
// capture call then ends the wait by binding or abandoning, or leaves the flag set when the input
// is refused or does not count.
TEST(RemapRows, MapToTheControllersButtons) {
  // The position is the screen row and the value is the action's index in the bindings. Row 4
  // gives action 8, for example, which is why the capture test below binds on row 4 and reads
  // keyboard[8].
  const int expected[] = {4, 5, 6, 7, 8, 0, 9, 1, 10, 11, 3, 2, 12, 13};
  for (uint64_t row = 0; row < 14; ++row) EXPECT_EQ(remap_row_action(row), expected[row]) << row;
}

// Each row lights its own part of the picture: a pixel inside the lit part is 122.
TEST(RemapDrawing, LightsTheSelectedButton) {
  struct Case {
    uint64_t row;
    int32_t x, y;  // relative to the menu column
  };
  // The fixture's canvas is 256 wide, so its menu column starts at 256 / 2 - 128 = 0 and these
  // points can be read with at() unshifted.
  const Case cases[] = {
      {0, 73, 96},     // UP
      {1, 73, 123},    // DOWN
      {2, 60, 110},    // LEFT
      {3, 87, 110},    // RIGHT
      {4, 206, 114},   // A (below the letter)
      {5, 187, 132},   // B
      {6, 187, 96},    // X
      {7, 168, 114},   // Y
      {8, 50, 68},     // L
      {9, 204, 74},    // R
      {10, 145, 120},  // START
      {11, 106, 120},  // SELECT
  };
  for (const Case& c : cases) {
    MenuFixture f;
    f.remap.active = true;
    f.remap.row = c.row;
    f.draw();
    EXPECT_EQ(f.at(c.x, c.y), 122) << "row " << c.row;
    // Every other part stays unlit.
    for (const Case& other : cases) {
      if (other.row == c.row) continue;
      // With 12 rows this makes 12 x 11 = 132 checks. They rule out the lit shade only and leave
      // the unlit one open.
      EXPECT_NE(f.at(other.x, other.y), 122) << c.row << "/" << other.row;
    }
  }
}

TEST(RemapDrawing, RowFiveLightsBAndDrawsItsLetterInTheAccent) {
  MenuFixture f;
  f.remap.active = true;
  f.remap.row = 5;
  f.draw();
  // Letters are centred on their button, here x = 187, by taking off half their width. The
  // selected one is drawn in colour 4, while A, which is not selected, keeps 14.
  EXPECT_TRUE(f.shows_text("B", 187 - f.width_of("B") / 2, 121, 4));
  EXPECT_TRUE(f.shows_text("A", 206 - f.width_of("A") / 2, 103, 14));
  EXPECT_TRUE(f.shows_centred("CONTROLLER REMAP", 26, 14));
  EXPECT_TRUE(f.shows_centred("KEYBOARD", 43, 13));
  // Row 5 maps to action 0, so the name and the binding shown are those of index 0, not 5.
  EXPECT_TRUE(f.shows_centred(InputBindings::action_name(0), 150, 14));
  EXPECT_TRUE(f.shows_centred(f.bindings.binding_name(BindingDevice::kKeyboard, 0), 165, 14));
  EXPECT_TRUE(f.shows_centred("LEFT/RIGHT DEVICE", 194, 13));
  EXPECT_TRUE(f.shows_centred("A BIND  Y DEFAULT  B DONE", 207, 13));
  EXPECT_EQ(f.at(12, 20), 116) << "panel border";
}

TEST(RemapDrawing, TheKeyboardPlayerRowShowsThePlayerHints) {
  MenuFixture f;
  f.remap.active = true;
  // On this row Left and Right choose the player instead of the device, so both hint lines differ
  // from those of the other rows.
  f.remap.row = 13;
  f.draw();
  EXPECT_TRUE(f.shows_centred("PLAYER 1", 165, 14));
  EXPECT_TRUE(f.shows_centred("LEFT/RIGHT PLAYER", 194, 13));
  EXPECT_TRUE(f.shows_centred("A CHANGE Y DEFAULT B DONE", 207, 13));
}

TEST(RemapDrawing, WaitingAsksForAPress) {
  MenuFixture f;
  f.remap.active = true;
  // The prompt takes the place of the binding's name at y = 165, in colour 10 instead of 14.
  f.remap.waiting = true;
  f.draw();
  EXPECT_TRUE(f.shows_centred("PRESS A KEY OR CONTROL", 165, 10));
}

TEST(RemapDrawing, ALongBindingNameIsCutToTwentyFive) {
  MenuFixture f;
  f.remap.active = true;
  f.remap.row = 12;  // the reset key: "CTRL+SHIFT+" and the key's name
  // The binding can be refused, as it is for a modifier key, and the name drawn would then be the
  // old one.
  ASSERT_TRUE(f.bindings.bind_reset_key(SDL_SCANCODE_KP_MEMSUBTRACT));
  const std::string name = f.bindings.binding_name(BindingDevice::kKeyboard, 12);
  // Guards the premise: for a name of 25 characters or fewer, substr returns all of it and the
  // test would pass without a cut. The prefix takes 11, so the key's own name needs at least 15.
  ASSERT_GT(name.size(), 25u);
  f.draw();
  EXPECT_TRUE(f.shows_centred(name.substr(0, 25), 165, 14));
}

// One press with the state before it and the state and outcome expected after it. Fields left out
// of an initialiser keep their defaults, so {.row = 3} as the state after B expects active to be
// cleared and the row to be kept.
struct NavCase {
  const char* name;
  RemapState before;
  uint16_t pressed;
  RemapState after;
  RemapOutcome outcome;
};

// Compares the four fields that the cases set. A field added to RemapState goes unchecked until it
// is added here.
bool same(const RemapState& a, const RemapState& b) {
  return a.active == b.active && a.waiting == b.waiting && a.gamepad == b.gamepad && a.row == b.row;
}

class RemapNavigation : public ::testing::TestWithParam<NavCase> {};

TEST_P(RemapNavigation, MovesBetweenRowsAndColumns) {
  const NavCase& c = GetParam();
  InputBindings bindings(false);
  // The parameter is const and navigation changes the state in place, so it works on a copy.
  RemapState state = c.before;
  EXPECT_EQ(remap_navigate(state, bindings, c.pressed), c.outcome);
  EXPECT_TRUE(same(state, c.after))
      << state.active << state.waiting << state.gamepad << " row " << state.row;
}

using namespace input;
// The columns differ in length: Up from keyboard row 0 wraps to 13, while Down from gamepad row 11
// wraps to 0. Right from keyboard row 12 therefore lands on gamepad row 11, the last one there.
// During a wait even B changes nothing in navigation. The lambda at the end turns each name into
// part of the test's name, so names must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Presses, RemapNavigation,
                         ::testing::Values(NavCase{"up_wraps_keyboard",
                                                   {.active = true, .row = 0},
                                                   kButtonUp,
                                                   {.active = true, .row = 13},
                                                   RemapOutcome::kNone},
                                           NavCase{"down_wraps_gamepad",
                                                   {.active = true, .gamepad = true, .row = 11},
                                                   kButtonDown,
                                                   {.active = true, .gamepad = true, .row = 0},
                                                   RemapOutcome::kNone},
                                           NavCase{"right_to_gamepad_caps_row",
                                                   {.active = true, .row = 12},
                                                   kButtonRight,
                                                   {.active = true, .gamepad = true, .row = 11},
                                                   RemapOutcome::kNone},
                                           NavCase{"left_back_to_keyboard",
                                                   {.active = true, .gamepad = true, .row = 4},
                                                   kButtonLeft,
                                                   {.active = true, .row = 4},
                                                   RemapOutcome::kNone},
                                           NavCase{"a_waits",
                                                   {.active = true, .row = 3},
                                                   kButtonA,
                                                   {.active = true, .waiting = true, .row = 3},
                                                   RemapOutcome::kNone},
                                           NavCase{"a_on_player_row_flips",
                                                   {.active = true, .row = 13},
                                                   kButtonA,
                                                   {.active = true, .row = 13},
                                                   RemapOutcome::kSave},
                                           NavCase{"b_saves_and_leaves",
                                                   {.active = true, .row = 3},
                                                   kButtonB,
                                                   {.row = 3},
                                                   RemapOutcome::kSaveLeave},
                                           NavCase{"start_saves_and_leaves",
                                                   {.active = true, .gamepad = true},
                                                   kButtonStart,
                                                   {.gamepad = true},
                                                   RemapOutcome::kSaveLeave},
                                           NavCase{"nothing_while_waiting",
                                                   {.active = true, .waiting = true},
                                                   kButtonB,
                                                   {.active = true, .waiting = true},
                                                   RemapOutcome::kNone}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RemapNavigation, YResetsTheEditedDeviceAndThePlayerRowFlips) {
  InputBindings bindings(false);
  // Both devices are changed first, so that a reset of the gamepad alone can be told from a reset
  // of both: Q must survive it.
  bindings.bind_keyboard(0, SDL_SCANCODE_Q);
  bindings.bind_gamepad_button(0, 7);
  RemapState state{.active = true, .gamepad = true};
  EXPECT_EQ(remap_navigate(state, bindings, kButtonY), RemapOutcome::kSave);
  EXPECT_EQ(bindings.gamepad, InputBindings(false).gamepad);
  EXPECT_EQ(bindings.keyboard[0], SDL_SCANCODE_Q);

  RemapState player{.active = true, .row = 13};
  // On the player row Right flips the keyboard's player and does not move to the gamepad column,
  // hence the check on player.gamepad below.
  EXPECT_EQ(remap_navigate(player, bindings, kButtonRight), RemapOutcome::kSave);
  EXPECT_EQ(bindings.keyboard_player, 1);
  EXPECT_FALSE(player.gamepad);
}

TEST(RemapCapture, BindsOrRefusesAsTheBindingsDo) {
  InputBindings bindings(false);
  RemapState state{.active = true, .waiting = true, .row = 4};  // A
  // The capture binds through the row's action, so J lands in slot 8 and not in slot 4.
  EXPECT_EQ(remap_capture_key(state, bindings, SDL_SCANCODE_J), RemapOutcome::kSave);
  EXPECT_EQ(bindings.keyboard[8], SDL_SCANCODE_J);
  EXPECT_FALSE(state.waiting);

  // The reset key refuses a modifier and keeps waiting; Escape abandons the wait.
  RemapState reset{.active = true, .waiting = true, .row = 12};
  const int32_t before = bindings.reset_key;
  // A refusal differs from a bind in two ways: the wait goes on and the old key stays. Another key
  // can therefore be tried at once.
  EXPECT_EQ(remap_capture_key(reset, bindings, SDL_SCANCODE_LSHIFT), RemapOutcome::kRefused);
  EXPECT_TRUE(reset.waiting);
  EXPECT_EQ(bindings.reset_key, before);
  EXPECT_EQ(remap_capture_key(reset, bindings, SDL_SCANCODE_ESCAPE), RemapOutcome::kWaitEnded);
  EXPECT_FALSE(reset.waiting);
  EXPECT_EQ(bindings.reset_key, before);

  // A key out of range is ignored by the bindings; the wait still ends.
  RemapState wide{.active = true, .waiting = true, .row = 0};
  // Row 0 is action 4, so this is the slot that the capture would have written.
  const int32_t up = bindings.keyboard[4];
  // 600 lies beyond SDL's scancode table of 512 entries. The outcome is still kSave, so that value
  // alone does not prove that a binding changed.
  EXPECT_EQ(remap_capture_key(wide, bindings, 600), RemapOutcome::kSave);
  EXPECT_EQ(bindings.keyboard[4], up);

  // Gamepad column: buttons and far-pushed axes.
  RemapState pad{.active = true, .waiting = true, .gamepad = true, .row = 5};  // B
  // A keyboard key does not count while the gamepad column waits, and the wait goes on.
  EXPECT_EQ(remap_capture_key(pad, bindings, SDL_SCANCODE_K), RemapOutcome::kNone);
  // The push must reach 24000 of the axis's roughly 32768: -23999 is ignored and -24000 binds. The
  // sign picks the negative direction and the index is the axis number.
  EXPECT_EQ(remap_capture_axis(pad, bindings, 1, -23999), RemapOutcome::kNone);
  EXPECT_TRUE(pad.waiting);
  EXPECT_EQ(remap_capture_axis(pad, bindings, 1, -24000), RemapOutcome::kSave);
  EXPECT_EQ(bindings.gamepad[0].kind, GamepadBindingKind::kAxisNegative);
  EXPECT_EQ(bindings.gamepad[0].index, 1);
  // The axis capture ended the wait, so it is set again by hand. The button then replaces the axis
  // in the same slot, as an action has one gamepad binding.
  pad.waiting = true;
  EXPECT_EQ(remap_capture_button(pad, bindings, 3), RemapOutcome::kSave);
  EXPECT_EQ(bindings.gamepad[0].kind, GamepadBindingKind::kButton);
  EXPECT_EQ(bindings.gamepad[0].index, 3);
}

}  // namespace
}  // namespace zorvane::app
