// Where the HUD layout editor's five elements and three buttons lie on the canvas (224 lines,
// the display mode's width), which element a pointer picks, and how far a drag may move one:
// a box never leaves the canvas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "render/hud_layout.h"

namespace zorvane::app {

inline constexpr int kHudCanvasHeight = 224;

struct HudBox {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  bool contains(float x, float y) const {
    return x >= static_cast<float>(left) && x < static_cast<float>(left + width) &&
           y >= static_cast<float>(top) && y < static_cast<float>(top + height);
  }
};

// Element 0 lives, 1 shield, 2 bombs and boost, 3 comms, 4 boss health: its box before the
// user's offset, for a canvas `width` wide, in the OV edition's place where it has its own.
HudBox hud_element_anchor(size_t element, uint32_t width, bool ov);

// The element under the pointer: of the boxes (anchor plus offset) that contain it, the one of
// smallest area, the lower number on a tie.
std::optional<size_t> hud_element_at(const render::HudLayout& profile, uint32_t width, bool ov,
                                     float x, float y);

// The element's offset for a pointer at (x, y) that grabbed it `grab` from its box's corner,
// rounded to whole pixels and held so that the box stays on the canvas.
render::HudOffset hud_drag_offset(size_t element, uint32_t width, bool ov, float x, float y,
                                  float grab_x, float grab_y);

enum class HudEditorButton : uint8_t { kNone, kReset, kCancel, kApply };

// The row of RESET, CANCEL and APPLY along the canvas's bottom edge.
HudEditorButton hud_editor_button_at(uint32_t width, float x, float y);

// Which of the twelve profiles a display mode and experience edit: modes 1-5 their own, any
// other the 4:3 one, the OV edition's six after the retail six.
size_t hud_profile_index(uint32_t display_mode, uint32_t experience);

}  // namespace zorvane::app
