/*
 * Recolours frame pixels from the normal and depth of the surface samples behind them.
 * apply_rtx_lighting clips the dirty rectangle to the frame's interior and shares its rows among
 * the workers. For each pixel, relight_pixel finds the sample through LightingView, counts nearer
 * neighbours, and turns the normal into a gain and a highlight. The view is only read and each
 * pixel uses no colour but its own, so the plane can be changed in place without a copy.
 */
#include "app/window/enhanced_lighting.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>

namespace zorvane::app {
namespace {

using Vec3 = std::array<float, 3>;

// Close to unit length, with negative z like the normals after relight_pixel has turned them, so a
// dot product is roughly the cosine of the angle.
constexpr Vec3 kKeyLight{-0.474f, -0.632f, -0.613f};
constexpr Vec3 kFillLight{0.422f, 0.211f, -0.881f};
constexpr Vec3 kHighlight{-0.267f, -0.356f, -0.895f};

float dot(const Vec3& a, const Vec3& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The frame and its samples as the row jobs read them.
struct LightingView {
  const render::Framebuffer& frame;
  const render::SurfaceBuffer& surfaces;
  int64_t dx;
  int64_t dy;

  // The sample behind frame pixel (x, y) when it is inside both, written, and records the
  // frame's palette index there; else null.
  const render::SurfaceSample* matching(int64_t x, int64_t y) const {
    if (x < 0 || y < 0 || x >= int64_t{frame.width} || y >= int64_t{frame.height}) return nullptr;
    const int64_t sx = x - dx;
    const int64_t sy = y - dy;
    if (!surfaces.contains(sx, sy)) return nullptr;
    const render::SurfaceSample& sample =
        surfaces.samples[static_cast<size_t>(sy) * surfaces.width + static_cast<size_t>(sx)];
    const uint8_t index =
        frame.pixels[static_cast<size_t>(y) * frame.width + static_cast<size_t>(x)];
    // A different index means the frame now shows something else at this pixel, so the sample must
    // not light it.
    return sample.written != 0 && sample.index == index ? &sample : nullptr;
  }
};

void relight_pixel(const LightingView& view, int64_t x, int64_t y, float strength, uint8_t* pixel) {
  const render::SurfaceSample* sample = view.matching(x, y);
  if (sample == nullptr) return;
  const float depth = sample->attributes[3];
  // Two percent of the depth but at least 20, so small depth steps on one surface do not count as
  // occlusion: depth 2000 gives 40, depth 500 gives 20.
  const float margin = std::max(0.02f * std::fabs(depth), 20.0f);
  const int64_t step = view.frame.scale;
  int occluders = 0;
  for (const auto& [ox, oy] :
       std::array<std::array<int64_t, 2>, 4>{{{-step, 0}, {step, 0}, {0, -step}, {0, step}}}) {
    const render::SurfaceSample* neighbour = view.matching(x + ox, y + oy);
    if (neighbour != nullptr && neighbour->attributes[3] < depth - margin) ++occluders;
  }

  Vec3 normal{sample->attributes[0], sample->attributes[1], sample->attributes[2]};
  // Turns the normal to the negative z side, so both windings of a face are lit alike.
  if (normal[2] > 0) normal = {-normal[0], -normal[1], -normal[2]};
  // 0 for a normal straight along negative z, 1 for one at right angles to it; the min keeps an
  // overlong normal from making it negative.
  const float rim = 1.0f - std::min(1.0f, -normal[2]);
  const float key = std::max(dot(kKeyLight, normal), 0.0f);
  const float fill = std::max(dot(kFillLight, normal), 0.0f);
  // For normal (0, 0, -1) rim is 0, key 0.613 and fill 0.881, giving about 1.117; four occluders
  // take off 0.1.
  float gain = rim * rim * key * 0.1f + key * 0.58f + 0.62f + fill * 0.16f -
               0.025f * static_cast<float>(occluders);
  gain = std::clamp(gain, 0.56f, 1.3f);
  float highlight = 0.18f * highlight_power(std::max(dot(kHighlight, normal), 0.0f));

  const float peak = static_cast<float>(std::max({pixel[0], pixel[1], pixel[2]}));
  // Black stays black, and the division by peak below needs a non-zero value.
  if (peak == 0) return;
  const float share = peak / 255.0f;
  // Brightening fades as the pixel nears full: at peak 204 the share is 0.8, so a gain of 1.2
  // becomes 1.04. Darkening is kept whole.
  if (gain > 1.0f) gain = (1.0f - share) * (gain - 1.0f) + 1.0f;
  highlight = highlight * (255.0f - peak * gain) * share;
  for (int channel = 0; channel < 3; ++channel) {
    const float c = pixel[channel];
    // The highlight is tinted four fifths by the pixel's colour and one fifth white, strength
    // mixes the result with the old value, and 0.5 makes the truncation round to nearest.
    const float lit = (c * gain + (c * 0.8f / peak + 0.2f) * highlight - c) * strength + c + 0.5f;
    pixel[channel] = static_cast<uint8_t>(std::clamp(std::trunc(lit), 0.0f, 255.0f));
  }
}

}  // namespace

float highlight_power(float x) {
  if (x == 0) return 0.0f;
  double d = x;
  d *= d;  // exact: 48 bits of mantissa
  d *= d;
  d *= d;
  const float rounded = static_cast<float>(d);
  // Written as a negation so that NaN also goes to std::pow, along with subnormal and infinite
  // results.
  if (!(rounded >= std::numeric_limits<float>::min() &&
        rounded <= std::numeric_limits<float>::max())) {
    return std::pow(x, 8.0f);
  }
  // The float step on the side of `rounded` where the power lies, and how far the power is from
  // the midpoint of that step.
  const auto bits = std::bit_cast<uint32_t>(rounded);
  // For positive floats, adjacent bit patterns are adjacent values, so adding or subtracting 1
  // gives the next float on that side.
  const auto neighbour = std::bit_cast<float>(d > rounded ? bits + 1 : bits - 1);
  const double step = std::fabs(static_cast<double>(neighbour) - rounded);
  const double off = std::fabs(d - rounded);
  if (std::fabs(off - 0.5 * step) < step / 256) return std::pow(x, 8.0f);
  return rounded;
}

float enhanced_lighting_strength(uint8_t level) {
  constexpr std::array<float, 4> kStrength{0.0f, 0.35f, 0.65f, 1.0f};
  return kStrength[std::min<uint8_t>(level, 3)];
}

void apply_rtx_lighting(const render::Framebuffer& frame, std::span<uint8_t> rgba,
                        const render::SurfaceBuffer& surfaces, int32_t dx, int32_t dy,
                        uint8_t level, render::RowWorkers& workers) {
  const int64_t width = frame.width;
  const int64_t height = frame.height;
  if (width <= 2 || height <= 2 || rgba.size() != static_cast<size_t>(width * height * 4) ||
      frame.pixels.size() != static_cast<size_t>(width * height)) {
    return;
  }
  if (surfaces.dirty_x0 >= surfaces.dirty_x1 || surfaces.dirty_y0 >= surfaces.dirty_y1) return;
  const int64_t x0 = std::max<int64_t>(int64_t{surfaces.dirty_x0} + dx, 1);
  const int64_t x1 = std::min<int64_t>(int64_t{surfaces.dirty_x1} + dx, width - 1);
  const int64_t y0 = std::max<int64_t>(int64_t{surfaces.dirty_y0} + dy, 1);
  const int64_t y1 = std::min<int64_t>(int64_t{surfaces.dirty_y1} + dy, height - 1);
  if (x0 >= x1 || y0 >= y1) return;
  const float strength = enhanced_lighting_strength(level);
  if (strength == 0.0f) return;  // strength 0 is the identity

  const LightingView view{frame, surfaces, dx, dy};
  // Job rows count from 0, so y0 is added back to reach frame rows.
  workers.parallel_rows(static_cast<uint32_t>(y1 - y0), [&](uint32_t first, uint32_t end) {
    for (int64_t y = y0 + first; y < y0 + end; ++y) {
      uint8_t* row = rgba.data() + static_cast<size_t>(y * width * 4);
      for (int64_t x = x0; x < x1; ++x) relight_pixel(view, x, y, strength, row + x * 4);
    }
  });
}

}  // namespace zorvane::app
