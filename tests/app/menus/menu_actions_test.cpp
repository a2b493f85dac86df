// The rows whose presses the driver carries out, and the presses that do not count.
#include <gtest/gtest.h>

#include "app/menus/menu_actions.h"
#include "simulation/game/joypad_buttons.h"

namespace zorvane::app {
namespace {

using simulation::PregamePage;
using namespace input;

// Runs a table of page, row and button cases through menu_driver_action and compares the action it
// returns. The function is given those three values and nothing else, so the cases do not build on
// one another. A row number has a meaning only together with its page: A on row 0 starts or
// cancels the update check on one page and does nothing on the stereoscopic one.
TEST(MenuDriverActions, EachRowAnswersItsButtons) {
  struct Case {
    PregamePage page;
    uint8_t row;
    uint16_t pressed;
    MenuDriverAction action;
  };
  // Accepting one button does not imply another: options row 8 takes A but not Select, and row 16
  // takes Right but not B.
  const Case cases[] = {
      {PregamePage::kGameUpdates, 0, kButtonA, MenuDriverAction::kUpdateCheckOrCancel},
      {PregamePage::kGameUpdates, 0, kButtonSelect, MenuDriverAction::kUpdateCheckOrCancel},
      {PregamePage::kGameUpdates, 0, kButtonLeft, MenuDriverAction::kNone},
      {PregamePage::kGameUpdates, 1, kButtonA, MenuDriverAction::kUpdateInstall},
      {PregamePage::kGameUpdates, 2, kButtonA, MenuDriverAction::kOpenReleaseNotes},
      {PregamePage::kGameUpdates, 3, kButtonA, MenuDriverAction::kNone},
      {PregamePage::kStereoscopic, 6, kButtonRight, MenuDriverAction::kToggleStereoDisplay},
      {PregamePage::kStereoscopic, 0, kButtonA, MenuDriverAction::kNone},
      {PregamePage::kOptions, 3, kButtonSelect, MenuDriverAction::kOpenHudEditor},
      {PregamePage::kOptions, 8, kButtonA, MenuDriverAction::kOpenRemap},
      {PregamePage::kOptions, 8, kButtonSelect, MenuDriverAction::kNone},
      {PregamePage::kOptions, 14, kButtonLeft, MenuDriverAction::kToggleFullscreen},
      {PregamePage::kOptions, 15, kButtonA, MenuDriverAction::kCycleGpuBackend},
      {PregamePage::kOptions, 16, kButtonRight, MenuDriverAction::kToggleRenderer},
      {PregamePage::kOptions, 16, kButtonB, MenuDriverAction::kNone},
      {PregamePage::kMain, 3, kButtonA, MenuDriverAction::kNone},
  };
  for (const Case& c : cases) {
    // The row is widened to int for the message, since a uint8_t would be streamed as a character.
    EXPECT_EQ(menu_driver_action(c.page, c.row, c.pressed), c.action)
        << "page " << static_cast<int>(c.page) << " row " << int{c.row};
  }
}

}  // namespace
}  // namespace zorvane::app
