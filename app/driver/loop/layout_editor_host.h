// What the HUD and touch layout editors act on beyond the frame loop's state: the HUD profiles and
// the canvas they are placed on, the window's pointer geometry, the live touch layout, saving,
// the test trace and the options menu they return to. The run provides the real one; tests
// provide a fake.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/menus/options_menu.h"
#include "app/menus/touch_layout_editor.h"
#include "app/shell/hud_layout_file.h"
#include "app/shell/touch_layout.h"

namespace zorvane::app {

struct CanvasPoint {
  float x = 0.0f;
  float y = 0.0f;
};

class LayoutEditorHost {
 public:
  virtual ~LayoutEditorHost() = default;

  // The twelve HUD profiles and the one the current display shape and experience use.
  virtual HudLayouts& hud_layouts() = 0;
  virtual size_t hud_profile() const = 0;
  virtual int32_t canvas_width() const = 0;
  virtual bool ov_experience() const = 0;
  // A window position in the canvas's pixels.
  virtual CanvasPoint window_to_canvas(float x, float y) const = 0;
  // APPLY: writes the profiles (where this process may write them) and closes `view`; false
  // when they could not be written, and `view` then stays open and says so.
  virtual bool apply_hud_layouts(HudEditorState& view) = 0;

  // The window's touch-control geometry (its size too) and the live configuration it draws.
  virtual TouchOverlayLayout touch_layout() const = 0;
  virtual TouchLayoutConfig& touch_config() = 0;
  virtual TouchLayoutEditor make_touch_editor() = 0;

  // The options overlay over a running game: the trace line of an editor action, and bringing
  // the menu back to a row of the OPTIONS page.
  virtual void trace_editor(std::string_view editor, std::string_view action) = 0;
  virtual void return_to_options(uint8_t row) = 0;
};

}  // namespace zorvane::app
