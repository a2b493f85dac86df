/*
 * Draws the touch controls afresh on each call; nothing is kept between calls. draw_touch_overlay
 * saves the renderer's state, switches to blending at scale 1, and passes one OverlayPen to
 * draw_controls and, while editing, to draw_editor, then puts the state back. Positions come from
 * the TouchOverlayLayout, and the editor's boxes from the same functions the hit tests use, so
 * what is drawn is what reacts to a finger. The editor is drawn second and so covers any control
 * it overlaps.
 */
#include "app/menus/touch_overlay.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <string>

#include "app/menus/touch_layout_gesture.h"

namespace zorvane::app {
namespace {

struct Rgba {
  uint8_t r, g, b, a;
};

// Alpha 125 of 255 lets about half of the frame show through; it takes effect only while the blend
// mode set in draw_touch_overlay is active.
constexpr Rgba kBoxFill{9, 19, 34, 125};
constexpr Rgba kArmOutline{174, 217, 244, 225};
constexpr Rgba kCentreOutline{120, 165, 195, 225};
constexpr Rgba kAOutline{105, 225, 128, 225};
constexpr Rgba kBOutline{245, 125, 125, 225};
constexpr Rgba kXOutline{120, 170, 255, 225};
constexpr Rgba kYOutline{250, 220, 110, 225};
constexpr Rgba kShoulderOutline{205, 220, 235, 225};
constexpr Rgba kHighlight{255, 220, 64, 245};
constexpr Rgba kHintFill{9, 19, 34, 190};
constexpr Rgba kLabel{245, 250, 255, 240};

SDL_FRect to_sdl(const TouchRect& r) {
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

TouchRect square(float x, float y, float side) {
  return {x, y, x + side, y + side};
}

TouchPoint centre_of(const TouchRect& r) {
  return {(r.left + r.right) / 2.0f, (r.top + r.bottom) / 2.0f};
}

class OverlayPen {
 public:
  explicit OverlayPen(SDL_Renderer* renderer) : renderer_(renderer) {}

  void colour(Rgba c) const { SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a); }
  void fill(const TouchRect& r, Rgba c) const {
    colour(c);
    const SDL_FRect rect = to_sdl(r);
    SDL_RenderFillRect(renderer_, &rect);
  }
  void outline(const TouchRect& r, Rgba c) const {
    colour(c);
    const SDL_FRect rect = to_sdl(r);
    SDL_RenderRect(renderer_, &rect);
  }
  // The fill goes first; in the other order it would tint the outline, which lies on the same
  // edge.
  void box(const TouchRect& r, Rgba outline_colour) const {
    fill(r, kBoxFill);
    outline(r, outline_colour);
  }
  // 8x8 debug glyphs at scale s, the label centred on `centre`.
  void label(std::string_view text, TouchPoint centre, float s) const {
    // SDL_RenderDebugText needs a terminated string, which a string_view does not promise. The
    // width is counted in bytes, so centring is right for ASCII labels.
    const std::string copy(text);
    const float n = static_cast<float>(copy.size());
    colour(kLabel);
    // The render scale multiplies positions as well as glyphs, so the position is divided by s.
    // "RESET" at 1.5 around x = 300 is 5 * 12 = 60 wide and starts at 270; 180 is passed, and 180
    // * 1.5 = 270.
    SDL_SetRenderScale(renderer_, s, s);
    SDL_RenderDebugText(renderer_, (centre.x - 4.0f * n * s) / s, (centre.y - 4.0f * s) / s,
                        copy.c_str());
    // Goes back to 1 and not to a saved value, relying on draw_touch_overlay having set 1;
    // otherwise the next box would be drawn enlarged and displaced.
    SDL_SetRenderScale(renderer_, 1.0f, 1.0f);
  }

 private:
  SDL_Renderer* renderer_;
};

// dpad_size and face_size are half the side of one square. With k = 20 and the centre at (100,
// 200), the U arm covers x 80 to 120 and y 140 to 180, and meets the centre square, which starts
// at y 180.
void draw_controls(const OverlayPen& pen, const TouchOverlayLayout& layout) {
  const float k = layout.dpad_size;
  const float x = layout.dpad_centre.x;
  const float y = layout.dpad_centre.y;
  // At k = 20 the scale is 1.3, a glyph of 10.4 pixels. The limits take over below about k = 15.4
  // and above about 30.8.
  const float dpad_scale = std::clamp(0.065f * k, 1.0f, 2.0f);
  struct Arm {
    const char* label;
    float left, top;
  };
  const Arm arms[] = {
      {"U", x - k, y - 3 * k}, {"D", x - k, y + k}, {"L", x - 3 * k, y - k}, {"R", x + k, y - k}};
  for (const Arm& arm : arms) {
    const TouchRect r = square(arm.left, arm.top, 2 * k);
    pen.box(r, kArmOutline);
    pen.label(arm.label, centre_of(r), dpad_scale);
  }
  pen.box(square(x - k, y - k, 2 * k), kCentreOutline);

  const float f = layout.face_size;
  const float face_scale = std::clamp(0.065f * f, 1.0f, 2.0f);
  struct Face {
    const char* label;
    TouchPoint centre;
    Rgba outline;
  };
  const Face faces[] = {{"A", layout.button_a, kAOutline},
                        {"B", layout.button_b, kBOutline},
                        {"X", layout.button_x, kXOutline},
                        {"Y", layout.button_y, kYOutline}};
  for (const Face& face : faces) {
    pen.box(square(face.centre.x - f, face.centre.y - f, 2 * f), face.outline);
    pen.label(face.label, face.centre, face_scale);
  }

  for (const auto& [label, rect] : {std::pair{"L", layout.l_rect}, std::pair{"R", layout.r_rect}}) {
    pen.box(rect, kShoulderOutline);
    pen.label(label, centre_of(rect), std::clamp(0.043f * (rect.bottom - rect.top), 0.8f, 1.6f));
  }
  for (const auto& [label, rect] :
       {std::pair{"SELECT", layout.select_rect}, std::pair{"START", layout.start_rect}}) {
    pen.box(rect, kShoulderOutline);
    // Between the limits "SELECT" takes 48 * 0.017, about 82%, of the box width. The lower limit
    // holds below a width of about 38, where the text stays 31.2 wide however narrow the box gets.
    pen.label(label, centre_of(rect), std::clamp(0.017f * (rect.right - rect.left), 0.65f, 1.25f));
  }
}

void draw_editor(const OverlayPen& pen, const TouchOverlayLayout& layout,
                 std::optional<TouchGroup> selected, std::string_view notice) {
  if (selected) {
    TouchRect box = touch_group_box(layout, *selected);
    // Three pixels outside the group's box, so the highlight does not run along the box's own
    // edge.
    box = {box.left - 3, box.top - 3, box.right + 3, box.bottom + 3};
    pen.outline(box, kHighlight);
  }
  const TouchEditorButtonRow row = touch_editor_buttons(layout);
  pen.box(row.reset, kShoulderOutline);
  pen.label("RESET", centre_of(row.reset), 1.5f);
  pen.box(row.cancel, kShoulderOutline);
  pen.label("CANCEL", centre_of(row.cancel), 1.5f);
  pen.box(row.apply, kAOutline);
  pen.label("APPLY", centre_of(row.apply), 1.5f);
  pen.fill(row.hint, kHintFill);
  // Text is neither wrapped nor shortened. A character is 10 pixels wide here, so the default hint
  // takes 280, and a longer notice grows equally to both sides of the bar's centre.
  pen.label(notice.empty() ? "DRAG GROUP / PINCH TO RESIZE" : notice, centre_of(row.hint), 1.25f);
}

}  // namespace

void draw_touch_overlay(SDL_Renderer* renderer, const TouchOverlayLayout& layout, bool editing,
                        std::optional<TouchGroup> selected, std::string_view notice) {
  SDL_BlendMode saved_blend = SDL_BLENDMODE_NONE;
  float saved_x = 1.0f;
  float saved_y = 1.0f;
  Uint8 r = 0, g = 0, b = 0, a = 0;
  SDL_GetRenderDrawBlendMode(renderer, &saved_blend);
  SDL_GetRenderScale(renderer, &saved_x, &saved_y);
  SDL_GetRenderDrawColor(renderer, &r, &g, &b, &a);

  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
  // Layout coordinates are used as they are, so a scale left by the caller would move and resize
  // the controls.
  SDL_SetRenderScale(renderer, 1.0f, 1.0f);
  const OverlayPen pen(renderer);
  draw_controls(pen, layout);
  if (editing) draw_editor(pen, layout, selected, notice);

  SDL_SetRenderDrawColor(renderer, r, g, b, a);
  SDL_SetRenderScale(renderer, saved_x, saved_y);
  SDL_SetRenderDrawBlendMode(renderer, saved_blend);
}

}  // namespace zorvane::app
