/*
 * Colours pixels with eight animated effects, each a formula over position, time and, for some, an
 * edge flag. A formula returns a sample: a glow colour and amount, a gain for the frame's own
 * colour and an offset. Per pixel, positions are divided by the frame's scale, the sample is
 * taken, the frame is read at the displaced point, and gain and glow are applied. Run functions
 * then blend that result into a target buffer by strength. Two tables, indexed by effect id less
 * 84, hand out the run and single-pixel forms, both built on the same per-pixel function.
 */
#include "render/styles/special_fx.h"

#include <cmath>
#include <utility>

#include "catalogue/effect_catalogue.h"
#include "render/software/rounding.h"

namespace zorvane::render {

// Flooring rather than truncating keeps the phase continuous below zero: -0.25 gives 0.75, so
// patterns that subtract time keep repeating.
float fx_fract(float v) {
  return v - std::floor(v);
}

// Hashes the floored inputs, so every point within one unit cell gets the same value; the low 16
// bits are scaled to 0 to 1, both ends included.
float fx_noise(float a, float b) {
  uint32_t h = floor_to_wrapped_u32(a) * 1664525u + floor_to_wrapped_u32(b) * 1013904223u;
  h ^= h >> 16;
  h *= 0x85EBCA77u;
  h ^= h >> 13;
  return static_cast<float>(h & 0xFFFF) / 65535.0f;
}

namespace {

using std::abs;
using std::sin;

SpecialFxSample glow(float red, float green, float blue, float amount) {
  SpecialFxSample f;
  f.glow_red = red;
  f.glow_green = green;
  f.glow_blue = blue;
  f.glow_amount = amount;
  return f;
}

// Odd and even rows of 9 units are shifted by 5, half of the 10-unit column. hex is capped at 1,
// so the outline term vanishes inside cells.
SpecialFxSample energy_shield(float x, float y, float t, float edge) {
  const float row = std::floor(y / 9.0f);
  const float hex = std::min(28.0f * abs(0.58f * abs(fx_fract(y / 9.0f) - 0.5f) +
                                         abs(fx_fract((5.0f * row + x) / 10.0f) - 0.5f) - 0.48f),
                             1.0f);
  // Positive only within 1/18 of a period, about 5.3 units either side of the line; the band moves
  // 28.8 units down per unit of time.
  const float band = 1.0f - 18.0f * abs(fx_fract(y / 96.0f - 0.3f * t) - 0.5f);
  return glow(0.1f, 0.75f, 1.0f,
              0.35f * std::max(band, 0.0f) + 0.45f * (1.0f - hex) + 0.65f * edge);
}

// Two sines bend x into a, and bolt is the distance to the nearer of two line families, 61 and 38
// units apart. The glow ends at a distance of about 1.54, and its pulse stays between 0.3 and 1.
SpecialFxSample arc_lightning(float x, float y, float t, float edge) {
  const float a = x + 7.0f * sin(0.19f * y + 3.0f * t) + 3.0f * sin(0.61f * y - 5.0f * t);
  const float bolt = std::min(61.0f * abs(fx_fract(0.12f * t + (0.7f * y + a) / 61.0f) - 0.5f),
                              38.0f * abs(fx_fract(a / 38.0f) - 0.5f));
  const float g = std::max(1.0f - 0.65f * bolt, 0.0f);
  return glow(0.5f, 0.65f, 1.0f, (0.35f * sin(4.0f * t) + 0.65f) * g + 0.3f * edge);
}

SpecialFxSample hyperspace(float dx, float dy, float r, float t) {
  // Splits the circle into about 440 rays. The noise floors q, so a whole ray shares one phase and
  // its streak runs outward at 117 units per unit of time.
  const float q = 70.0f * std::atan2(dy, dx);
  const float u = fx_noise(q, 0.0f) + r / 90.0f - 1.3f * t;
  return glow(0.5f, 0.8f, 1.0f,
              std::min(r / 65.0f, 1.0f) * std::max(1.0f - 5.0f * abs(fx_fract(u) - 0.5f), 0.0f) *
                  std::max(1.0f - 14.0f * abs(fx_fract(q) - 0.5f), 0.0f));
}

SpecialFxSample dissolve_rebuild(float x, float y, float t) {
  // The threshold swings between 0.02 and 0.98. Blocks of 3 by 3 units with noise above it keep
  // their colour, the others drop to 0.12, and those within 0.05 of it glow.
  const float h = 0.48f * sin(0.9f * t) + 0.5f;
  const float n = fx_noise(x / 3.0f, y / 3.0f);
  SpecialFxSample f = glow(1.0f, 0.5f, 0.08f, std::max(1.0f - 20.0f * abs(n - h), 0.0f));
  f.base_gain = n > h ? 1.0f : 0.12f;
  return f;
}

SpecialFxSample radar_sweep(float y, float centre_y, float t, float edge) {
  // The sweep's period is the full height, twice the centre; the floor of 1 keeps the division
  // below valid when the centre is 0.
  const float g = std::max(2.0f * centre_y, 1.0f);
  const float w = g * abs(fx_fract(y / g - 0.22f * t) - 0.5f);
  return glow(0.1f, 1.0f, 0.35f,
              edge * std::max(1.0f - w / 30.0f, 0.0f) + std::max(1.0f - w / 5.0f, 0.0f));
}

SpecialFxSample frost_growth(float x, float y, float t, float edge) {
  // Zero on either of two mirrored sets of slanted lines, so taking the smaller distance draws
  // them crossing.
  const float m = std::min(abs(sin(0.24f * x - 0.14f * y)), abs(sin(0.24f * x + 0.14f * y)));
  const float v = 0.5f * sin(0.45f * t - 0.012f * y) + 0.5f;
  return glow(0.65f, 0.9f, 1.0f, 0.8f * v * std::max(1.0f - 13.0f * m, 0.0f) + 0.5f * v * edge);
}

SpecialFxSample heat_wake(float x, float y, float t) {
  SpecialFxSample f;
  f.offset_x = 3.0f * (sin(0.16f * y - 3.0f * t) + 0.5f * sin(0.39f * y + 1.7f * t));
  f.offset_y = 1.5f * sin(0.12f * x + 2.0f * t);
  return f;
}

// Strength peaks at 1 on a ring whose radius swings between 40 and 56, where the sample point
// moves 12 units outward. Dividing by r relies on the caller keeping it above zero.
SpecialFxSample gravity_lens(float dx, float dy, float r, float t) {
  const float a = std::exp(-0.07f * abs(r - 48.0f - 8.0f * sin(0.6f * t)));
  SpecialFxSample f = glow(0.45f, 0.3f, 1.0f, 0.08f * a);
  f.offset_x = 12.0f * a * dx / r;
  f.offset_y = 12.0f * a * dy / r;
  return f;
}

// The edge that the shield, lightning, radar and frost outline: a change of layer to the right
// or below, or a luma step of 29 or more to the right.
float special_edge(const StyleFrame& f, int64_t x, int64_t y) {
  // Clamped, so the last column and row compare with themselves and the frame's border alone makes
  // no edge.
  const int64_t right = std::min(x + f.scale, f.width - 1);
  const int64_t below = std::min(y + f.scale, f.height - 1);
  const uint8_t own = f.tag(x, y);
  if (f.tag(right, y) != own || f.tag(x, below) != own) return 1.0f;
  const int64_t step = int64_t{luma(f.at(right, y))} - luma(f.at(x, y));
  return std::abs(step) >= 29 ? 1.0f : 0.0f;
}

// A position moved by `offset` and clamped into [0, size - 1]. An offset that is not finite (from a
// time that is not) moves nothing, so the position always converts to an integer safely.
float displaced(int64_t position, float offset, int64_t size) {
  const float moved = static_cast<float>(position) + offset;
  // Must come before the clamp, which would let NaN through to the integer conversion in the
  // caller.
  if (!std::isfinite(moved)) return static_cast<float>(position);
  return std::clamp(moved, 0.0f, static_cast<float>(size - 1));
}

// Inlined into each effect's run with the id fixed, where the switch folds away.
[[gnu::always_inline]] inline SpecialFxSample sample(uint32_t effect, float x, float y,
                                                     float centre_x, float centre_y, float time,
                                                     float edge) {
  const float dx = x - centre_x, dy = y - centre_y;
  // The small addition keeps r positive at the exact centre, where dx and dy are both 0.
  const float r = std::sqrt(dx * dx + dy * dy) + 0.001f;
  switch (effect) {
    case effect_id(Effect::kEnergyShield):
      return energy_shield(x, y, time, edge);
    case effect_id(Effect::kArcLightning):
      return arc_lightning(x, y, time, edge);
    case effect_id(Effect::kHyperspace):
      return hyperspace(dx, dy, r, time);
    case effect_id(Effect::kDissolveRebuild):
      return dissolve_rebuild(x, y, time);
    case effect_id(Effect::kRadarSweep):
      return radar_sweep(y, centre_y, time, edge);
    case effect_id(Effect::kFrostGrowth):
      return frost_growth(x, y, time, edge);
    case effect_id(Effect::kHeatWake):
      return heat_wake(x, y, time);
    case effect_id(Effect::kGravityLens):
      return gravity_lens(dx, dy, r, time);
    default:
      return {};
  }
}

template <uint8_t Id>
uint32_t special_fx_styled(const StyleFrame& frame, int64_t x, int64_t y, PixelClass own,
                           float time) {
  // Formulas work in cells, so a pattern keeps its size relative to them at any scale; offsets
  // come back in cells and are multiplied by s again.
  const auto s = static_cast<float>(frame.scale);
  const SpecialFxSample f =
      sample(Id, static_cast<float>(x) / s, static_cast<float>(y) / s,
             static_cast<float>(frame.width) / (2.0f * s),
             static_cast<float>(frame.height) / (2.0f * s), time, special_edge(frame, x, y));
  // The displaced position, clamped into the frame; its four neighbours mix bilinearly.
  const float px = displaced(x, s * f.offset_x, frame.width);
  const float py = displaced(y, s * f.offset_y, frame.height);
  // Truncation equals floor here because displaced never returns a negative. For px = 10.25,
  // columns 10 and 11 weigh 0.75 and 0.25. At the last column fx is 0, yet frame.sample is still
  // asked for ix + 1, which equals the width.
  const auto ix = static_cast<int64_t>(px), iy = static_cast<int64_t>(py);
  const float fx = px - static_cast<float>(ix), fy = py - static_cast<float>(iy);
  const uint8_t* p00 = frame.sample(ix, iy, x, y, own);
  const uint8_t* p10 = frame.sample(ix + 1, iy, x, y, own);
  const uint8_t* p01 = frame.sample(ix, iy + 1, x, y, own);
  const uint8_t* p11 = frame.sample(ix + 1, iy + 1, x, y, own);
  const float glows[3] = {f.glow_red, f.glow_green, f.glow_blue};
  int channels[3];
  for (int k = 0; k < 3; ++k) {
    const float top = p00[k] * (1.0f - fx) + p10[k] * fx;
    const float bottom = p01[k] * (1.0f - fx) + p11[k] * fx;
    const float mixed = top * (1.0f - fy) + bottom * fy;
    // For a mixed value of 100, a gain of 0.12, a glow channel of 1 and an amount of 0.4, this
    // gives 12 + 102 = 114.
    const float v = mixed * f.base_gain + glows[k] * 255.0f * f.glow_amount;
    // The clamp keeps NaN out too: std::clamp of NaN would pass it through, so test explicitly.
    const float bounded = v > 0.0f ? std::min(v, 255.0f) : 0.0f;
    channels[k] = static_cast<int>(std::round(bounded));
  }
  return pack_rgb(channels[0], channels[1], channels[2]);
}

// One class is passed for the whole run, so its pixels must share it. The target must be separate
// from the frame's pixels, or later pixels would sample neighbours already styled.
template <uint8_t Id>
void special_fx_run_of(const StyleFrame& frame, int64_t y, int64_t first, int64_t end,
                       PixelClass own, int p, float time, uint8_t* target) {
  for (int64_t x = first; x < end; ++x) {
    const uint32_t styled = special_fx_styled<Id>(frame, x, y, own, time);
    const uint8_t* self = frame.at(x, y);
    uint8_t* out = target + 4 * frame.index(x, y);
    // Unpacks the styled colour from the low byte up and writes three bytes; the fourth byte of
    // the target pixel is left as it was.
    for (int k = 0; k < 3; ++k) {
      out[k] = blend_strength(self[k], static_cast<int>((styled >> (8 * k)) & 0xFF), p);
    }
  }
}

template <size_t... Ids>
constexpr std::array<StyleRun, sizeof...(Ids)> special_fx_runs(std::index_sequence<Ids...>) {
  // Entry 0 is id 84 and entry 7 is id 91; the lookups below subtract the same 84, so the two must
  // change together.
  return {&special_fx_run_of<static_cast<uint8_t>(Ids + 84)>...};
}

template <size_t... Ids>
constexpr std::array<StyledPixel, sizeof...(Ids)> special_fx_pixels(std::index_sequence<Ids...>) {
  return {&special_fx_styled<static_cast<uint8_t>(Ids + 84)>...};
}

constexpr auto kSpecialFxRuns = special_fx_runs(std::make_index_sequence<8>{});
constexpr auto kSpecialFxPixels = special_fx_pixels(std::make_index_sequence<8>{});

}  // namespace

// Takes the id at run time through the same switch as the pixel path. Positions and centre are in
// cells, not pixels, and an unlisted id yields a default sample.
SpecialFxSample special_fx_sample(uint32_t effect, float x, float y, float centre_x, float centre_y,
                                  float time, float edge) {
  return sample(effect, x, y, centre_x, centre_y, time, edge);
}

// Id 86 picks entry 2. Ids outside 84 to 91 get the instance for id 0, so the returned pointer is
// never null.
StyleRun special_fx_run(uint8_t effect) {
  return effect >= 84 && effect < 84 + kSpecialFxRuns.size() ? kSpecialFxRuns[effect - 84]
                                                             : &special_fx_run_of<0>;
}

StyledPixel special_fx_styled_pixel(uint8_t effect) {
  return effect >= 84 && effect < 84 + kSpecialFxPixels.size() ? kSpecialFxPixels[effect - 84]
                                                               : &special_fx_styled<0>;
}

}  // namespace zorvane::render
