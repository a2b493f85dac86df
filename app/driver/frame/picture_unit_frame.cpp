/*
 * Blends the picture unit's scrolls and circle effect between two logic ticks.
 * capture_scroll_tables takes a tick's values out of the unit's state, and
 * interpolate_scroll_tables later writes the blend of two such captures into the state being
 * drawn. Circles go through interpolate_circle, which also moves them into canvas coordinates, and
 * then widen_circle, which measures them against the canvas size.
 */
#include "app/driver/frame/picture_unit_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "timing/transform_interpolation.h"

namespace zorvane::app {
namespace {

double unit(double alpha) {
  return std::clamp(alpha, 0.0, 1.0);
}

// The shorter way round the 16-bit circle: from 1 to 65535 the subtraction gives 65534, which
// reads as -2. Values exactly 32768 apart count as a backward move.
int32_t wrapped_difference(uint16_t previous, uint16_t current) {
  return static_cast<int16_t>(static_cast<uint16_t>(current - previous));
}

uint8_t blend_channel(uint8_t previous, uint8_t current, double t) {
  // The subtraction is done in int, so a falling channel works too: 200 to 100 at 0.25 gives 175.
  // With t in [0, 1] the result stays between the two inputs and fits the byte.
  return static_cast<uint8_t>(std::lround(previous + (current - previous) * t));
}

}  // namespace

int16_t interpolate_signed_scroll(uint16_t previous, uint16_t current, double alpha) {
  const double d = wrapped_difference(previous, current);
  // The sum may leave 16 bits and is cut back: from 65535 to 1 at 0.5 it is 65536, which becomes
  // 0.
  return static_cast<int16_t>(static_cast<uint16_t>(previous + std::lround(d * unit(alpha))));
}

uint16_t interpolate_line_scroll(uint16_t previous, uint16_t current, double alpha) {
  // From 2 to 0x1FFE the masked difference is 0x1FFC, and subtracting 0x2000 turns it into -4, a
  // short step back instead of a long one forward. Bits above the low 13 of either input do not
  // reach the result.
  int32_t d = (current - previous) & 0x1FFF;
  if (d >= 0x1000) d -= 0x2000;
  return static_cast<uint16_t>((previous + std::lround(d * unit(alpha))) & 0x1FFF);
}

ScrollTables capture_scroll_tables(const simulation::TaviPpuState& ppu) {
  ScrollTables t;
  t.registers = {static_cast<uint16_t>(ppu.bg1_hofs), static_cast<uint16_t>(ppu.bg1_vofs),
                 static_cast<uint16_t>(ppu.bg3_hofs), static_cast<uint16_t>(ppu.bg3_vofs)};
  for (size_t i = 0; i < t.lines.size(); ++i) {
    t.lines[i] = static_cast<uint16_t>(ppu.bg2_horizontal_offsets[i]);
  }
  for (size_t i = 0; i < t.columns.size(); ++i) {
    const size_t at = ScrollTables::kColumnAddress + 2 * i;
    // Words lie low byte first; interpolate_scroll_tables writes them back in the same order.
    t.columns[i] = static_cast<uint16_t>(ppu.vram[at] | ppu.vram[at + 1] << 8);
  }
  return t;
}

void interpolate_scroll_tables(const ScrollTables& previous, const ScrollTables& current,
                               const ScrollTableFrame& frame, simulation::TaviPpuState& ppu) {
  constexpr uint16_t kScrolls = 0x4000;  // the word applies to layer 2
  constexpr uint16_t kLow = 0x1FFF;
  if (!frame.end_sequence_scene) {
    // This order must match the one in which capture_scroll_tables fills `registers`, or a layer
    // would receive another's scroll.
    std::array<int16_t*, 4> registers{&ppu.bg1_hofs, &ppu.bg1_vofs, &ppu.bg3_hofs, &ppu.bg3_vofs};
    for (size_t i = 0; i < registers.size(); ++i) {
      *registers[i] =
          interpolate_signed_scroll(previous.registers[i], current.registers[i], frame.alpha);
    }
  }
  for (size_t i = 0; i < current.lines.size(); ++i) {
    ppu.bg2_horizontal_offsets[i] = static_cast<int16_t>(
        interpolate_line_scroll(previous.lines[i], current.lines[i], frame.alpha));
  }
  const bool step = frame.enhanced_menu && ppu.bg_mode == 2 && ppu.bg2_vertical_offsets_enabled;
  for (size_t i = 0; i < current.columns.size(); ++i) {
    uint16_t word = current.columns[i];
    // A column that scrolls in only one of the two ticks has no pair of positions to blend, so it
    // takes the current word whole. When blended, the top three bits still come from the current
    // tick.
    if ((previous.columns[i] & kScrolls) != 0 && (word & kScrolls) != 0) {
      const uint16_t low = timing::interpolate_wrapped_scroll(previous.columns[i] & kLow,
                                                              word & kLow, unit(frame.alpha), 511);
      word = static_cast<uint16_t>((word & ~kLow) | low);
    }
    // In the enhanced menu's mode 2 the scrolling column words step one line further.
    if (step && (word & kScrolls) != 0) {
      // The mask keeps the carry out of the flag bits: a scroll of 0x1FFF becomes 0 and the layer
      // bit stays set.
      word = static_cast<uint16_t>((word & ~kLow) | ((word + 1) & kLow));
    }
    const size_t at = ScrollTables::kColumnAddress + 2 * i;
    ppu.vram[at] = static_cast<uint8_t>(word);
    ppu.vram[at + 1] = static_cast<uint8_t>(word >> 8);
  }
}

simulation::CircleEffectState interpolate_circle(const simulation::CircleEffectState& previous,
                                                 const simulation::CircleEffectState& current,
                                                 double alpha, int32_t game_left) {
  simulation::CircleEffectState out;
  const double t = unit(alpha);
  if (current.active) {
    out = current;
    // A circle that has just started grows from radius 0 at its current centre and colour, so a
    // radius of 40 shows as 10 at a quarter of the tick. Only a circle active in both ticks also
    // blends its centre and colour.
    const double from = previous.active ? previous.radius : 0.0;
    out.radius = static_cast<uint16_t>(std::lround(from + (current.radius - from) * t));
    if (previous.active) {
      out.x = interpolate_signed_scroll(static_cast<uint16_t>(previous.x),
                                        static_cast<uint16_t>(current.x), t);
      out.y = interpolate_signed_scroll(static_cast<uint16_t>(previous.y),
                                        static_cast<uint16_t>(current.y), t);
      out.red = blend_channel(previous.red, current.red, t);
      out.green = blend_channel(previous.green, current.green, t);
      out.blue = blend_channel(previous.blue, current.blue, t);
    }
  } else if (previous.active) {
    out = current;  // the ending circle keeps the values the tick stored
  } else {
    return {};
  }
  // The shift comes after the blend because both ticks hold their centres in game-area
  // coordinates.
  out.x = static_cast<int16_t>(out.x + game_left);
  return out;
}

simulation::CircleEffectState widen_circle(simulation::CircleEffectState circle,
                                           const WideCircleInputs& in) {
  const bool larger = in.canvas_width > 256 || in.canvas_height > 224;
  // The range is half open: an animation equal to `laststage_circle` is already outside it and
  // keeps its radius.
  const bool filling = in.whitefill_circle < in.laststage_circle &&
                       in.circle_animation >= in.whitefill_circle &&
                       in.circle_animation < in.laststage_circle;
  if (!larger || !circle.active || circle.radius == 0 || !filling) return circle;
  const double w = in.canvas_width;
  const double h = in.canvas_height;
  const double cx = circle.x;
  const double cy = circle.y;
  // Distance from the centre to the farthest corner, taking the longer side on each axis; the
  // centre may lie off the canvas.
  const double reach = std::hypot(std::max(std::abs(cx), std::abs(w - cx)),
                                  std::max(std::abs(cy), std::abs(h - cy)));
  // 171 is just above the 170.1 from the middle of 256 x 224 to its corner. On a 400 x 224 canvas
  // with the circle in the middle, reach is about 229.2, so radius 100 grows by 1.34 to 135 after
  // rounding up. The factor is at least 1, so a circle never shrinks, and the cap keeps the result
  // within 16 bits.
  const double grown = std::ceil(circle.radius * std::max(1.0, reach / 171.0));
  circle.radius = static_cast<uint16_t>(std::min(grown, 65535.0));
  return circle;
}

}  // namespace zorvane::app
