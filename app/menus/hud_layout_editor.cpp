/*
 * Lets the player move HUD elements about the canvas, and draws the editor over the picture. Each
 * element has a fixed anchor box, and a layout stores only offsets from it: hud_element_box adds
 * the offset for drawing and hit tests, while hud_drag_offset turns a wanted position back into
 * one. Layouts are kept per screen shape and experience, chosen by hud_layout_profile_index.
 * HudEditorState carries the pointer, the dragged element and the notice between calls, and
 * applying closes the editor only once the profiles are saved.
 */
#include "app/menus/hud_layout_editor.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "app/menus/menu_painter.h"

namespace zorvane::app {
namespace {

// The two offsets are the first and last pixel of the button, both inclusive, measured from the
// canvas centre. The last number is the resulting width, used to centre the caption: -120 to -46
// is 75 pixels. Drawing and hit testing share this table, so a change here moves both.
constexpr std::array<HudEditorButtonSpan, 3> kButtons = {{
    {HudEditorButton::kReset, "Y RESET", -120, -46, 75},
    {HudEditorButton::kCancel, "B CANCEL", -38, 37, 76},
    {HudEditorButton::kApply, "A APPLY", 45, 119, 75},
}};
constexpr int32_t kBandTop = kHudEditorBandTop;
constexpr int32_t kBandBottom = kHudEditorBandBottom;

// An L of 5-pixel arms at the corner (cx, cy), the arms running towards (dx, dy).
void draw_bracket(render::Framebuffer& canvas, int32_t cx, int32_t cy, int32_t dx, int32_t dy,
                  uint8_t index) {
  for (int32_t step = 0; step < 5; ++step) {
    // Both arms start on the corner pixel. Each pixel is tested because brackets lie one pixel
    // outside their box, so a box at x 0 has an arm at x -1.
    for (const auto& [x, y] : {std::pair{cx + dx * step, cy}, std::pair{cx, cy + dy * step}}) {
      if (canvas.contains_logical(x, y)) canvas.set(x, y, index);
    }
  }
}

}  // namespace

// The places elements take with a zero offset. Elements 2 and 4 are measured from the right edge
// and element 3 from the middle, so they follow the canvas width: at 256, element 2 starts at 188.
// Only element 0 depends on ov. An unknown element gives an empty box.
HudBox hud_element_anchor(size_t element, int32_t canvas_width, bool ov) {
  const int32_t w = canvas_width;
  switch (element) {
    case 0:
      return ov ? HudBox{26, 174, 26, 10} : HudBox{15, 16, 26, 10};
    case 1:
      return {20, 179, 48, 25};
    case 2:
      return {w - 68, 178, 48, 26};
    case 3:
      return {w / 2 - 68, 164, 136, 48};
    case 4:
      return {w - 195, 17, 181, 10};
    default:
      return {};
  }
}

HudBox hud_element_box(size_t element, int32_t canvas_width, bool ov,
                       const render::HudLayout& layout) {
  HudBox box = hud_element_anchor(element, canvas_width, ov);
  if (element < render::kHudElementCount) {
    box.x += layout.elements[element].x;
    box.y += layout.elements[element].y;
  }
  return box;
}

// Slots 0 to 5 hold the shapes of one experience and 6 to 11 those of kOv, so shape 3 under kOv is
// slot 9. A shape outside 1 to 5 falls back to the first slot of its group, which keeps the index
// within twelve profiles.
size_t hud_layout_profile_index(simulation::DisplayMode mode, simulation::Experience experience) {
  const auto shape = static_cast<uint32_t>(mode);
  return (experience == simulation::Experience::kOv ? 6 : 0) +
         (shape >= 1 && shape <= 5 ? shape : 0);
}

size_t hud_layout_profile_index(const simulation::GameSimulation& game) {
  return hud_layout_profile_index(game.display_mode, game.experience);
}

std::optional<uint8_t> hud_element_at(float x, float y, int32_t canvas_width, bool ov,
                                      const render::HudLayout& layout) {
  std::optional<uint8_t> best;
  int32_t best_area = 0;
  for (uint8_t element = 0; element < render::kHudElementCount; ++element) {
    const HudBox box = hud_element_box(element, canvas_width, ov, layout);
    if (!box.contains(x, y)) continue;
    // Where boxes overlap, the smallest wins, so a small element lying on a large one can still be
    // picked. On equal areas the lower index stays, because the comparison is strict.
    if (!best || box.area() < best_area) {
      best = element;
      best_area = box.area();
    }
  }
  return best;
}

std::string_view hud_shape_name(simulation::DisplayMode mode) {
  static constexpr std::array<std::string_view, 6> kNames = {"4 BY 3",  "16 BY 9", "16 BY 10",
                                                             "21 BY 9", "32 BY 9", "FIT TO SCREEN"};
  const auto index = static_cast<size_t>(mode);
  return index < kNames.size() ? kNames[index] : kNames[0];
}

const std::array<HudEditorButtonSpan, 3>& hud_editor_buttons() {
  return kButtons;
}

std::optional<uint8_t> hud_editor_highlight(const HudEditorState& state, int32_t canvas_width,
                                            bool ov, const render::HudLayout& layout) {
  // The dragged element keeps the highlight even when the pointer crosses a smaller one.
  if (state.dragged) return state.dragged;
  return hud_element_at(state.pointer_x, state.pointer_y, canvas_width, ov, layout);
}

// The corners lie just outside the box, leaving its own pixels uncovered: x 20 with width 48 puts
// them at 19 and 68.
void draw_hud_box_brackets(render::Framebuffer& canvas, const HudBox& box, uint8_t index) {
  const int32_t x0 = box.x - 1;
  const int32_t y0 = box.y - 1;
  const int32_t x1 = box.x + box.width;
  const int32_t y1 = box.y + box.height;
  draw_bracket(canvas, x0, y0, 1, 1, index);
  draw_bracket(canvas, x1, y0, -1, 1, index);
  draw_bracket(canvas, x0, y1, 1, -1, index);
  draw_bracket(canvas, x1, y1, -1, -1, index);
}

HudEditorButton hud_editor_button_at(float x, float y, int32_t canvas_width) {
  // Pointer positions are fractional, so the last pixel row and column count up to the next whole
  // number. On a 256-wide canvas CANCEL covers 90 up to, but not including, 166.
  if (y < kBandTop || y >= kBandBottom + 1) return HudEditorButton::kNone;
  const float centre = static_cast<float>(canvas_width / 2);
  for (const HudEditorButtonSpan& span : kButtons) {
    if (x >= centre + static_cast<float>(span.left) &&
        x < centre + static_cast<float>(span.right + 1)) {
      return span.button;
    }
  }
  return HudEditorButton::kNone;
}

// Here x and y are the wanted top-left corner of the box, not an offset. The result is limited so
// that the box stays on the canvas: element 1 has its anchor at x 20, so a wanted x of -5 gives
// -25, held at -20, and the box stops at x 0.
render::HudOffset hud_drag_offset(size_t element, float x, float y, int32_t canvas_width, bool ov) {
  const HudBox anchor = hud_element_anchor(element, canvas_width, ov);
  const auto clamp_axis = [](float wanted, int32_t anchor_at, int32_t size, int32_t extent) {
    const double rounded = std::round(static_cast<double>(wanted) - anchor_at);
    const double low = -anchor_at;
    // A box larger than the canvas would put the upper limit below the lower one, which std::clamp
    // does not allow. Raising it to the lower limit pins such a box to the left or top edge.
    const double high = std::max(low, static_cast<double>(extent - size - anchor_at));
    // A NaN or infinite position gives offset 0, putting the element back at its anchor on that
    // axis.
    const double value = std::isfinite(rounded) ? std::clamp(rounded, low, high) : 0.0;
    // Converting a value outside the int16_t range would be undefined, so the limit comes before
    // the cast.
    return static_cast<int16_t>(std::clamp(value, -32768.0, 32767.0));
  };
  return {clamp_axis(x, anchor.x, anchor.width, canvas_width),
          clamp_axis(y, anchor.y, anchor.height, static_cast<int32_t>(kMenuCanvasHeight))};
}

bool apply_hud_layout_editor(HudEditorState& state, const HudLayouts& profiles,
                             RejectedFileKeeper& file, const AtomicFileIo& io) {
  // The drag ends whether or not the save succeeds. On failure the editor stays active with a
  // notice, so the player can try again or cancel.
  state.dragged.reset();
  if (!file.save(
          [&](const std::filesystem::path& path) { return save_hud_layout(path, profiles, io); })) {
    state.notice = kHudLayoutSaveFailed;
    if (file.log() != nullptr)
      file.log()->mark("hud layout: could not save " + file.path().string());
    return false;
  }
  state.notice.clear();
  state.active = false;
  return true;
}

void draw_hud_layout_editor(render::Framebuffer& canvas, const render::ScaledTextRenderer& text,
                            const simulation::GameSimulation& game,
                            const HudLayoutProfiles& profiles, const HudEditorState& state) {
  const auto width = static_cast<int32_t>(canvas.logical_width());
  const MenuPainter p{.canvas = canvas, .text = text, .origin = width / 2 - 128};
  const bool ov = game.experience == simulation::Experience::kOv;
  const render::HudLayout& layout = profiles[hud_layout_profile_index(game)];

  // The brackets come first so that the header and button bands are painted over them where they
  // meet.
  if (const std::optional<uint8_t> highlighted = hud_editor_highlight(state, width, ov, layout)) {
    draw_hud_box_brackets(canvas, hud_element_box(*highlighted, width, ov, layout),
                          menu_colour::kMarker);
  }

  p.fill(0, 0, width - 1, 10, menu_colour::kBand);
  const std::array<std::string_view, 3> header = {"HUD LAYOUT", ov ? "ZORVANE OV" : "ORIGINAL",
                                                  hud_shape_name(game.display_mode)};
  // The three parts are centred as one line, so the total is needed before drawing: their widths
  // plus two gaps of 8 pixels.
  int32_t header_width = 8 * static_cast<int32_t>(header.size() - 1);
  for (std::string_view part : header) header_width += p.width_of(part);
  int32_t x = width / 2 - header_width / 2;
  for (std::string_view part : header) {
    p.draw_text(part, x, 2, menu_colour::kSelected);
    x += p.width_of(part) + 8;
  }

  p.fill(0, kBandTop, width - 1, kBandBottom, menu_colour::kBand);
  const HudEditorButton hovered = hud_editor_button_at(state.pointer_x, state.pointer_y, width);
  for (const HudEditorButtonSpan& span : kButtons) {
    const int32_t left = width / 2 + span.left;
    const int32_t right = width / 2 + span.right;
    if (hovered == span.button) p.outline(left, kBandTop, right, kBandBottom, menu_colour::kMarker);
    p.draw_text(span.caption, left + (span.caption_width - p.width_of(span.caption)) / 2, 211,
                menu_colour::kCaption);
  }
  if (!state.notice.empty())
    p.draw_text_centred_on(state.notice, width / 2, 196, menu_colour::kSelected);
}

}  // namespace zorvane::app
