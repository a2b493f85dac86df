// The menu rows with a driver action, and the remap screen's navigation.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "app/driver/loop/options_menu_actions.h"
#include "app/driver/loop/pad_gate.h"
#include "app/driver/loop/remap_navigation.h"
#include "fake_loop_host.h"

namespace zorvane::app {
namespace {

using A = OptionsAction;

TEST(OptionsMenuActions, PageAndRowToAction) {
  struct Case {
    uint32_t page;
    uint8_t row;
    uint16_t pressed;
    OptionsAction action;
  };
  const Case cases[] = {
      {7, 0, kPadA, A::kUpdateCheck},
      {7, 0, kPadSelect, A::kUpdateCheck},
      {7, 0, kPadRight, A::kNone},
      {7, 1, kPadA, A::kUpdateDownload},
      {7, 2, kPadSelect, A::kUpdateReleasePage},
      {7, 3, kPadA, A::kNone},
      {6, 6, kPadLeft, A::kStereoSr},
      {6, 6, kPadB, A::kNone},
      {6, 5, kPadA, A::kNone},
      {1, 3, kPadA, A::kHudEditor},
      {1, 3, kPadRight, A::kNone},
      {1, 8, kPadA, A::kRemapScreen},
      {1, 8, kPadSelect, A::kNone},
      {1, 14, kPadRight, A::kFullscreen},
      {1, 15, kPadSelect, A::kGpuBackend},
      {1, 16, kPadLeft, A::kRendererMode},
      {1, 16, kPadStart, A::kNone},
      {0, 14, kPadA, A::kNone},
      {1, 14, 0, A::kNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(options_menu_action(c.page, c.row, c.pressed), c.action)
        << "page " << c.page << " row " << int{c.row} << " pressed " << c.pressed;
  }
}

struct RemapCase {
  const char* name;
  bool gamepad = false;
  uint64_t step = 0;
  uint16_t presses = 0;
  // Expected afterwards.
  bool active = true;
  bool waiting = false;
  bool gamepad_after = false;
  uint64_t step_after = 0;
  int saves = 0;
  int keyboard_player = 0;
};

TEST(RemapNavigation, Table) {
  const RemapCase cases[] = {
      {.name = "Up from the first row wraps", .presses = kPadUp, .step_after = 13},
      {.name = "Down", .step = 2, .presses = kPadDown, .step_after = 3},
      {.name = "Down wraps in the gamepad column",
       .gamepad = true,
       .step = 11,
       .presses = kPadDown,
       .gamepad_after = true},
      {.name = "Right to the gamepad column caps the row",
       .step = 12,
       .presses = kPadRight,
       .gamepad_after = true,
       .step_after = 11},
      {.name = "Left back to the keyboard",
       .gamepad = true,
       .step = 7,
       .presses = kPadLeft,
       .step_after = 7},
      {.name = "A waits for a key", .step = 4, .presses = kPadA, .waiting = true, .step_after = 4},
      {.name = "A on the player row flips the keyboard's player",
       .step = 13,
       .presses = kPadA,
       .step_after = 13,
       .saves = 1,
       .keyboard_player = 1},
      {.name = "Right on the player row flips it too",
       .step = 13,
       .presses = kPadRight,
       .step_after = 13,
       .saves = 1,
       .keyboard_player = 1},
      {.name = "B saves and leaves",
       .step = 5,
       .presses = kPadB,
       .active = false,
       .step_after = 5,
       .saves = 1},
      {.name = "Start saves and leaves", .presses = kPadStart, .active = false, .saves = 1},
      {.name = "Y resets the column and saves", .presses = kPadY, .saves = 1},
  };
  for (const RemapCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeLoopHost host;
    FrameLoopState state;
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

TEST(RemapNavigation, YPutsBackTheColumnsOwnDefaults) {
  testing::FakeLoopHost host;
  host.input.keyboard[0] = SDL_SCANCODE_P;
  host.input.gamepad[0] = {.index = SDL_GAMEPAD_BUTTON_NORTH};
  FrameLoopState state;
  state.remap_active = true;
  navigate_remap_screen(state, host, kPadY);
  EXPECT_EQ(host.input.keyboard, kDefaultKeyboard);
  EXPECT_NE(host.input.gamepad, kDefaultGamepad) << "the other column stays";
}

}  // namespace
}  // namespace zorvane::app
