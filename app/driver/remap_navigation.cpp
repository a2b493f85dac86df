/*
 * Runs one tick of remap navigation on a copy of the loop's remap fields, then stores the result.
 */
#include "app/driver/remap_navigation.h"

#include "app/driver/options_menu_drawer.h"
#include "app/menus/remap_controls.h"

namespace zorvane::app {

void navigate_remap_screen(FrameLoopState& state, FrameLoopHost& host, uint16_t presses) {
  RemapState remap = remap_state_of(state);
  const RemapOutcome outcome = remap_navigate(remap, host.bindings(), presses);
  // The controls changed only the local copy; without these assignments the move would be lost.
  state.remap_active = remap.active;
  state.remap_waiting = remap.waiting;
  state.remap_gamepad = remap.gamepad;
  state.remap_step = remap.row;
  if (outcome == RemapOutcome::kSave || outcome == RemapOutcome::kSaveLeave) host.save_bindings();
}

}  // namespace zorvane::app
