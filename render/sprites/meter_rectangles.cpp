/*
 * Turns one snapshot of the meter state into a list of frames and fills without keeping anything
 * between calls. `ov_hud` picks between two arrangements: a fixed 40-pixel shield and boost pair,
 * or shields sized from the capacity with room for a second player. The boss meter is appended
 * after either one. Layout offsets and right anchoring are plain additions to the coordinates, so
 * a meter's frame and fill move together.
 */
#include "render/sprites/meter_rectangles.h"

#include <algorithm>

namespace zorvane::render {

namespace {

// Palette indices of the HUD meters.
constexpr uint8_t kFrame = 125;
constexpr uint8_t kDownFrame = 123;  // the second player's frame while that player is down
constexpr uint8_t kBossFrame = 126;
constexpr uint8_t kShieldFill = 114;
constexpr uint8_t kShieldUpFill = 119;
constexpr uint8_t kBoostFill = 118;
constexpr uint8_t kDownFill = 112;

// A one-pixel frame: top and bottom edges `width` wide, side edges `side` tall between them.
void add_frame(MeterRectangles& out, int32_t x, int32_t y, int32_t width, int32_t gap, int32_t side,
               int32_t right, uint8_t colour) {
  // The edges lie `gap` rows apart, so `side` must be gap - 1 for the sides to meet both: 7 and 6
  // give an 8-row frame.
  out.add({x, y, width, 1, colour});
  out.add({x, y + gap, width, 1, colour});
  out.add({x, y + 1, 1, side, colour});
  out.add({right, y + 1, 1, side, colour});
}

void add_boost(MeterRectangles& out, const simulation::MeterState& m, int32_t x, int32_t y) {
  add_frame(out, x, y + 176, 40, 7, 6, x + 39, kFrame);
  // Two columns at either end of the 40-pixel frame stay free, leaving 36: a boost of 50 is cut to
  // 36.
  if (m.boost != 0) out.add({x + 2, y + 178, std::min<int32_t>(m.boost, 36), 4, kBoostFill});
}

}  // namespace

MeterRectangles meter_rectangles(const simulation::MeterState& m, uint32_t logical_width,
                                 bool anchor_right, const HudLayout* layout) {
  MeterRectangles out;
  if (!m.meters_visible) return out;
  const HudLayout none;
  const HudLayout& l = layout != nullptr ? *layout : none;
  const int32_t sx = l[HudElement::kShield].x, sy = l[HudElement::kShield].y;
  const int32_t bx = l[HudElement::kBombsBoost].x, by = l[HudElement::kBombsBoost].y;
  const int32_t hx = l[HudElement::kBossHealth].x, hy = l[HudElement::kBossHealth].y;
  const auto w = static_cast<int32_t>(logical_width);
  const int32_t a = anchor_right ? 16 : 0;
  // On a 352-pixel framebuffer the anchored boost meter starts at 288 instead of 176, before its
  // layout offset.
  const int32_t boost_x = bx + (anchor_right ? w - 64 : 176);

  if (!m.ov_hud) {
    const int32_t left = sx + 8 + a;
    add_frame(out, left, sy + 178, 40, 7, 6, left + 39, kFrame);
    if (m.shield != 0) {
      out.add({left + 2, sy + 180, std::min<int32_t>(m.shield, 36), 4,
               m.shield_up ? kShieldUpFill : kShieldFill});
    }
    add_boost(out, m, boost_x, by);
  } else {
    if (m.boost_meter) add_boost(out, m, m.player_two_active ? bx + a : boost_x, by);
    if (!m.player_two) {
      const int32_t c = m.shield_capacity;
      const int32_t active = m.active_shield_capacity;
      if (!m.player_one_down) {
        const int32_t left = sx + a;
        const int32_t top = sy + 7 + (m.player_two_active ? 0 : 175);
        if (c > 0) add_frame(out, left + 1, top, c, 7, 6, left + c, kFrame);
        // With an active capacity of 36, a shield of 50 fills 36 columns; zero adds no rectangle.
        if (const int32_t fill = std::min<int32_t>(active, m.shield); fill > 0) {
          out.add({left + 3, top + 2, fill, 4, m.shield_up ? kShieldUpFill : kShieldFill});
        }
      }
      const int32_t left = bx + (anchor_right ? w - 125 : 115);
      if (m.player_two_shield != 0) {
        if (c > 0) add_frame(out, left, by + 7, c, 7, 6, left + c - 1, kFrame);
        if (active != 0) {
          out.add({left + 2, by + 9, std::min<int32_t>(active, m.player_two_shield), 4,
                   m.player_two_shield_up ? kShieldUpFill : kShieldFill});
        }
      } else if (m.player_two_active) {
        // An active second player without shield gets the down colours over the whole active
        // capacity, not an empty frame.
        if (c > 0) add_frame(out, left, by + 7, c, 7, 6, left + c - 1, kDownFrame);
        out.add({left + 2, by + 9, active, 4, kDownFill});
      }
    }
  }

  if (m.boss_max_hp != 0) {
    // Maxima from 128 up are drawn at half scale: 200 gives k = 100 and a 104-pixel frame, and 100
    // health left then fills 50 columns.
    const bool halved = m.boss_max_hp >= 128;
    const int32_t k = halved ? m.boss_max_hp / 2 : m.boss_max_hp;
    const int32_t width = k + 4;
    const int32_t right = (anchor_right ? w - 18 : 222) + hx;
    const int32_t x = right - width;
    const int32_t y = (m.ov_hud && m.player_two_active ? 178 : 2) + hy;
    add_frame(out, x, y, width, 5, 4, right - 1, kBossFrame);
    // Health more than 9 above the maximum counts as empty rather than as a very long bar.
    int32_t fill = m.boss_hp > m.boss_max_hp + 9 ? 0 : m.boss_hp;
    if (halved) fill /= 2;
    if (fill != 0) out.add({x + 2, y + 2, fill, 2, kShieldFill});
  }
  return out;
}

}  // namespace zorvane::render
