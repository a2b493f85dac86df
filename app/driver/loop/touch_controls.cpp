/*
 * Turns a finger position into pad bits in two steps. The layout's hit test first names the
 * control group under the point, then the D-pad and the face cluster work out the button from the
 * distance to their centres, while the other groups map to one fixed bit.
 */
#include "app/driver/loop/touch_controls.h"

#include <array>
#include <cmath>
#include <utility>

#include "app/driver/loop/pad_gate.h"
#include "app/menus/touch_layout_gesture.h"
#include "simulation/game/joypad_buttons.h"

namespace zorvane::app {
namespace {

uint16_t dpad_bits(const TouchOverlayLayout& layout, TouchPoint point) {
  const float dx = point.x - layout.dpad_centre.x;
  const float dy = point.y - layout.dpad_centre.y;
  // Both offsets must be inside the half size: with a size of 40, an offset of (19, -5) gives 0,
  // but (20, -5) presses Right.
  if (std::fabs(dx) < layout.dpad_size * 0.5f && std::fabs(dy) < layout.dpad_size * 0.5f) {
    return 0;  // the centre presses nothing
  }
  // One arm at a time, never a diagonal; a tie goes to the horizontal, so (-30, 30) gives Left.
  if (std::fabs(dx) >= std::fabs(dy)) return dx < 0 ? input::kButtonLeft : input::kButtonRight;
  return dy < 0 ? input::kButtonUp : input::kButtonDown;
}

uint16_t face_bits(const TouchOverlayLayout& layout, TouchPoint point) {
  const std::array<std::pair<TouchPoint, uint16_t>, 4> buttons{
      {{layout.button_a, input::kButtonA},
       {layout.button_b, input::kButtonB},
       {layout.button_x, input::kButtonX},
       {layout.button_y, input::kButtonY}}};
  uint16_t nearest = 0;
  float best = INFINITY;
  for (const auto& [centre, bits] : buttons) {
    const float d = std::hypot(point.x - centre.x, point.y - centre.y);
    // The strict comparison keeps the earlier entry on equal distances, in the order A, B, X, Y.
    if (d < best) best = d, nearest = bits;
  }
  return nearest;
}

}  // namespace

uint16_t touch_pad_bits_at(const TouchOverlayLayout& layout, TouchPoint point) {
  const std::optional<TouchGroup> group = touch_group_at(layout, point);
  if (!group) return 0;
  switch (*group) {
    case TouchGroup::dpad:
      return dpad_bits(layout, point);
    case TouchGroup::face_buttons:
      return face_bits(layout, point);
    case TouchGroup::l_button:
      return input::kButtonL;
    case TouchGroup::r_button:
      return input::kButtonR;
    case TouchGroup::select_button:
      return input::kButtonSelect;
    case TouchGroup::start_button:
      return input::kButtonStart;
  }
  return 0;
}

}  // namespace zorvane::app
