/*
 * Checks how InputBindings turns pad and keyboard state into a button word, and how its tables are
 * edited, reset and named. The sampling tests move the controls of SDL virtual pads and write
 * SDL's own key state, then compare the whole word, so an unwanted bit fails as surely as a
 * missing one. Pressed controls stay down until a test releases them, so the order of presses and
 * expectations matters within a test. The shortcut, edit and name tests need no device: they build
 * key events by hand or work on the tables directly.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/input/input_bindings.h"
#include "tests/app/input/virtual_gamepads.h"

namespace zorvane::app {
namespace {

using zorvane::testing::kMicrosoft;
using zorvane::testing::kXbox360Pad;

// Bits of the sampled word. They follow the action numbers passed to the bind calls: action i has
// bit 0x8000 >> i, so B (0) is 0x8000, UP (4) is 0x0800 and A (8) is 0x0080.
constexpr uint16_t kUp = 0x0800, kDown = 0x0400, kLeft = 0x0200, kRight = 0x0100;
constexpr uint16_t kA = 0x0080, kB = 0x8000, kY = 0x4000, kX = 0x0040, kStart = 0x1000;

// SDL has no public way to press a key without a focused window; its key state is an ordinary
// array behind SDL_GetKeyboardState, so the test sets the entry and clears it again.
class ScopedKeyDown {
 public:
  // Only the state array changes and no key event is sent, so the press is seen only by code that
  // reads the array. The scancode indexes it unchecked and must be a valid one.
  explicit ScopedKeyDown(SDL_Scancode key) : key_(key) { state()[key_] = true; }
  ~ScopedKeyDown() { state()[key_] = false; }
  // A copy would release the key in its own destructor while the first object still stands for a
  // held key.
  ScopedKeyDown(const ScopedKeyDown&) = delete;
  ScopedKeyDown& operator=(const ScopedKeyDown&) = delete;

 private:
  // SDL returns a pointer to its own array, not a copy, so a write through it is seen by later
  // reads. The null argument means the length is not wanted.
  static bool* state() { return const_cast<bool*>(SDL_GetKeyboardState(nullptr)); }
  SDL_Scancode key_;
};

class BindingsSampling : public zorvane::testing::VirtualGamepads {
 protected:
  // Attached on the first call because SDL is only running once SetUp has finished. Later calls
  // return the same pad, so controls set through one call are still set at the next.
  SDL_Gamepad* pad() {
    if (pad_ == nullptr) pad_ = open(attach(kMicrosoft, kXbox360Pad, "Xbox 360 Controller"));
    return pad_;
  }

 private:
  // Not an owner: open() also records the pad in the base fixture, which closes it in TearDown.
  SDL_Gamepad* pad_ = nullptr;
};

TEST_F(BindingsSampling, AxisBindingsPressAtSixteenThousandEitherWay) {
  InputBindings bindings(false);
  // Both actions sit on one axis, so only the sign of the deflection can tell them apart.
  bindings.bind_gamepad_axis(8, SDL_GAMEPAD_AXIS_RIGHTX, true);   // A on right stick right
  bindings.bind_gamepad_axis(0, SDL_GAMEPAD_AXIS_RIGHTX, false);  // B on right stick left
  struct AxisCase {
    SDL_GamepadAxis axis{};
    int16_t value{};
    uint16_t word{};
  };
  // 16000 is the first value that presses and 15999 the last that does not, on both sides of
  // centre. The two ends of the 16-bit range are included because -32768 has no positive
  // counterpart in int16_t, which matters to code that takes a magnitude.
  const AxisCase cases[] = {
      {SDL_GAMEPAD_AXIS_RIGHTX, 16000, kA}, {SDL_GAMEPAD_AXIS_RIGHTX, 15999, 0},
      {SDL_GAMEPAD_AXIS_RIGHTX, 32767, kA}, {SDL_GAMEPAD_AXIS_RIGHTX, -16000, kB},
      {SDL_GAMEPAD_AXIS_RIGHTX, -15999, 0}, {SDL_GAMEPAD_AXIS_RIGHTX, -32768, kB},
  };
  for (const AxisCase& row : cases) {
    set_axis(pad(), row.axis, row.value);
    EXPECT_EQ(bindings.sample_gamepad_only(pad()), row.word)
        << "axis " << row.axis << " at " << row.value;
    // Centres the stick so that the next row starts from rest.
    set_axis(pad(), row.axis, 0);
  }
}

// No binding names the left stick here; it gives the four directions because they still have their
// default D-pad bindings. The next test shows the link end once a direction is moved.
TEST_F(BindingsSampling, LeftStickFollowsDirectionsLeftOnTheDpad) {
  InputBindings bindings(false);
  struct StickCase {
    SDL_GamepadAxis axis{};
    int16_t value{};
    uint16_t word{};
  };
  // SDL's Y axis grows downwards, so a negative LEFTY is UP and a positive one DOWN.
  const StickCase cases[] = {
      {SDL_GAMEPAD_AXIS_LEFTY, -16000, kUp},   {SDL_GAMEPAD_AXIS_LEFTY, -15999, 0},
      {SDL_GAMEPAD_AXIS_LEFTY, 16000, kDown},  {SDL_GAMEPAD_AXIS_LEFTY, 15999, 0},
      {SDL_GAMEPAD_AXIS_LEFTX, -16000, kLeft}, {SDL_GAMEPAD_AXIS_LEFTX, -15999, 0},
      {SDL_GAMEPAD_AXIS_LEFTX, 16000, kRight}, {SDL_GAMEPAD_AXIS_LEFTX, 15999, 0},
  };
  for (const StickCase& row : cases) {
    set_axis(pad(), row.axis, row.value);
    EXPECT_EQ(bindings.sample_gamepad_only(pad()), row.word)
        << "axis " << row.axis << " at " << row.value;
    // The fixed navigation has the same threshold and the same stick directions as the default
    // bindings, so one expected word serves both.
    EXPECT_EQ(bindings.sample_fixed_gamepad_navigation(pad(), false), row.word)
        << "fixed navigation, axis " << row.axis << " at " << row.value;
    // The rows change from LEFTY to LEFTX halfway; without this the first axis would still be
    // deflected while the second is tested.
    set_axis(pad(), row.axis, 0);
  }
}

TEST_F(BindingsSampling, UpMovedToAFaceButtonLeavesTheStick) {
  InputBindings bindings(false);
  // An action holds one pad binding, so giving UP (4) the SOUTH button takes it off the D-pad, and
  // with that off the left stick.
  bindings.bind_gamepad_button(4, SDL_GAMEPAD_BUTTON_SOUTH);
  // The stick stays fully up for the rest of the test, so the later expectations also show that it
  // adds nothing.
  set_axis(pad(), SDL_GAMEPAD_AXIS_LEFTY, -32768);
  EXPECT_EQ(bindings.sample_gamepad_only(pad()), 0);
  set_button(pad(), SDL_GAMEPAD_BUTTON_SOUTH, true);
  // B keeps SOUTH as its default, since binding a button does not take it from another action. One
  // press gives both bits: 0x0800 | 0x8000 = 0x8800.
  EXPECT_EQ(bindings.sample_gamepad_only(pad()), kUp | kB) << "SOUTH is bound twice now";
  set_button(pad(), SDL_GAMEPAD_BUTTON_SOUTH, false);
  // SOUTH was released first, so the zero below can only mean that the D-pad no longer gives UP.
  set_button(pad(), SDL_GAMEPAD_BUTTON_DPAD_UP, true);
  EXPECT_EQ(bindings.sample_gamepad_only(pad()), 0);
}

TEST_F(BindingsSampling, ButtonsOfTheDefaultBindings) {
  InputBindings bindings(false);
  set_button(pad(), SDL_GAMEPAD_BUTTON_EAST, true);
  set_button(pad(), SDL_GAMEPAD_BUTTON_NORTH, true);
  set_button(pad(), SDL_GAMEPAD_BUTTON_START, true);
  EXPECT_EQ(bindings.sample_gamepad_only(pad()), kA | kX | kStart);
  // A missing pad reads as nothing pressed.
  EXPECT_EQ(bindings.sample_gamepad_only(nullptr), 0);
  const ScopedKeyDown q(SDL_SCANCODE_Q);
  // 0x0020 is the bit of action 10, which action_name calls L.
  EXPECT_EQ(bindings.sample_keyboard_only(), 0x0020);
  // sample() joins both devices: 0x10C0 from the pad and 0x0020 from the key make 0x10E0.
  EXPECT_EQ(bindings.sample(pad()), kA | kX | kStart | 0x0020);
}

TEST_F(BindingsSampling, KeyboardPlayerTwoTakesTheSecondPlayersSeat) {
  SDL_Gamepad* first = pad();
  SDL_Gamepad* second = open(attach(kMicrosoft, kXbox360Pad, "Second pad"));
  set_button(first, SDL_GAMEPAD_BUTTON_SOUTH, true);  // B on the first pad
  set_button(second, SDL_GAMEPAD_BUTTON_WEST, true);  // Y on the second
  const ScopedKeyDown start(SDL_SCANCODE_RETURN);
  // The position in this list decides the seat, and each pad holds a different button, so the word
  // shows which pad a player was given.
  const std::vector<SDL_Gamepad*> pads = {first, second};

  // By default the keyboard shares seat 0 with the first pad and each pad keeps its own position.
  // Seats beyond the list read as 0.
  InputBindings bindings(false);
  EXPECT_EQ(bindings.sample_player(pads, 0), kB | kStart) << "keyboard joins player 1";
  EXPECT_EQ(bindings.sample_player(pads, 1), kY);
  EXPECT_EQ(bindings.sample_player(pads, 2), 0) << "no third pad";
  EXPECT_EQ(bindings.sample_player(pads, 5), 0);

  // In seat 1 the keyboard no longer shares but takes the seat whole. Pads from that position on
  // move one seat up: pads[0] stays with player 0, pads[1] goes to player 2, and player 3 is now
  // the first empty seat.
  bindings.keyboard_player = 1;
  EXPECT_EQ(bindings.sample_player(pads, 0), kB);
  EXPECT_EQ(bindings.sample_player(pads, 1), kStart) << "the keyboard only";
  EXPECT_EQ(bindings.sample_player(pads, 2), kY) << "the second pad moves to player 3";
  EXPECT_EQ(bindings.sample_player(pads, 3), 0);
}

TEST_F(BindingsSampling, FixedNavigationIgnoresBindingsAndSwapsFaceButtons) {
  InputBindings bindings(false);
  // These two edits make a wrong lookup visible: if the fixed navigation read the tables, SOUTH
  // would no longer give B, nor X give A.
  bindings.bind_gamepad_button(0, SDL_GAMEPAD_BUTTON_NORTH);
  bindings.bind_keyboard(8, SDL_SCANCODE_P);
  set_button(pad(), SDL_GAMEPAD_BUTTON_SOUTH, true);
  EXPECT_EQ(bindings.sample_fixed_gamepad_navigation(pad(), false), kB);
  // The second argument exchanges A and B, so SOUTH turns from B into A, and EAST below from A
  // into B.
  EXPECT_EQ(bindings.sample_fixed_gamepad_navigation(pad(), true), kA);
  set_button(pad(), SDL_GAMEPAD_BUTTON_SOUTH, false);
  set_button(pad(), SDL_GAMEPAD_BUTTON_EAST, true);
  EXPECT_EQ(bindings.sample_fixed_gamepad_navigation(pad(), false), kA);
  EXPECT_EQ(bindings.sample_fixed_gamepad_navigation(pad(), true), kB);

  // EAST is still held. Built with true, the bindings ignore the swap request, so EAST stays A
  // where the other object gave B.
  const InputBindings handheld(true);
  EXPECT_EQ(handheld.sample_fixed_gamepad_navigation(pad(), true), kA)
      << "a handheld's own pad is never swapped";
  EXPECT_EQ(handheld.sample_fixed_gamepad_navigation(nullptr, true), 0);

  const ScopedKeyDown x(SDL_SCANCODE_X);
  const ScopedKeyDown up(SDL_SCANCODE_UP);
  // Menu navigation adds a fixed keyboard layout and works without a pad.
  EXPECT_EQ(bindings.sample_fixed_menu_navigation(nullptr, false), kA | kUp);
  EXPECT_EQ(bindings.sample_keyboard_only(), kUp) << "X was rebound away from A";
}

TEST(InputBindingsShortcuts, ResetAndGodMode) {
  // Builds the event by hand, zeroed first so that the fields not set here hold no stray values.
  const auto key = [](SDL_Scancode scancode, SDL_Keymod mod, bool repeat = false,
                      SDL_EventType type = SDL_EVENT_KEY_DOWN) {
    SDL_KeyboardEvent event{};
    event.type = type;
    event.scancode = scancode;
    event.mod = mod;
    event.repeat = repeat;
    return event;
  };
  InputBindings bindings(false);
  // Either side's modifier will do. SDL_KMOD_CTRL and SDL_KMOD_SHIFT hold the left and right bits
  // together, so the matcher cannot compare the whole mask for equality.
  EXPECT_TRUE(
      bindings.matches_reset_shortcut(key(SDL_SCANCODE_R, SDL_KMOD_LCTRL | SDL_KMOD_LSHIFT)));
  EXPECT_TRUE(
      bindings.matches_reset_shortcut(key(SDL_SCANCODE_R, SDL_KMOD_RCTRL | SDL_KMOD_RSHIFT)));
  // An extra ALT or GUI makes it a different chord, and a missing SHIFT is no match either.
  EXPECT_FALSE(bindings.matches_reset_shortcut(
      key(SDL_SCANCODE_R, SDL_KMOD_CTRL | SDL_KMOD_SHIFT | SDL_KMOD_ALT)));
  EXPECT_FALSE(bindings.matches_reset_shortcut(
      key(SDL_SCANCODE_R, SDL_KMOD_CTRL | SDL_KMOD_SHIFT | SDL_KMOD_GUI)));
  EXPECT_FALSE(bindings.matches_reset_shortcut(key(SDL_SCANCODE_R, SDL_KMOD_CTRL)));
  // Repeats and releases do not count, so holding the chord down triggers it once.
  EXPECT_FALSE(
      bindings.matches_reset_shortcut(key(SDL_SCANCODE_R, SDL_KMOD_CTRL | SDL_KMOD_SHIFT, true)));
  EXPECT_FALSE(bindings.matches_reset_shortcut(
      key(SDL_SCANCODE_R, SDL_KMOD_CTRL | SDL_KMOD_SHIFT, false, SDL_EVENT_KEY_UP)));
  // Only the key is replaced; CTRL and SHIFT stay part of the chord, and R stops working at once.
  ASSERT_TRUE(bindings.bind_reset_key(SDL_SCANCODE_F5));
  EXPECT_FALSE(
      bindings.matches_reset_shortcut(key(SDL_SCANCODE_R, SDL_KMOD_CTRL | SDL_KMOD_SHIFT)));
  EXPECT_TRUE(
      bindings.matches_reset_shortcut(key(SDL_SCANCODE_F5, SDL_KMOD_CTRL | SDL_KMOD_SHIFT)));

  // This chord is static and takes no part in rebinding. The left and right modifiers may be mixed
  // here too.
  EXPECT_TRUE(InputBindings::matches_god_mode_shortcut(
      key(SDL_SCANCODE_F12, SDL_KMOD_LCTRL | SDL_KMOD_RALT)));
  EXPECT_FALSE(InputBindings::matches_god_mode_shortcut(
      key(SDL_SCANCODE_F12, SDL_KMOD_CTRL | SDL_KMOD_ALT | SDL_KMOD_SHIFT)));
  EXPECT_FALSE(InputBindings::matches_god_mode_shortcut(
      key(SDL_SCANCODE_F12, SDL_KMOD_CTRL | SDL_KMOD_ALT | SDL_KMOD_GUI)));
  EXPECT_FALSE(InputBindings::matches_god_mode_shortcut(key(SDL_SCANCODE_F12, SDL_KMOD_CTRL)));
  EXPECT_FALSE(InputBindings::matches_god_mode_shortcut(
      key(SDL_SCANCODE_F12, SDL_KMOD_CTRL | SDL_KMOD_ALT, true)));
  EXPECT_FALSE(InputBindings::matches_god_mode_shortcut(
      key(SDL_SCANCODE_F11, SDL_KMOD_CTRL | SDL_KMOD_ALT)));
}

TEST(InputBindingsEdits, BindOnlyWhatIsValid) {
  InputBindings bindings(false);
  const InputBindings defaults(false);
  // Each call has one bad argument, either the control or the action number. 512 and 26 are one
  // past SDL's last scancode and gamepad button, and 6 is one past its last axis. Refused edits
  // change nothing, so both tables must still equal the defaults.
  bindings.bind_keyboard(3, 512);
  bindings.bind_keyboard(3, -1);
  bindings.bind_keyboard(13, SDL_SCANCODE_P);
  bindings.bind_keyboard(-1, SDL_SCANCODE_P);
  bindings.bind_gamepad_button(0, 26);
  bindings.bind_gamepad_button(12, 1);
  bindings.bind_gamepad_axis(0, 6, true);
  bindings.bind_gamepad_axis(12, 1, true);
  EXPECT_EQ(bindings.keyboard, defaults.keyboard);
  EXPECT_EQ(bindings.gamepad, defaults.gamepad);

  // The reset key can be set directly or as keyboard action 12, and both ways must refuse the same
  // codes. bind_keyboard returns nothing, so its refusal shows only in reset_key staying R.
  for (const int32_t refused : {0, 41, 224, 225, 231, 512, -5}) {
    EXPECT_FALSE(bindings.bind_reset_key(refused)) << refused;
    bindings.bind_keyboard(12, refused);
    EXPECT_EQ(bindings.reset_key, SDL_SCANCODE_R) << refused;
  }
  bindings.bind_keyboard(12, SDL_SCANCODE_BACKSPACE);
  EXPECT_EQ(bindings.reset_key, SDL_SCANCODE_BACKSPACE);

  bindings.bind_keyboard(0, SDL_SCANCODE_P);
  bindings.keyboard_player = 1;
  bindings.bind_gamepad_button(0, SDL_GAMEPAD_BUTTON_NORTH);
  // Each device is reset alone. The keyboard's reset also covers the reset key, which is BACKSPACE
  // at this point, and the keyboard's seat.
  bindings.reset(BindingDevice::kGamepad);
  EXPECT_EQ(bindings.gamepad, defaults.gamepad);
  EXPECT_EQ(bindings.keyboard[0], SDL_SCANCODE_P) << "the keyboard keeps its bindings";
  bindings.reset(BindingDevice::kKeyboard);
  EXPECT_EQ(bindings.keyboard, defaults.keyboard);
  EXPECT_EQ(bindings.reset_key, SDL_SCANCODE_R);
  EXPECT_EQ(bindings.keyboard_player, 0);
}

TEST(InputBindingsNames, ForTheRemapMenu) {
  InputBindings bindings(false);
  struct NameCase {
    BindingDevice device{};
    int index{};
    const char* name{};
  };
  // Keyboard rows 0 to 11 name a key, 12 the whole reset chord and 13 the keyboard's seat. The pad
  // has only the first twelve, so its row 12 is already "?".
  const NameCase defaults[] = {
      {BindingDevice::kKeyboard, 0, "Z"},
      {BindingDevice::kKeyboard, 3, "Return"},
      {BindingDevice::kKeyboard, 12, "CTRL+SHIFT+R"},
      {BindingDevice::kKeyboard, 13, "PLAYER 1"},
      {BindingDevice::kKeyboard, 14, "?"},
      {BindingDevice::kKeyboard, -1, "?"},
      {BindingDevice::kGamepad, 0, "a"},
      {BindingDevice::kGamepad, 4, "dpup"},
      {BindingDevice::kGamepad, 12, "?"},
  };
  for (const NameCase& row : defaults) {
    EXPECT_EQ(bindings.binding_name(row.device, row.index), row.name) << row.index;
  }
  // Seats count from 0 but are shown from 1, so 1 reads as PLAYER 2.
  bindings.keyboard_player = 1;
  bindings.keyboard[1] = 0;
  bindings.bind_gamepad_axis(1, SDL_GAMEPAD_AXIS_LEFTX, true);
  bindings.bind_gamepad_axis(2, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, false);
  // Written straight into the table because the bind calls would refuse these indices. The names
  // must still cope with such entries, and an unknown axis keeps its sign.
  bindings.gamepad[3] = {.kind = GamepadBindingKind::kButton, .index = 40};
  bindings.gamepad[5] = {.kind = GamepadBindingKind::kAxisPositive, .index = 9};
  EXPECT_EQ(bindings.binding_name(BindingDevice::kKeyboard, 13), "PLAYER 2");
  EXPECT_EQ(bindings.binding_name(BindingDevice::kKeyboard, 1), "UNKNOWN KEY");
  EXPECT_EQ(bindings.binding_name(BindingDevice::kGamepad, 1), "leftx +");
  EXPECT_EQ(bindings.binding_name(BindingDevice::kGamepad, 2), "righttrigger -");
  EXPECT_EQ(bindings.binding_name(BindingDevice::kGamepad, 3), "UNKNOWN BUTTON");
  EXPECT_EQ(bindings.binding_name(BindingDevice::kGamepad, 5), "UNKNOWN AXIS +");
  EXPECT_EQ(bindings.sample_gamepad_only(nullptr), 0);

  // In action order, with one entry past the last action. The loop below counts to a literal 15,
  // so a new action needs both changed.
  const char* const names[] = {"B",     "Y", "SELECT", "START", "UP", "DOWN",  "LEFT",
                               "RIGHT", "A", "X",      "L",     "R",  "RESET", "KEYBOARD PLAYER",
                               "?"};
  for (int index = 0; index < 15; ++index) {
    EXPECT_EQ(InputBindings::action_name(index), names[index]) << index;
  }
  EXPECT_EQ(InputBindings::action_name(-1), "?");
}

}  // namespace
}  // namespace zorvane::app
