// The touch-layout editor: the live configuration's backup, the gesture, the button row, and
// closing with or without saving. The driver routes the pointer, finger and key events here and
// starts the next run when the editor says it has closed.
#pragma once

#include <filesystem>
#include <string>

#include "app/menus/touch_layout_gesture.h"
#include "app/shell/atomic_file.h"
#include "app/shell/rejected_file_keeper.h"
#include "app/shell/startup_trace.h"
#include "app/shell/touch_layout.h"

namespace zorvane::app {

enum class TouchEditorOutcome : uint8_t {
  kNone,        // nothing hit
  kReset,       // back to the default layout; still editing
  kApplied,     // saved and closed
  kCancelled,   // put back as it was when the editor opened, and closed
  kSaveFailed,  // APPLY could not write the file: still editing, with the user's layout
};

inline constexpr std::string_view kTouchLayoutSaveFailed = "COULD NOT SAVE THE LAYOUT";

class TouchLayoutEditor {
 public:
  // Where APPLY saves (a file refused at its load is kept aside first; a failed save is logged
  // to the file's start-up log) and how. Without a file APPLY takes the layout and writes
  // nothing, as in a test run. `file` must outlive the editor.
  explicit TouchLayoutEditor(RejectedFileKeeper* file, AtomicFileIo io = sdl_atomic_file_io());

  void open(const TouchLayoutConfig& live);
  bool editing() const { return editing_; }

  // A finger (or the mouse) down: with no finger down yet the button row is tried first, else
  // the press starts a drag of the group under it; a further finger starts a pinch.
  TouchEditorOutcome finger_down(int64_t id, TouchPoint point, const TouchOverlayLayout& layout,
                                 TouchLayoutConfig& live);
  void finger_motion(int64_t id, TouchPoint point, const TouchOverlayLayout& layout,
                     TouchLayoutConfig& live);
  void finger_up(int64_t id, const TouchLayoutConfig& live);
  // The fixed menu-navigation word's new presses: Y resets, A or Start applies, B cancels.
  TouchEditorOutcome navigation(uint16_t pressed, TouchLayoutConfig& live);

  // A press on the button row performs that button's action.
  TouchEditorOutcome touch_editor_button_hit(TouchPoint point, const TouchOverlayLayout& layout,
                                             TouchLayoutConfig& live);
  // Apply saves the live layout; a failed save keeps the editor open and says so. Cancel puts
  // the layout back as it was when the editor opened.
  TouchEditorOutcome close_touch_editor(bool apply, TouchLayoutConfig& live);

  TouchLayoutGesture gesture;
  // Shown in place of the hint while set.
  std::string notice;

 private:
  TouchEditorOutcome reset(TouchLayoutConfig& live);

  RejectedFileKeeper* file_;
  AtomicFileIo io_;
  TouchLayoutConfig backup_;
  bool editing_ = false;
};

}  // namespace zorvane::app
