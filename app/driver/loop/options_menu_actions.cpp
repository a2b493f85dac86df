#include "app/driver/loop/options_menu_actions.h"

#include "app/driver/loop/pad_gate.h"

namespace zorvane::app {
namespace {

constexpr uint32_t kOptionsPage = 1;
constexpr uint32_t kStereoPage = 6;
constexpr uint32_t kUpdatesPage = 7;

constexpr uint16_t kConfirm = kPadA | kPadSelect;
constexpr uint16_t kConfirmOrStep = kPadA | kPadSelect | kPadLeft | kPadRight;

struct RowAction {
  uint32_t page;
  uint8_t row;
  uint16_t buttons;  // any of these fires it
  OptionsAction action;
};

constexpr RowAction kRowActions[] = {
    {kUpdatesPage, 0, kConfirm, OptionsAction::kUpdateCheck},
    {kUpdatesPage, 1, kConfirm, OptionsAction::kUpdateDownload},
    {kUpdatesPage, 2, kConfirm, OptionsAction::kUpdateReleasePage},
    {kStereoPage, 6, kConfirmOrStep, OptionsAction::kStereoSr},
    {kOptionsPage, 3, kConfirm, OptionsAction::kHudEditor},
    {kOptionsPage, 8, kPadA, OptionsAction::kRemapScreen},
    {kOptionsPage, 14, kConfirmOrStep, OptionsAction::kFullscreen},
    {kOptionsPage, 15, kConfirmOrStep, OptionsAction::kGpuBackend},
    {kOptionsPage, 16, kConfirmOrStep, OptionsAction::kRendererMode},
};

}  // namespace

OptionsAction options_menu_action(uint32_t page, uint8_t row, uint16_t pressed) {
  for (const RowAction& entry : kRowActions) {
    if (entry.page == page && entry.row == row && (pressed & entry.buttons) != 0) {
      return entry.action;
    }
  }
  return OptionsAction::kNone;
}

}  // namespace zorvane::app
