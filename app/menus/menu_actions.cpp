/*
 * Looks up the page, row and newly pressed buttons in a fixed table and returns the driver action
 * they ask for. It keeps no state, and a press that matches no entry gives kNone.
 */
#include "app/menus/menu_actions.h"

#include <array>

#include "simulation/game/joypad_buttons.h"

namespace zorvane::app {
namespace {

constexpr uint16_t kConfirm = input::kButtonA | input::kButtonSelect;
constexpr uint16_t kConfirmOrStep = kConfirm | input::kButtonLeft | input::kButtonRight;

struct ActionRow {
  simulation::PregamePage page;
  uint8_t row;
  uint16_t buttons;
  MenuDriverAction action;
};

using simulation::PregamePage;
// Each page and row pair appears once, so the order of entries does not matter. CONTROLLER takes A
// alone, without Select.
constexpr std::array<ActionRow, 9> kActionRows = {{
    {PregamePage::kGameUpdates, 0, kConfirm, MenuDriverAction::kUpdateCheckOrCancel},
    {PregamePage::kGameUpdates, 1, kConfirm, MenuDriverAction::kUpdateInstall},
    {PregamePage::kGameUpdates, 2, kConfirm, MenuDriverAction::kOpenReleaseNotes},
    {PregamePage::kStereoscopic, 6, kConfirmOrStep, MenuDriverAction::kToggleStereoDisplay},
    {PregamePage::kOptions, 3, kConfirm, MenuDriverAction::kOpenHudEditor},
    {PregamePage::kOptions, 8, input::kButtonA, MenuDriverAction::kOpenRemap},
    {PregamePage::kOptions, 14, kConfirmOrStep, MenuDriverAction::kToggleFullscreen},
    {PregamePage::kOptions, 15, kConfirmOrStep, MenuDriverAction::kCycleGpuBackend},
    {PregamePage::kOptions, 16, kConfirmOrStep, MenuDriverAction::kToggleRenderer},
}};

}  // namespace

MenuDriverAction menu_driver_action(PregamePage page, uint8_t row, uint16_t pressed) {
  for (const ActionRow& entry : kActionRows) {
    // One accepted button is enough, and others pressed in the same tick do not block it.
    if (entry.page == page && entry.row == row && (pressed & entry.buttons) != 0) {
      return entry.action;
    }
  }
  return MenuDriverAction::kNone;
}

}  // namespace zorvane::app
