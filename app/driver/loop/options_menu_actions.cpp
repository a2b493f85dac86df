/*
 * Looks up a menu row and a set of new presses in one constant table and names the driver action
 * they fire. The lookup changes nothing, so the caller has to carry the action out. A row missing
 * from the table, or a button its entry does not list, gives kNone.
 */
#include "app/driver/loop/options_menu_actions.h"

#include "app/driver/loop/pad_gate.h"
#include "simulation/game/joypad_buttons.h"
#include "simulation/game/pregame_menu_order.h"

namespace zorvane::app {
namespace {

using simulation::OptionsRow;
using simulation::PregamePage;
using simulation::row_id;
using simulation::StereoRow;
using simulation::UpdatesRow;

constexpr uint16_t kConfirm = input::kButtonA | input::kButtonSelect;
// Left and Right fire the same action as A, so the action cannot tell which way was stepped.
constexpr uint16_t kConfirmOrStep =
    input::kButtonA | input::kButtonSelect | input::kButtonLeft | input::kButtonRight;

struct RowAction {
  PregamePage page;
  uint8_t row;
  uint16_t buttons;  // any of these fires it
  OptionsAction action;
};

// No page and row pair appears twice, so the order of the entries does not matter. The controller
// row takes A alone, not Select.
constexpr RowAction kRowActions[] = {
    {PregamePage::kGameUpdates, row_id(UpdatesRow::kCheckNow), kConfirm,
     OptionsAction::kUpdateCheck},
    {PregamePage::kGameUpdates, row_id(UpdatesRow::kInstallUpdate), kConfirm,
     OptionsAction::kUpdateDownload},
    {PregamePage::kGameUpdates, row_id(UpdatesRow::kReleaseNotes), kConfirm,
     OptionsAction::kUpdateReleasePage},
    {PregamePage::kStereoscopic, row_id(StereoRow::kStereoDisplay), kConfirmOrStep,
     OptionsAction::kStereoSr},
    {PregamePage::kOptions, row_id(OptionsRow::kCustomizeScreen), kConfirm,
     OptionsAction::kHudEditor},
    {PregamePage::kOptions, row_id(OptionsRow::kController), input::kButtonA,
     OptionsAction::kRemapScreen},
    {PregamePage::kOptions, row_id(OptionsRow::kFullscreen), kConfirmOrStep,
     OptionsAction::kFullscreen},
    {PregamePage::kOptions, row_id(OptionsRow::kGpuBackend), kConfirmOrStep,
     OptionsAction::kGpuBackend},
    {PregamePage::kOptions, row_id(OptionsRow::kRenderer), kConfirmOrStep,
     OptionsAction::kRendererMode},
};

}  // namespace

OptionsAction options_menu_action(uint32_t page, uint8_t row, uint16_t pressed) {
  for (const RowAction& entry : kRowActions) {
    if (static_cast<uint32_t>(entry.page) == page && entry.row == row &&
        (pressed & entry.buttons) != 0) {
      return entry.action;
    }
  }
  return OptionsAction::kNone;
}

}  // namespace zorvane::app
