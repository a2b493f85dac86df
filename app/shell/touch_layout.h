// The on-screen touch controls: the user's adjustments of the six button groups, their file
// "touch-layout.cfg", and the geometry that places the groups in a window. Coordinates are window
// pixels with y growing downwards.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "app/shell/atomic_file.h"

namespace zorvane::app {

enum class TouchGroup : uint8_t {
  dpad = 0,
  face_buttons = 1,
  l_button = 2,
  r_button = 3,
  select_button = 4,
  start_button = 5,
};
inline constexpr size_t kTouchGroupCount = 6;

struct TouchPoint {
  float x = 0.0f;
  float y = 0.0f;
  bool operator==(const TouchPoint&) const = default;
};

struct TouchRect {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
  bool operator==(const TouchRect&) const = default;

  // Edges included.
  bool contains(TouchPoint p) const {
    return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom;
  }
};

// One group's adjustment: an offset in fractions of the safe area's width and height (-1..1)
// and a size factor (positive, finite).
struct TouchGroupPlacement {
  float x = 0.0f;
  float y = 0.0f;
  float scale = 1.0f;
  bool operator==(const TouchGroupPlacement&) const = default;
};

struct TouchLayoutConfig {
  std::array<TouchGroupPlacement, kTouchGroupCount> groups{};  // indexed by TouchGroup
  // From a version-1 file: the first release's unit rule applies, and the file stays version 1.
  bool legacy = false;

  TouchGroupPlacement& operator[](TouchGroup group) { return groups[static_cast<size_t>(group)]; }
  const TouchGroupPlacement& operator[](TouchGroup group) const {
    return groups[static_cast<size_t>(group)];
  }
  bool operator==(const TouchLayoutConfig&) const = default;
};

struct TouchOverlayLayout {
  float width = 1.0f;
  float height = 1.0f;
  float unit = 0.0f;
  float dpad_size = 0.0f;  // K: the D-pad spans 3K around its centre
  float face_size = 0.0f;  // F: each face button is a square of side 2F
  TouchRect area;          // the safe area actually used
  TouchPoint dpad_centre;
  TouchPoint button_a;
  TouchPoint button_b;
  TouchPoint button_x;
  TouchPoint button_y;
  TouchRect l_rect;
  TouchRect r_rect;
  TouchRect select_rect;
  TouchRect start_rect;

  // Pure; any input gives a usable layout.
  static TouchOverlayLayout make(float width, float height, TouchRect safe_area,
                                 const TouchLayoutConfig& config);
};

// True when the file was accepted; `config` is then replaced whole. Never throws.
bool load_touch_layout(const std::filesystem::path& path, TouchLayoutConfig& config);
// Replaces the file whole; a failed write keeps the old file. Never throws.
bool save_touch_layout(const std::filesystem::path& path, const TouchLayoutConfig& config,
                       const AtomicFileIo& io = sdl_atomic_file_io());

}  // namespace zorvane::app
