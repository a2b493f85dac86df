// Whether a frame shows the on-screen touch controls, and what the window draws of the touch
// layout editor with them.
#pragma once

#include "app/driver/loop/layout_editor_state.h"
#include "app/window/presentation_settings.h"

namespace zorvane::app {

struct TouchOverlayInputs {
  bool touch_editor_open = false;
  bool on_screen_controls = false;  // the ON-SCREEN BUTTONS setting
  bool gamepad_connected = false;
  bool hud_editor_open = false;
  bool touch_seen = false;      // a finger touched the window this run
  bool forced_by_test = false;  // ZORVANE_TEST_TOUCH_OVERLAY
};

// The touch layout editor always shows them; otherwise the setting shows them once a finger was
// seen, while no gamepad is connected and the HUD editor is closed.
bool touch_overlay_wanted(const TouchOverlayInputs& in);

// The window's copy of the editor's state: editing, the group being moved and the notice.
void sync_touch_overlay_settings(const TouchEditorSession& editor, PresentationSettings& settings);

}  // namespace zorvane::app
