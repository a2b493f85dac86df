/*
 * Draws the remap screen and maps its rows to binding actions. draw_remap_screen turns the current
 * row into an action, and that one number selects the lit part of the picture, the name under it
 * and the binding shown. The picture is built from filled ellipses and rectangles in which later
 * shapes cover earlier ones, so the drawing order matters. Nothing here changes the bindings or
 * the remap state.
 */
#include "app/menus/remap_screen.h"

#include <array>
#include <string>

#include "app/input/gamepads.h"

namespace zorvane::app {
namespace {

// Action numbers as InputBindings receives them. They differ from the row order on screen, so a
// row has to go through remap_row_action before it is compared with one of these.
constexpr int kActionB = 0;
constexpr int kActionY = 1;
constexpr int kActionSelect = 2;
constexpr int kActionStart = 3;
constexpr int kActionUp = 4;
constexpr int kActionDown = 5;
constexpr int kActionLeft = 6;
constexpr int kActionRight = 7;
constexpr int kActionA = 8;
constexpr int kActionX = 9;
constexpr int kActionL = 10;
constexpr int kActionR = 11;

// Every pixel at integer offsets inside the ellipse of half-axes a and b.
void fill_ellipse(const MenuPainter& p, int32_t cx, int32_t cy, int32_t a, int32_t b,
                  uint8_t index) {
  // Squares are taken in 64 bits so the products below have room for larger axes. The largest
  // ellipse here, 96 by 39, gives aa * bb = 14017536; the point (96, 0) equals that and is drawn,
  // while (96, 1) adds 9216 and is left out.
  const int64_t aa = int64_t{a} * a;
  const int64_t bb = int64_t{b} * b;
  for (int32_t dy = -b; dy <= b; ++dy) {
    for (int32_t dx = -a; dx <= a; ++dx) {
      // (dx/a)^2 + (dy/b)^2 <= 1, kept in integers.
      if (int64_t{dx} * dx * bb + int64_t{dy} * dy * aa <= aa * bb) p.plot(cx + dx, cy + dy, index);
    }
  }
}

// The marker ellipse reaches 12 columns and 7 rows from the centre, the band over it at most 10
// and 5, which leaves a rim. The table gives the half-width of each of the band's rows 111 to 121,
// widest at k = 5 on row 116.
void draw_pill(const MenuPainter& p, int32_t centre_x, int action, int selected) {
  static constexpr std::array<int32_t, 11> kHalfWidths = {0, 6, 8, 9, 9, 10, 9, 9, 8, 6, 0};
  fill_ellipse(p, centre_x, 116, 12, 7, menu_colour::kMarker);
  const uint8_t fill = action == selected ? menu_colour::kHighlight : menu_colour::kBand;
  for (int32_t k = 0; k < 11; ++k) {
    p.fill(centre_x - kHalfWidths[k], 111 + k, centre_x + kHalfWidths[k], 111 + k, fill);
  }
}

void draw_face_button(const MenuPainter& p, int32_t cx, int32_t cy, std::string_view letter,
                      int action, int selected) {
  const bool lit = action == selected;
  // The smaller disc goes on second and leaves a ring of the first one showing.
  fill_ellipse(p, cx, cy, 11, 11, menu_colour::kMarker);
  fill_ellipse(p, cx, cy, 9, 9, lit ? menu_colour::kHighlight : menu_colour::kBand);
  p.draw_text_centred_on(letter, cx, cy - 6, lit ? menu_colour::kAccent : menu_colour::kSelected);
}

}  // namespace

// Row 0 gives 4 (Up) and row 11 gives 2 (Select). Rows from 12 on pass through without an upper
// check, so callers keep the row within their list.
int remap_row_action(uint64_t row) {
  static constexpr std::array<int, 12> kRows = {
      kActionUp, kActionDown, kActionLeft, kActionRight, kActionA,     kActionB,
      kActionX,  kActionY,    kActionL,    kActionR,     kActionStart, kActionSelect};
  return row < kRows.size() ? kRows[row] : static_cast<int>(row);
}

// Actions from 12 on match no part of the picture, so the reset-key and keyboard-player rows show
// the controller with nothing lit. The painter's shapes and centred letters take canvas columns,
// which is why each x goes through at().
void draw_tavi_remap_controller(render::Framebuffer& canvas, const render::ScaledTextRenderer& text,
                                int32_t origin, int selected) {
  // The picture is drawn in menu-column coordinates.
  const MenuPainter p{.canvas = canvas, .text = text, .origin = origin};
  const auto at = [origin](int32_t x) { return origin + x; };

  // Shoulders, under the body.
  const auto shoulder = [&](int32_t left, int action, std::string_view letter, int32_t centre) {
    const bool lit = action == selected;
    p.outline(at(left), 66, at(left + 44), 76, menu_colour::kMarker);
    p.fill(at(left + 1), 67, at(left + 43), 75, lit ? menu_colour::kHighlight : menu_colour::kBand);
    p.draw_text_centred_on(letter, at(centre), 65,
                           lit ? menu_colour::kAccent : menu_colour::kSelected);
  };
  // The body's rim starts at y 70 in the middle and at y 73 on column 92, so it covers the inner
  // lower corner of this box, which ends at y 76.
  shoulder(48, kActionL, "L", 70);
  shoulder(163, kActionR, "R", 185);

  fill_ellipse(p, at(128), 109, 96, 39, menu_colour::kMarker);
  fill_ellipse(p, at(128), 109, 94, 37, menu_colour::kBody);
  fill_ellipse(p, at(128), 108, 90, 33, menu_colour::kBorder);
  fill_ellipse(p, at(74), 110, 39, 31, menu_colour::kBody);
  fill_ellipse(p, at(182), 110, 39, 31, menu_colour::kBody);

  // D-pad: outlined cross, filled arms, the chosen direction lit, then the centre.
  p.fill(at(65), 92, at(82), 127, menu_colour::kMarker);
  p.fill(at(56), 101, at(91), 118, menu_colour::kMarker);
  p.fill(at(67), 94, at(80), 125, menu_colour::kBand);
  p.fill(at(58), 103, at(89), 116, menu_colour::kBand);
  struct Arm {
    int action;
    int32_t x0, y0, x1, y1;
  };
  // Each arm lies within the band cross, so lighting one keeps the marker outline around it. Only
  // the filled arm changes: Up covers columns 67 to 80 and rows 94 to 104.
  static constexpr std::array<Arm, 4> kArms = {{{kActionUp, 67, 94, 80, 104},
                                                {kActionDown, 67, 115, 80, 125},
                                                {kActionLeft, 58, 103, 68, 116},
                                                {kActionRight, 80, 103, 89, 116}}};
  for (const Arm& arm : kArms) {
    if (arm.action == selected) {
      p.fill(at(arm.x0), arm.y0, at(arm.x1), arm.y1, menu_colour::kHighlight);
    }
  }
  p.fill(at(70), 106, at(77), 113, menu_colour::kBorder);

  draw_pill(p, at(106), kActionSelect, selected);
  draw_pill(p, at(145), kActionStart, selected);
  p.draw_text_centred_on("SEL", at(106), 129, menu_colour::kSelected);
  p.draw_text_centred_on("START", at(145), 129, menu_colour::kSelected);

  // The four buttons form a diamond around (187, 109), 18 rows up and down and 19 columns to each
  // side.
  draw_face_button(p, at(187), 91, "X", kActionX, selected);
  draw_face_button(p, at(206), 109, "A", kActionA, selected);
  draw_face_button(p, at(187), 127, "B", kActionB, selected);
  draw_face_button(p, at(168), 109, "Y", kActionY, selected);
}

void draw_remap_screen(const MenuPainter& p, const RemapState& state, const InputBindings& bindings,
                       SDL_Gamepad* gamepad) {
  const int action = remap_row_action(state.row);
  const BindingDevice device = state.gamepad ? BindingDevice::kGamepad : BindingDevice::kKeyboard;
  p.draw_centred_text("CONTROLLER REMAP", 26, menu_colour::kSelected);
  p.draw_centred_text(state.gamepad ? gamepad_device_label(gamepad) : "KEYBOARD", 43,
                      menu_colour::kHint);
  draw_tavi_remap_controller(p.canvas, p.text, p.origin, action);
  p.draw_centred_text(InputBindings::action_name(action), 150, menu_colour::kSelected);
  if (state.waiting) {
    p.draw_centred_text("PRESS A KEY OR CONTROL", 165, menu_colour::kTitle);
  } else {
    // Cut to 25 characters to limit the width of the line. Starting at position 0 is valid even
    // for an empty name.
    p.draw_centred_text(bindings.binding_name(device, action).substr(0, 25), 165,
                        menu_colour::kSelected);
  }
  // The hints follow remap_navigate: on this row Left, Right and A change the player, while
  // elsewhere Left and Right switch device and A starts a capture.
  const bool player_row = !state.gamepad && action == kKeyboardPlayerAction;
  p.draw_centred_text("UP/DOWN CHOOSE", 181, menu_colour::kHint);
  p.draw_centred_text(player_row ? "LEFT/RIGHT PLAYER" : "LEFT/RIGHT DEVICE", 194,
                      menu_colour::kHint);
  p.draw_centred_text(player_row ? "A CHANGE Y DEFAULT B DONE" : "A BIND  Y DEFAULT  B DONE", 207,
                      menu_colour::kHint);
}

}  // namespace zorvane::app
