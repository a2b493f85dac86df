// The touch-layout editor's gestures: one finger (or the mouse, finger id -1) drags a group of
// the on-screen controls, a second finger pinches it larger or smaller. Also the groups' boxes
// and the editor's button row, shared by the drawing and the hit tests.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "app/shell/touch_layout.h"

namespace zorvane::app {

inline constexpr int64_t kMouseFingerId = -1;

// The box the drawing, the hit tests and the editor use for a group.
TouchRect touch_group_box(const TouchOverlayLayout& layout, TouchGroup group);
// The first group whose box holds the point, in the order L, R, SELECT, START, D-pad, face
// buttons.
std::optional<TouchGroup> touch_group_at(const TouchOverlayLayout& layout, TouchPoint point);

struct TouchEditorButtonRow {
  TouchRect reset;
  TouchRect cancel;
  TouchRect apply;
  TouchRect hint;
};
TouchEditorButtonRow touch_editor_buttons(const TouchOverlayLayout& layout);

struct TouchLayoutGesture {
  int64_t first_finger_id = 0;
  TouchPoint first_finger;
  bool first_finger_down = false;
  int64_t second_finger_id = 0;
  TouchPoint second_finger;
  bool second_finger_down = false;
  std::optional<TouchGroup> group;
  std::array<TouchGroupPlacement, kTouchGroupCount> start{};
  TouchPoint anchor;
  float start_distance = 0.0f;

  // A first finger down at `point`: selects the group there (if any) and remembers where the
  // configuration started.
  void begin(int64_t id, TouchPoint point, const TouchOverlayLayout& layout,
             const TouchLayoutConfig& config);
  // A second finger down while the first is: a pinch starts from the configuration as it is.
  void begin_pinch(int64_t id, TouchPoint point, const TouchLayoutConfig& config);
  // One motion step of a finger; moves and scales the selected group within the area.
  void move(int64_t id, TouchPoint point, const TouchOverlayLayout& layout,
            TouchLayoutConfig& config);
  // A finger lifted; when the first lifts during a pinch the second takes its place.
  void end(int64_t id, const TouchLayoutConfig& config);
  void clear();
};

}  // namespace zorvane::app
