/*
 * Pure geometry for dragging HUD boxes about a canvas and pressing the buttons below them. Picking
 * and dragging both start from the same anchor boxes, so a stored offset means the same in each.
 * Nothing is kept between calls.
 */
#include "app/driver/hud_editor_geometry.h"

#include <algorithm>
#include <cmath>

namespace zorvane::app {
namespace {

constexpr float kButtonTop = 210.0f;
constexpr size_t kProfilesPerExperience = 6;

}  // namespace

HudBox hud_element_anchor(size_t element, uint32_t width, bool ov) {
  const int w = static_cast<int>(width);
  // Some boxes hang from the right edge or the middle, so they move with the width: at 256, case 2
  // starts at 188, case 3 at 60 and the default at 61.
  switch (element) {
    case 0:
      return ov ? HudBox{26, 174, 26, 10} : HudBox{15, 16, 26, 10};
    case 1:
      return {20, 179, 48, 25};
    case 2:
      return {w - 68, 178, 48, 26};
    case 3:
      return {w / 2 - 68, 164, 136, 48};
    default:
      return {w - 195, 17, 181, 10};
  }
}

std::optional<size_t> hud_element_at(const render::HudLayout& profile, uint32_t width, bool ov,
                                     float x, float y) {
  std::optional<size_t> picked;
  int picked_area = 0;
  for (size_t element = 0; element < render::kHudElementCount; ++element) {
    HudBox box = hud_element_anchor(element, width, ov);
    box.left += profile.elements[element].x;
    box.top += profile.elements[element].y;
    const int area = box.width * box.height;
    // The strict comparison keeps the earlier element on equal areas.
    if (box.contains(x, y) && (!picked || area < picked_area)) {
      picked = element;
      picked_area = area;
    }
  }
  return picked;
}

render::HudOffset hud_drag_offset(size_t element, uint32_t width, bool ov, float x, float y,
                                  float grab_x, float grab_y) {
  const HudBox anchor = hud_element_anchor(element, width, ov);
  const auto place = [](float wanted, int origin, int size, int extent) {
    const long rounded = std::lround(wanted - static_cast<float>(origin));
    // The limits keep origin plus offset between 0 and extent less size: the box of element 1 at
    // width 256 may move from -20 to 188. The extent must be at least the size, or the limits
    // would cross.
    return static_cast<int16_t>(std::clamp<long>(rounded, -origin, extent - size - origin));
  };
  return {place(x - grab_x, anchor.left, anchor.width, static_cast<int>(width)),
          place(y - grab_y, anchor.top, anchor.height, kHudCanvasHeight)};
}

HudEditorButton hud_editor_button_at(uint32_t width, float x, float y) {
  if (y < kButtonTop || y >= static_cast<float>(kHudCanvasHeight)) return HudEditorButton::kNone;
  const float dx = x - static_cast<float>(width / 2);
  if (dx >= -120.0f && dx < -45.0f) return HudEditorButton::kReset;
  if (dx >= -38.0f && dx < 38.0f) return HudEditorButton::kCancel;
  if (dx >= 45.0f && dx < 120.0f) return HudEditorButton::kApply;
  return HudEditorButton::kNone;
}

size_t hud_profile_index(uint32_t display_mode, uint32_t experience) {
  // Mode 3 with experience 1 gives 3 + 6 = 9; mode 7 with experience 0 falls back to 0.
  const size_t shape = display_mode >= 1 && display_mode <= 5 ? display_mode : 0;
  return shape + (experience == 1 ? kProfilesPerExperience : 0);
}

}  // namespace zorvane::app
