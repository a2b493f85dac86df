// The HUD layout editor: the five movable HUD elements of the current display shape, the one
// under the pointer (or being dragged) marked with corner brackets, a header band naming the
// profile and a bottom band with the RESET, CANCEL and APPLY buttons. The driver feeds it the
// pointer; these functions say what a press hits and where a drag may put an element.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "app/menus/options_menu.h"
#include "app/shell/atomic_file.h"
#include "app/shell/hud_layout_file.h"
#include "app/shell/rejected_file_keeper.h"
#include "app/shell/startup_trace.h"
#include "render/hud_layout.h"
#include "render/software/framebuffer.h"
#include "render/text/scaled_text_renderer.h"
#include "simulation/game/game_simulation.h"

namespace zorvane::app {

struct HudBox {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool contains(float px, float py) const {
    return px >= static_cast<float>(x) && py >= static_cast<float>(y) &&
           px < static_cast<float>(x + width) && py < static_cast<float>(y + height);
  }
  int32_t area() const { return width * height; }
};

// Where an element sits before the user's offset.
HudBox hud_element_anchor(size_t element, int32_t canvas_width, bool ov);
// With the profile's offset added.
HudBox hud_element_box(size_t element, int32_t canvas_width, bool ov,
                       const render::HudLayout& layout);
// The profile of a display shape and experience: DISPLAY_MODE 1-5 pick their own, anything else
// the 4:3 one; the OV edition's six follow the original's.
size_t hud_layout_profile_index(simulation::DisplayMode mode, simulation::Experience experience);
// The profile the editor shows and edits.
size_t hud_layout_profile_index(const simulation::GameSimulation& game);

// The element under the pointer; of several, the smallest (the lower index on equal areas).
std::optional<uint8_t> hud_element_at(float x, float y, int32_t canvas_width, bool ov,
                                      const render::HudLayout& layout);

enum class HudEditorButton : uint8_t { kNone, kReset, kCancel, kApply };
// The bottom band's button under the pointer (rows 210 to 223).
HudEditorButton hud_editor_button_at(float x, float y, int32_t canvas_width);

// The display shape's name in the editor's header: "4 BY 3" for anything but DISPLAY_MODE 1-5.
std::string_view hud_shape_name(simulation::DisplayMode mode);

// One button of the bottom band: its columns relative to the canvas centre (inclusive), its
// caption and the width the caption is centred in.
struct HudEditorButtonSpan {
  HudEditorButton button;
  std::string_view caption;
  int32_t left;
  int32_t right;
  int32_t caption_width;
};
inline constexpr int32_t kHudEditorBandTop = 210;
inline constexpr int32_t kHudEditorBandBottom = 223;
const std::array<HudEditorButtonSpan, 3>& hud_editor_buttons();

// The element the editor marks: the dragged one, else the one under the pointer.
std::optional<uint8_t> hud_editor_highlight(const HudEditorState& state, int32_t canvas_width,
                                            bool ov, const render::HudLayout& layout);
// Four L-shaped marks with 5-pixel arms at the corners of the box one pixel outside `box`.
void draw_hud_box_brackets(render::Framebuffer& canvas, const HudBox& box, uint8_t index);

// The offset a drag gives `element` when the pointer minus the grab offset is at (x, y): rounded
// to whole pixels and clamped so that the box stays inside the canvas.
render::HudOffset hud_drag_offset(size_t element, float x, float y, int32_t canvas_width, bool ov);

inline constexpr std::string_view kHudLayoutSaveFailed = "COULD NOT SAVE THE LAYOUT";

// APPLY: writes all twelve profiles to `file` (a file refused at its load is kept aside first)
// and closes the editor. When the file cannot be written the editor stays open with the user's
// layout, says so in its bottom band and in the file's start-up log, and returns false so the
// user can try again.
bool apply_hud_layout_editor(HudEditorState& state, const HudLayouts& profiles,
                             RejectedFileKeeper& file,
                             const AtomicFileIo& io = sdl_atomic_file_io());

void draw_hud_layout_editor(render::Framebuffer& canvas, const render::ScaledTextRenderer& text,
                            const simulation::GameSimulation& game,
                            const HudLayoutProfiles& profiles, const HudEditorState& state);

}  // namespace zorvane::app
