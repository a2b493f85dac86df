// Where the touch controls sit: a fixed design around a safe area, in a unit that follows the
// screen size, moved and scaled by the user's adjustments and always kept inside the area.
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/shell/touch_layout.h"

namespace zorvane::app {

namespace {

constexpr float kLargestFloat = std::numeric_limits<float>::max();
// Below this share of the window a reported safe area is not believable; the whole window is
// used instead.
constexpr float kSmallestAreaShare = 0.55f;

float usable_scale(float scale) {
  return std::isfinite(scale) && scale > 0.0f ? scale : 1.0f;
}
float usable_offset(float offset) {
  return std::isnan(offset) ? 0.0f : std::clamp(offset, -1.0f, 1.0f);
}
float usable_size(float size) {
  return std::isfinite(size) && size > 1.0f ? size : 1.0f;
}

// Keeps a centre inside [low, high]; when the group is larger than the area, inside the whole
// area [first, last] instead of an empty interval.
float hold(float value, float low, float high, float first, float last) {
  if (!(low <= high)) {
    low = first;
    high = last;
  }
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

// A size factor times a length, in double precision so that huge factors saturate cleanly.
float scaled(float factor, float length, float limit) {
  return static_cast<float>(std::min(static_cast<double>(limit),
                                     static_cast<double>(factor) * static_cast<double>(length)));
}

struct Frame {
  TouchRect area;
  float area_width;
  float area_height;
};

TouchRect place_rect(const TouchRect& home, const TouchGroupPlacement& group, const Frame& frame) {
  const float half_width =
      scaled(usable_scale(group.scale), (home.right - home.left) / 2.0f, kLargestFloat / 64.0f);
  const float half_height =
      scaled(usable_scale(group.scale), (home.bottom - home.top) / 2.0f, kLargestFloat / 64.0f);
  const TouchRect& a = frame.area;
  const float x = hold((home.left + home.right) / 2.0f + usable_offset(group.x) * frame.area_width,
                       a.left + half_width, a.right - half_width, a.left, a.right);
  const float y = hold((home.top + home.bottom) / 2.0f + usable_offset(group.y) * frame.area_height,
                       a.top + half_height, a.bottom - half_height, a.top, a.bottom);
  return {x - half_width, y - half_height, x + half_width, y + half_height};
}

// A square cluster of half-extent `reach` around its home centre.
TouchPoint place_cluster(TouchPoint home, float reach, const TouchGroupPlacement& group,
                         const Frame& frame) {
  const TouchRect& a = frame.area;
  return {
      hold(home.x + usable_offset(group.x) * frame.area_width, a.left + reach, a.right - reach,
           a.left, a.right),
      hold(home.y + usable_offset(group.y) * frame.area_height, a.top + reach, a.bottom - reach,
           a.top, a.bottom),
  };
}

}  // namespace

TouchOverlayLayout TouchOverlayLayout::make(float width, float height, TouchRect safe_area,
                                            const TouchLayoutConfig& config) {
  TouchOverlayLayout layout;
  layout.width = usable_size(width);
  layout.height = usable_size(height);
  const float w = layout.width;
  const float h = layout.height;

  TouchRect area = {std::clamp(safe_area.left, 0.0f, w), std::clamp(safe_area.top, 0.0f, h),
                    std::clamp(safe_area.right, 0.0f, w), std::clamp(safe_area.bottom, 0.0f, h)};
  // Written to fail for NaN edges too.
  if (!(area.right - area.left >= kSmallestAreaShare * w) ||
      !(area.bottom - area.top >= kSmallestAreaShare * h)) {
    area = {0.0f, 0.0f, w, h};
  }
  layout.area = area;
  const Frame frame = {area, area.right - area.left, area.bottom - area.top};
  const float aw = frame.area_width;
  const float ah = frame.area_height;

  const float u = config.legacy ? std::clamp(std::min(0.045f * aw, 0.072f * ah), 20.0f, 35.0f)
                                : std::max(std::min(0.052f * aw, 0.092f * ah), 1.0f);
  layout.unit = u;
  const float m = std::max(0.28f * u, 6.0f);

  const TouchPoint face_home = {area.right - m - 3.2f * u, area.bottom - m - 3.2f * u};
  const TouchPoint dpad_home = {area.left + m + 3.0f * u, face_home.y};
  const float mid = (area.left + area.right) / 2.0f;
  const TouchRect l_home = {area.left + m, area.top + m, area.left + m + 2.7f * u,
                            area.top + m + 1.4f * u};
  const TouchRect r_home = {area.right - m - 2.7f * u, area.top + m, area.right - m,
                            area.top + m + 1.4f * u};
  const TouchRect select_home = {mid - 2.8f * u, area.bottom - m - 1.1f * u, mid - 0.4f * u,
                                 area.bottom - m};
  const TouchRect start_home = {mid + 0.4f * u, area.bottom - m - 1.1f * u, mid + 2.8f * u,
                                area.bottom - m};

  const float k = scaled(usable_scale(config[TouchGroup::dpad].scale), u, kLargestFloat);
  layout.dpad_size = k;
  layout.dpad_centre = place_cluster(dpad_home, 3.0f * k, config[TouchGroup::dpad], frame);

  const float f = scaled(usable_scale(config[TouchGroup::face_buttons].scale), u, kLargestFloat);
  layout.face_size = f;
  const TouchPoint face =
      place_cluster(face_home, 3.2f * f, config[TouchGroup::face_buttons], frame);
  layout.button_a = {face.x + 2.2f * f, face.y};
  layout.button_b = {face.x, face.y + 2.2f * f};
  layout.button_x = {face.x, face.y - 2.2f * f};
  layout.button_y = {face.x - 2.2f * f, face.y};

  layout.l_rect = place_rect(l_home, config[TouchGroup::l_button], frame);
  layout.r_rect = place_rect(r_home, config[TouchGroup::r_button], frame);
  layout.select_rect = place_rect(select_home, config[TouchGroup::select_button], frame);
  layout.start_rect = place_rect(start_home, config[TouchGroup::start_button], frame);
  return layout;
}

}  // namespace zorvane::app
