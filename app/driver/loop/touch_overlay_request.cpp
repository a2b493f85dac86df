/*
 * Decides from plain flags whether the touch controls are drawn, and copies the layout editor's
 * state into the window's settings.
 */
#include "app/driver/loop/touch_overlay_request.h"

namespace zorvane::app {

bool touch_overlay_wanted(const TouchOverlayInputs& in) {
  if (in.touch_editor_open) return true;
  return in.on_screen_controls && !in.gamepad_connected && !in.hud_editor_open &&
         (in.touch_seen || in.forced_by_test);
}

void sync_touch_overlay_settings(const TouchEditorSession& editor, PresentationSettings& settings) {
  settings.show_touch_overlay = editor.active();
  // Cleared first, so that nothing of a closed editor stays on screen.
  settings.highlighted_touch_group.reset();
  settings.touch_notice.clear();
  if (!editor.active()) return;
  // Reads through the session's editor, hence only after the active check.
  settings.highlighted_touch_group = editor.editor->gesture.group;
  settings.touch_notice = editor.editor->notice;
}

}  // namespace zorvane::app
