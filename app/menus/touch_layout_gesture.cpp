/*
 * Lets one finger drag a group of touch controls and two fingers move and scale it. begin picks
 * the group under the first finger, begin_pinch adds the second, move writes the new placement
 * into the configuration and end hands over or finishes. Each change of fingers takes a new start
 * and anchor, and move always computes from those rather than from the last step. Offsets are
 * fractions of the layout area's width and height, and touch_group_box supplies the box used both
 * for hit tests and for limits.
 */
#include "app/menus/touch_layout_gesture.h"

#include <algorithm>
#include <cmath>

namespace zorvane::app {
namespace {

TouchRect square_around(TouchPoint centre, float half) {
  return {centre.x - half, centre.y - half, centre.x + half, centre.y + half};
}

float distance(TouchPoint a, TouchPoint b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

TouchPoint midpoint(TouchPoint a, TouchPoint b) {
  return {(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f};
}

// The offset range on one axis that keeps the box [lo_edge, hi_edge] (drawn at offset 0) inside
// [area_min, area_max]; a box larger than the area keeps its centre inside instead.
float clamp_offset(float offset, float lo_edge, float hi_edge, float area_min, float area_max) {
  const float size = area_max - area_min;
  if (size < hi_edge - lo_edge) lo_edge = hi_edge = (lo_edge + hi_edge) / 2.0f;
  // With an area of 0 to 1000 and a box of 100 to 300, the range is -0.1 to 0.7, so an offset of
  // 0.9 becomes 0.7. A box of -100 to 1100 is reduced to its centre, 500, which gives -0.5 to 0.5.
  const float lo = std::max((area_min - lo_edge) / size, -1.0f);
  const float hi = std::min((area_max - hi_edge) / size, 1.0f);
  return offset < lo ? lo : std::min(offset, hi);
}

}  // namespace

TouchRect touch_group_box(const TouchOverlayLayout& layout, TouchGroup group) {
  switch (group) {
    case TouchGroup::dpad:
      return square_around(layout.dpad_centre, 3.0f * layout.dpad_size);
    case TouchGroup::face_buttons: {
      // A and Y set the horizontal centre, B and X the vertical one.
      const TouchPoint centre{(layout.button_a.x + layout.button_y.x) / 2.0f,
                              (layout.button_b.y + layout.button_x.y) / 2.0f};
      return square_around(centre, 3.2f * layout.face_size);
    }
    case TouchGroup::l_button:
      return layout.l_rect;
    case TouchGroup::r_button:
      return layout.r_rect;
    case TouchGroup::select_button:
      return layout.select_rect;
    case TouchGroup::start_button:
      return layout.start_rect;
  }
  return {};
}

std::optional<TouchGroup> touch_group_at(const TouchOverlayLayout& layout, TouchPoint point) {
  // The first match wins, so where the D-pad or face-button square overlaps a shoulder, Select or
  // Start button, the press goes to that button.
  static constexpr std::array<TouchGroup, kTouchGroupCount> kOrder = {
      TouchGroup::l_button,     TouchGroup::r_button, TouchGroup::select_button,
      TouchGroup::start_button, TouchGroup::dpad,     TouchGroup::face_buttons};
  for (TouchGroup group : kOrder) {
    if (touch_group_box(layout, group).contains(point)) return group;
  }
  return std::nullopt;
}

TouchEditorButtonRow touch_editor_buttons(const TouchOverlayLayout& layout) {
  const TouchRect& area = layout.area;
  // For an area of 0 to 1000 the width 150 is cut to 100, and the three buttons start at 342, 450
  // and 558. With the two 8-unit gaps they end at 658, centred on 500.
  const float bw = std::clamp(0.15f * (area.right - area.left), 64.0f, 100.0f);
  const float bh = std::max(1.5f * layout.unit, 32.0f);
  const float x0 = (area.left + area.right) / 2.0f - (3.0f * bw + 16.0f) / 2.0f;
  const float y0 = area.top + 5.0f;
  const auto button = [&](int index) {
    const float left = x0 + static_cast<float>(index) * (bw + 8.0f);
    return TouchRect{left, y0, left + bw, y0 + bh};
  };
  const float hint_left = (area.left + area.right) / 2.0f - 150.0f;
  const float hint_top = area.top + bh + 9.0f;
  return {
      button(0), button(1), button(2), {hint_left, hint_top, hint_left + 300.0f, hint_top + 22.0f}};
}

void TouchLayoutGesture::begin(int64_t id, TouchPoint point, const TouchOverlayLayout& layout,
                               const TouchLayoutConfig& config) {
  first_finger_id = id;
  first_finger = point;
  first_finger_down = true;
  second_finger_down = false;
  // Empty when the press misses all the groups; move then records the finger but leaves the
  // configuration alone.
  group = touch_group_at(layout, point);
  start = config.groups;
  anchor = point;
  start_distance = 0.0f;
}

void TouchLayoutGesture::begin_pinch(int64_t id, TouchPoint point,
                                     const TouchLayoutConfig& config) {
  if (!first_finger_down || second_finger_down || id == first_finger_id) return;
  second_finger_id = id;
  second_finger = point;
  second_finger_down = true;
  // Starting again from the current configuration keeps what the drag has done so far. The group
  // stays the one under the first finger, wherever the second lands.
  start = config.groups;
  anchor = midpoint(first_finger, second_finger);
  start_distance = distance(first_finger, second_finger);
}

void TouchLayoutGesture::move(int64_t id, TouchPoint point, const TouchOverlayLayout& layout,
                              TouchLayoutConfig& config) {
  if (first_finger_down && id == first_finger_id) {
    first_finger = point;
    if (!group) return;
  } else if (second_finger_down && id == second_finger_id) {
    second_finger = point;
    if (!group || !first_finger_down) return;
  } else {
    return;
  }
  const auto g = static_cast<size_t>(*group);
  const TouchRect& area = layout.area;
  // The minimum of 1 keeps the divisions below from dividing by zero.
  const float sx = std::max(area.right - area.left, 1.0f);
  const float sy = std::max(area.bottom - area.top, 1.0f);

  TouchPoint delta;
  float scale = start[g].scale;
  if (second_finger_down) {
    const TouchPoint centre = midpoint(first_finger, second_finger);
    delta = {centre.x - anchor.x, centre.y - anchor.y};
    // Fingers that start 200 apart and are now 300 apart scale the group by 1.5. The minimum of 1
    // covers two fingers starting on the same point.
    scale = distance(first_finger, second_finger) / std::max(start_distance, 1.0f) * start[g].scale;
  } else {
    delta = {first_finger.x - anchor.x, first_finger.y - anchor.y};
  }
  // Fingers that meet give a scale of 0, so the starting scale is used instead.
  if (!std::isfinite(scale) || scale <= 0.0f) scale = start[g].scale;
  float x = std::clamp(start[g].x + delta.x / sx, -1.0f, 1.0f);
  float y = std::clamp(start[g].y + delta.y / sy, -1.0f, 1.0f);

  // clamp_offset needs the box as drawn at offset 0, so the group is laid out on a copy with the
  // new scale and no offset. The limits therefore fit the new size, not the old one.
  TouchLayoutConfig trial = config;
  trial.groups[g] = {0.0f, 0.0f, scale};
  const TouchOverlayLayout placed =
      TouchOverlayLayout::make(layout.width, layout.height, layout.area, trial);
  const TouchRect box = touch_group_box(placed, *group);
  x = clamp_offset(x, box.left, box.right, area.left, area.right);
  y = clamp_offset(y, box.top, box.bottom, area.top, area.bottom);
  config.groups[g] = {x, y, scale};
}

void TouchLayoutGesture::end(int64_t id, const TouchLayoutConfig& config) {
  if (first_finger_down && id == first_finger_id) {
    if (!second_finger_down) {
      clear();
      return;
    }
    // The second finger takes over as the first, and the group stays selected.
    first_finger_id = second_finger_id;
    first_finger = second_finger;
    second_finger_down = false;
  } else if (second_finger_down && id == second_finger_id) {
    second_finger_down = false;
  } else {
    return;
  }
  // The remaining finger carries on from the configuration as it is now.
  start = config.groups;
  // Without a new anchor the group would jump on the next move, by the distance between the old
  // anchor and the remaining finger.
  anchor = first_finger;
  start_distance = 1.0f;
}

// The start, anchor and distance may stay stale, because begin sets them again before they are
// used.
void TouchLayoutGesture::clear() {
  first_finger_down = false;
  second_finger_down = false;
  group.reset();
}

}  // namespace zorvane::app
