// The menu rows with a driver action, and the remap screen's navigation.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "app/driver/loop/options_menu_actions.h"
#include "app/driver/loop/pad_gate.h"
#include "app/driver/loop/remap_navigation.h"
#include "fake_loop_host.h"
#include "simulation/game/joypad_buttons.h"

namespace zorvane::app {
namespace {

using A = OptionsAction;

// An action depends on page, row and button together, so the table pairs accepted buttons with
// refused ones. On page 7 row 0, A and Select give kUpdateCheck while Left and Right give kNone;
// on page 6 row 6 it is Left and Right that act.
TEST(OptionsMenuActions, PageAndRowToAction) {
  struct Case {
    uint32_t page;
    uint8_t row;
    uint16_t pressed;
    OptionsAction action;
  };
  // The same row number means different things per page: row 14 with Right is kFullscreen on page
  // 1, but row 14 on page 0 gives kNone. A pressed value of 0 gives kNone even on a row that has
  // an action.
  const Case cases[] = {
      {7, 0, input::kButtonA, A::kUpdateCheck},
      {7, 0, input::kButtonSelect, A::kUpdateCheck},
      {7, 0, input::kButtonRight, A::kNone},
      {7, 1, input::kButtonA, A::kUpdateDownload},
      {7, 2, input::kButtonSelect, A::kUpdateReleasePage},
      {7, 3, input::kButtonA, A::kNone},
      {6, 6, input::kButtonLeft, A::kStereoSr},
      {6, 6, input::kButtonB, A::kNone},
      {6, 5, input::kButtonA, A::kNone},
      {1, 3, input::kButtonA, A::kHudEditor},
      {1, 3, input::kButtonRight, A::kNone},
      {1, 8, input::kButtonA, A::kRemapScreen},
      {1, 8, input::kButtonSelect, A::kNone},
      {1, 14, input::kButtonRight, A::kFullscreen},
      {1, 15, input::kButtonSelect, A::kGpuBackend},
      {1, 16, input::kButtonLeft, A::kRendererMode},
      {1, 16, input::kButtonStart, A::kNone},
      {0, 14, input::kButtonA, A::kNone},
      {1, 14, 0, A::kNone},
      {7, 0, input::kButtonLeft, A::kNone},
      {6, 6, input::kButtonRight, A::kStereoSr},
      {6, 0, input::kButtonA, A::kNone},
      {1, 3, input::kButtonSelect, A::kHudEditor},
      {1, 14, input::kButtonLeft, A::kFullscreen},
      {1, 15, input::kButtonA, A::kGpuBackend},
      {1, 16, input::kButtonRight, A::kRendererMode},
      {1, 16, input::kButtonB, A::kNone},
      {0, 3, input::kButtonA, A::kNone},
  };
  for (const Case& c : cases) {
    // The row is widened to int for the message because a uint8_t would stream as a character.
    EXPECT_EQ(options_menu_action(c.page, c.row, c.pressed), c.action)
        << "page " << c.page << " row " << int{c.row} << " pressed " << c.pressed;
  }
}

// The defaults describe a quiet case: keyboard column, row 0, screen still open, nothing saved.
// Each table entry names just what differs, in the order of the fields, as designated initializers
// require.
struct RemapCase {
  const char* name;
  bool gamepad = false;
  uint64_t step = 0;
  uint16_t presses = 0;
  // Expected afterwards.
  bool active = true;
  bool waiting = false;
  // A case that ends in the gamepad column must set this, even if it started there, since the
  // default expects the keyboard column.
  bool gamepad_after = false;
  uint64_t step_after = 0;
  int saves = 0;
  int keyboard_player = 0;
};

TEST(RemapNavigation, Table) {
  // The keyboard column runs from row 0 to 13 and the gamepad column from 0 to 11. Up from
  // keyboard row 0 therefore lands on 13, Down from gamepad row 11 lands on 0, and Right from
  // keyboard row 12 is cut to 11. Row 13 is the player row, where Right flips the player instead
  // of changing column.
  const RemapCase cases[] = {
      {.name = "Up from the first row wraps", .presses = input::kButtonUp, .step_after = 13},
      {.name = "Down", .step = 2, .presses = input::kButtonDown, .step_after = 3},
      {.name = "Down wraps in the gamepad column",
       .gamepad = true,
       .step = 11,
       .presses = input::kButtonDown,
       .gamepad_after = true},
      {.name = "Right to the gamepad column caps the row",
       .step = 12,
       .presses = input::kButtonRight,
       .gamepad_after = true,
       .step_after = 11},
      {.name = "Left back to the keyboard",
       .gamepad = true,
       .step = 7,
       .presses = input::kButtonLeft,
       .step_after = 7},
      {.name = "A waits for a key",
       .step = 4,
       .presses = input::kButtonA,
       .waiting = true,
       .step_after = 4},
      {.name = "A on the player row flips the keyboard's player",
       .step = 13,
       .presses = input::kButtonA,
       .step_after = 13,
       .saves = 1,
       .keyboard_player = 1},
      {.name = "Right on the player row flips it too",
       .step = 13,
       .presses = input::kButtonRight,
       .step_after = 13,
       .saves = 1,
       .keyboard_player = 1},
      {.name = "B saves and leaves",
       .step = 5,
       .presses = input::kButtonB,
       .active = false,
       .step_after = 5,
       .saves = 1},
      {.name = "Start saves and leaves",
       .presses = input::kButtonStart,
       .active = false,
       .saves = 1},
      {.name = "Y resets the column and saves", .presses = input::kButtonY, .saves = 1},
  };
  for (const RemapCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new host and state for each case keep the save count and a flipped keyboard player from
    // leaking into the next one.
    testing::FakeLoopHost host;
    FrameLoopState state;
    // The screen starts open, so the B and Start cases show that the call itself closed it.
    state.remap_active = true;
    state.remap_gamepad = c.gamepad;
    state.remap_step = c.step;
    navigate_remap_screen(state, host, c.presses);
    EXPECT_EQ(state.remap_active, c.active);
    EXPECT_EQ(state.remap_waiting, c.waiting);
    EXPECT_EQ(state.remap_gamepad, c.gamepad_after);
    EXPECT_EQ(state.remap_step, c.step_after);
    EXPECT_EQ(host.binding_saves, c.saves);
    EXPECT_EQ(host.input.keyboard_player, c.keyboard_player);
  }
}

// Both columns are altered first, so a reset that touched the wrong one, or both, would show. The
// state is left in its initial keyboard column, which is the one Y restores.
TEST(RemapNavigation, YPutsBackTheColumnsOwnDefaults) {
  testing::FakeLoopHost host;
  host.input.keyboard[0] = SDL_SCANCODE_P;
  host.input.gamepad[0] = {.index = SDL_GAMEPAD_BUTTON_NORTH};
  FrameLoopState state;
  state.remap_active = true;
  navigate_remap_screen(state, host, input::kButtonY);
  EXPECT_EQ(host.input.keyboard, kDefaultKeyboard);
  EXPECT_NE(host.input.gamepad, kDefaultGamepad) << "the other column stays";
}

}  // namespace
}  // namespace zorvane::app
