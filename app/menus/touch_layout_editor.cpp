/*
 * Runs an editing session on the live touch layout. open takes a backup, fingers then change the
 * live layout through the gesture, and the session ends by applying or cancelling. Edits show at
 * once because they go straight into the live configuration; only cancelling needs the backup.
 * Call open first, since cancelling copies back whatever the backup holds.
 */
#include "app/menus/touch_layout_editor.h"

#include <utility>

#include "simulation/game/joypad_buttons.h"

namespace zorvane::app {

TouchLayoutEditor::TouchLayoutEditor(RejectedFileKeeper* file, AtomicFileIo io)
    : file_(file), io_(io) {}

void TouchLayoutEditor::open(const TouchLayoutConfig& live) {
  backup_ = live;
  editing_ = true;
  notice.clear();
  gesture.clear();
}

TouchEditorOutcome TouchLayoutEditor::finger_down(int64_t id, TouchPoint point,
                                                  const TouchOverlayLayout& layout,
                                                  TouchLayoutConfig& live) {
  if (!gesture.first_finger_down) {
    // A button hit returns before the gesture begins, so the same press cannot also drag a group.
    const TouchEditorOutcome hit = touch_editor_button_hit(point, layout, live);
    if (hit != TouchEditorOutcome::kNone) return hit;
    gesture.begin(id, point, layout, live);
  } else if (!gesture.second_finger_down && id != gesture.first_finger_id) {
    gesture.begin_pinch(id, point, live);
  }
  return TouchEditorOutcome::kNone;
}

void TouchLayoutEditor::finger_motion(int64_t id, TouchPoint point,
                                      const TouchOverlayLayout& layout, TouchLayoutConfig& live) {
  gesture.move(id, point, layout, live);
}

void TouchLayoutEditor::finger_up(int64_t id, const TouchLayoutConfig& live) {
  gesture.end(id, live);
}

TouchEditorOutcome TouchLayoutEditor::navigation(uint16_t pressed, TouchLayoutConfig& live) {
  // When several buttons arrive together the first match wins, so A with B applies.
  if (pressed & input::kButtonY) return reset(live);
  if (pressed & (input::kButtonA | input::kButtonStart)) return close_touch_editor(true, live);
  if (pressed & input::kButtonB) return close_touch_editor(false, live);
  return TouchEditorOutcome::kNone;
}

TouchEditorOutcome TouchLayoutEditor::touch_editor_button_hit(TouchPoint point,
                                                              const TouchOverlayLayout& layout,
                                                              TouchLayoutConfig& live) {
  const TouchEditorButtonRow row = touch_editor_buttons(layout);
  // The three buttons share one top and bottom, so the reset button's edges stand for the whole
  // row. A press in a gap between them returns kNone, and finger_down then treats it as a drag.
  if (point.y < row.reset.top || point.y > row.reset.bottom) return TouchEditorOutcome::kNone;
  if (row.reset.contains(point)) return reset(live);
  if (row.cancel.contains(point)) return close_touch_editor(false, live);
  if (row.apply.contains(point)) return close_touch_editor(true, live);
  return TouchEditorOutcome::kNone;
}

TouchEditorOutcome TouchLayoutEditor::reset(TouchLayoutConfig& live) {
  // The default layout is saved as a current-version file.
  live = TouchLayoutConfig{};
  // A finger still down must not go on moving a group from its old starting offsets. The backup is
  // kept, so cancelling after a reset still restores the layout from before the session.
  gesture.clear();
  return TouchEditorOutcome::kReset;
}

TouchEditorOutcome TouchLayoutEditor::close_touch_editor(bool apply, TouchLayoutConfig& live) {
  // Cancelling, or applying without a file, skips the save by short-circuit.
  if (apply && file_ != nullptr && !file_->save([&](const std::filesystem::path& path) {
        return save_touch_layout(path, live, io_);
      })) {
    // Keep the user's layout and the editor so the save can be tried again.
    notice = kTouchLayoutSaveFailed;
    if (file_->log() != nullptr) {
      file_->log()->mark("touch layout: could not save " + file_->path().string());
    }
    // The session stays open with its backup, so both applying again and cancelling still work.
    gesture.clear();
    return TouchEditorOutcome::kSaveFailed;
  }
  if (!apply) live = backup_;
  editing_ = false;
  notice.clear();
  gesture.clear();
  return apply ? TouchEditorOutcome::kApplied : TouchEditorOutcome::kCancelled;
}

}  // namespace zorvane::app
