// The two layout editors' state in the frame loop: what the menu drawing shows of the HUD
// editor, with what only the pointer handling needs, and the touch editor while it is open.
#pragma once

#include <cstdint>
#include <optional>

#include "app/menus/options_menu.h"
#include "app/menus/touch_layout_editor.h"
#include "render/hud_layout.h"

namespace zorvane::app {

struct HudEditorSession {
  HudEditorState view;  // active, the dragged element, the pointer, a notice
  render::HudLayout saved_profile{};
  float grab_x = 0.0f;  // pointer minus the dragged box's corner
  float grab_y = 0.0f;
  bool finger_tracked = false;
  uint64_t finger = 0;

  bool active() const { return view.active; }
  bool dragging() const { return view.dragged.has_value(); }
};

struct TouchEditorSession {
  std::optional<TouchLayoutEditor> editor;  // engaged while the editor is open
  // The OPTIONS row the menu shows again when the editor closes.
  uint8_t return_row = 0;

  bool active() const { return editor.has_value(); }
};

}  // namespace zorvane::app
