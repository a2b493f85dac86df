/*
 * Runs remap steps on a temporary state built from the frame loop's fields, then copies the result
 * back.
 */
#include "app/driver/loop/remap_navigation.h"

#include "app/driver/loop/options_menu_drawer.h"
#include "app/menus/remap_controls.h"

namespace zorvane::app {

RemapOutcome capture_remap(FrameLoopState& state, FrameLoopHost& host,
                           const std::function<RemapOutcome(RemapState&, InputBindings&)>& step) {
  RemapState remap = remap_state_of(state);
  const RemapOutcome outcome = step(remap, host.bindings());
  // The step worked on a local copy, so its progress would be lost without these assignments.
  state.remap_active = remap.active;
  state.remap_waiting = remap.waiting;
  state.remap_gamepad = remap.gamepad;
  state.remap_step = remap.row;
  return outcome;
}

void navigate_remap_screen(FrameLoopState& state, FrameLoopHost& host, uint16_t presses) {
  const RemapOutcome outcome =
      capture_remap(state, host, [presses](RemapState& remap, InputBindings& bindings) {
        return remap_navigate(remap, bindings, presses);
      });
  // Saving waits until capture_remap has returned, when the step is complete and the loop's fields
  // are up to date.
  if (outcome == RemapOutcome::kSave || outcome == RemapOutcome::kSaveLeave) host.save_bindings();
}

}  // namespace zorvane::app
