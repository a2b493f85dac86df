// The enhancement passes as they were first written, channel by channel with a scalar
// sampler: the reference the lane-wise passes must match byte for byte.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <vector>

#include "render/enhance/depth_enhancements.h"
#include "render/enhance/enhancement_colours.h"
#include "render/post/scene_fx_frame.h"
#include "render/software/framebuffer.h"
#include "render/software/surface_buffer.h"

namespace zorvane::render::reference {

using Rgb = std::array<float, 3>;

// A view that owns nothing: the three arrays must outlive it and hold width x height pixels, four
// bytes each in rgba and one in the others. Both sizes must be at least 1, because sample() clamps
// to width - 1 and height - 1.
struct ScalarImage {
  const uint8_t* rgba = nullptr;
  const uint8_t* tags = nullptr;
  const uint8_t* indices = nullptr;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t scale = 1;

  // Widens before multiplying, so a large frame does not overflow 32 bits.
  size_t at(uint32_t x, uint32_t y) const { return size_t{y} * width + x; }
  bool hud(uint32_t x, uint32_t y) const { return tags[at(x, y)] == kHudTag; }
  Rgb pixel(uint32_t x, uint32_t y) const {
    const uint8_t* p = rgba + 4 * at(x, y);
    return {p[0] / 255.0F, p[1] / 255.0F, p[2] / 255.0F};
  }

  // Bilinear over the copy at a position clamped to the frame. Each mixed pixel that is HUD, or
  // that `replace(x, y)` names, is replaced by `current`.
  template <typename Replace>
  Rgb sample(float px, float py, const Rgb& current, const Replace& replace) const {
    // Clamping comes before the casts because converting a negative float to unsigned is
    // undefined. It also repeats the edge pixels: at width 16, px = 20 becomes 15, with x0 = x1 =
    // 15 and a fraction of 0.
    const float cx = std::clamp(px, 0.0F, static_cast<float>(width - 1));
    const float cy = std::clamp(py, 0.0F, static_cast<float>(height - 1));
    const auto x0 = static_cast<uint32_t>(cx);
    const auto y0 = static_cast<uint32_t>(cy);
    const uint32_t x1 = std::min(x0 + 1, width - 1);
    const uint32_t y1 = std::min(y0 + 1, height - 1);
    const float fx = cx - static_cast<float>(x0);
    const float fy = cy - static_cast<float>(y0);
    // Replacement happens before the mixing, so a HUD colour never bleeds into the world picture.
    const auto mixed = [&](uint32_t x, uint32_t y) {
      return hud(x, y) || replace(x, y) ? current : pixel(x, y);
    };
    const Rgb a = mixed(x0, y0), b = mixed(x1, y0), c = mixed(x0, y1), d = mixed(x1, y1);
    Rgb out;
    for (int k = 0; k < 3; ++k) {
      // With fx = 0.25 and fy = 0.5 the weights of a, b, c and d are 0.375, 0.125, 0.375 and
      // 0.125.
      out[k] = (a[k] * (1 - fx) + b[k] * fx) * (1 - fy) + (c[k] * (1 - fx) + d[k] * fx) * fy;
    }
    return out;
  }
  Rgb sample(float px, float py, const Rgb& current) const {
    return sample(px, py, current, [](uint32_t, uint32_t) { return false; });
  }
};

// Maps frame pixels to a surface buffer that may cover just part of the frame: (ox, oy) is the
// frame position of the buffer's first sample.
struct ScalarSurfaces {
  const SurfaceBuffer* buffer = nullptr;
  int32_t ox = 0;
  int32_t oy = 0;

  // The sample of frame pixel (x, y) when it is written, has a positive depth and still belongs
  // to the polygon that shows there (same palette index); null otherwise.
  const SurfaceSample* valid(const ScalarImage& image, int64_t x, int64_t y) const {
    // The frame bounds are tested first because the palette index is read at (x, y) below. Signed
    // 64-bit positions let callers pass taps that fall off any edge.
    if (buffer == nullptr || x < 0 || y < 0 || x >= image.width || y >= image.height) {
      return nullptr;
    }
    const int64_t sx = x - ox;
    const int64_t sy = y - oy;
    if (!buffer->contains(sx, sy)) return nullptr;
    const SurfaceSample& s = buffer->samples[static_cast<size_t>(sy) * buffer->width + sx];
    // Written as a negated comparison so that a NaN depth is refused too.
    if (s.written != 1 || s.index != image.indices[image.at(x, y)] || !(s.attributes[3] > 0)) {
      return nullptr;
    }
    return &s;
  }
};

namespace detail {

// Bit positions of the two-bit levels that level() reads, so they must lie at least two apart.
// Bits 6, 7, 20 and 21 belong to none of these effects.
constexpr unsigned kLightShafts = 0;
constexpr unsigned kAnamorphicFlare = 2;
constexpr unsigned kHalation = 4;
constexpr unsigned kRadialBlur = 8;
constexpr unsigned kHeatHaze = 10;
constexpr unsigned kSharpen = 12;
constexpr unsigned kVignette = 14;
constexpr unsigned kFilmGrain = 16;
constexpr unsigned kScanlines = 18;
constexpr unsigned kCurvature = 22;
constexpr unsigned kLensGhosts = 24;

// About the cosine of 45 degrees: it puts the diagonal halation taps at the same distance as the
// straight ones.
constexpr float kDiagonal = 0.7071F;

// Maps the two bits to 0, 1/3, 2/3 or 1. Flags 0x2000 at shift 12 give 2, hence 2/3; callers skip
// an effect at 0.
float level(uint32_t flags, unsigned shift) {
  return static_cast<float>((flags >> shift) & 3) / 3.0F;
}

// The part of each channel above `threshold`.
Rgb above(const Rgb& c, float threshold) {
  // Each channel is cut on its own: at threshold 0.65 a channel of 0.9 leaves 0.25 and one of 0.5
  // leaves 0.
  return {std::max(c[0] - threshold, 0.0F), std::max(c[1] - threshold, 0.0F),
          std::max(c[2] - threshold, 0.0F)};
}

void add(Rgb& to, const Rgb& c, float weight) {
  for (int k = 0; k < 3; ++k) to[k] += c[k] * weight;
}

// The film grain's noise, -0.5 to 0.5, the same for the three channels; it holds for one
// 24th of a second on a cell of scale x scale pixels.
float grain_noise(uint32_t x, uint32_t y, uint32_t scale, float time) {
  // Goes through a signed integer because casting a negative float straight to unsigned is
  // undefined. Time 0.5 gives tick 12.
  const auto tick = static_cast<uint32_t>(static_cast<int64_t>(std::floor(24 * time)));
  // Integer division gives the whole cell one hash, so scale must not be 0; run() raises it to at
  // least 1. The unsigned products may wrap.
  uint32_t h = 1973U * (x / scale) + 9277U * (y / scale) + 26699U * tick;
  h ^= h >> 13;
  h *= 1274126177U;
  h ^= h >> 16;
  return static_cast<float>(h & 1023) / 1023.0F - 0.5F;
}

// Carries the displaced read position together with the pixel's own undisplaced colour, which
// stands in for HUD pixels met by a tap.
struct ScalarLens {
  const ScalarImage& image;
  Rgb current;
  float px;
  float py;

  Rgb at(float x, float y) const { return image.sample(x, y, current); }
};

// Works in a fixed order: curvature and haze move the read position, the colour is read there, the
// taps add to it or mix with it, and vignette, grain and scanlines come last. Taps read the image
// and not the running colour, so no effect feeds another's taps. Clamping waits until the end, so
// sums may leave 0 to 1 on the way.
Rgb global_channel(uint32_t flags, const ScalarImage& image, uint32_t x, uint32_t y, float time) {
  const float w = static_cast<float>(image.width);
  const float h = static_cast<float>(image.height);
  const float s = static_cast<float>(image.scale);
  const float fx = static_cast<float>(x);
  const float fy = static_cast<float>(y);
  // Pixel centres mapped to -1 to 1: at width 4, column 0 gives -0.75 and column 3 gives 0.75.
  const float u = (fx + 0.5F) * 2 / w - 1;
  const float v = (fy + 0.5F) * 2 / h - 1;
  const float r2 = u * u + v * v;
  ScalarLens lens{image, image.pixel(x, y), fx, fy};

  if (const float l = level(flags, kCurvature); l > 0) {
    // Moves the read position outward, more strongly far from the centre. At u = 1, v = 0 and full
    // level the shift is 3.5% of the width; reads past the edge are clamped by sample().
    lens.px += l * r2 * u * w * 0.035F;
    lens.py += l * r2 * v * h * 0.035F;
  }
  if (const float l = level(flags, kHeatHaze); l > 0) {
    // The waves depend on the undisplaced pixel, so curvature does not alter their shape. The
    // sideways shift stays within 2.5 x 1.35 = 3.375 pixels times level and scale.
    lens.px += 2.5F * l * s *
               (std::sin(fy / (18 * s) - 1.7F * time) +
                0.35F * std::sin(fx / (37 * s) + fy / (7 * s) - 0.9F * time));
    lens.py += 0.8F * l * s * std::sin(fx / (29 * s) + fy / (43 * s) + 1.2F * time);
  }
  const float px = lens.px;
  const float py = lens.py;
  Rgb c = lens.at(px, py);

  if (const float l = level(flags, kSharpen); l > 0) {
    Rgb mean{};
    add(mean, lens.at(px + s, py), 0.25F);
    add(mean, lens.at(px - s, py), 0.25F);
    add(mean, lens.at(px, py + s), 0.25F);
    add(mean, lens.at(px, py - s), 0.25F);
    // Adds the difference from the mean of four neighbours, so even areas stay as they are. At
    // full level 0.6 against a mean of 0.5 becomes 0.665.
    for (int k = 0; k < 3; ++k) c[k] += 0.65F * l * (c[k] - mean[k]);
  }
  if (const float l = level(flags, kHalation); l > 0) {
    // The inner ring's radius; the outer one is twice as wide. At scale 1 the highest level gives
    // 3 and 6 pixels.
    const float j = (1.5F * l + 1.5F) * s;
    Rgb rings{};
    for (const auto& [distance, weight] : {std::pair{j, 0.65F}, std::pair{2 * j, 0.35F}}) {
      const float a = distance;
      const float b = kDiagonal * distance;
      const float offsets[8][2] = {{a, 0}, {-a, 0}, {0, a},  {0, -a},
                                   {b, b}, {-b, b}, {b, -b}, {-b, -b}};
      for (const auto& [ox, oy] : offsets)
        add(rings, above(lens.at(px + ox, py + oy), 0.65F), weight);
    }
    // The ring weights sum to 1, so dividing by the eight directions gives a weighted mean.
    for (int k = 0; k < 3; ++k) c[k] += l * kHalationColour[k] * rings[k] / 8;
  }
  if (const float l = level(flags, kRadialBlur); l > 0) {
    const float dx = px - w / 2;
    const float dy = py - h / 2;
    Rgb mean{};
    for (int n = 1; n <= 4; ++n) {
      // Steps toward the centre by 1.2% to 4.8% of the distance at full level, so the middle of
      // the picture stays sharp.
      const float f = 0.012F * static_cast<float>(n) * l;
      add(mean, lens.at(px - f * dx, py - f * dy), 0.25F);
    }
    for (int k = 0; k < 3; ++k) c[k] = c[k] * (1 - 0.65F * l) + 0.65F * l * mean[k];
  }
  if (const float l = level(flags, kAnamorphicFlare); l > 0) {
    Rgb flare{};
    for (int n = 1; n <= 6; ++n) {
      // Quadratic spacing reaches far with few taps: 1.5, 6, 13.5, 24, 37.5 and 54 pixels at scale
      // 1, with weights falling from 1/2 to 1/7.
      const float offset = 1.5F * s * static_cast<float>(n * n);
      const float weight = 1.0F / static_cast<float>(n + 1);
      add(flare, above(lens.at(px + offset, py), 0.78F), weight);
      add(flare, above(lens.at(px - offset, py), 0.78F), weight);
    }
    for (int k = 0; k < 3; ++k) c[k] += l * kAnamorphicFlareColour[k] * flare[k];
  }
  if (const float l = level(flags, kLightShafts); l > 0) {
    // Toward a light source high on the right of the picture.
    const float tx = 0.65F * w;
    const float ty = 0.12F * h;
    Rgb shafts{};
    for (int n = 1; n <= 8; ++n) {
      // The taps cover 5.5% to 44% of the way to the light, and their weight falls from 0.945 to
      // 0.56.
      const float f = 0.055F * static_cast<float>(n);
      add(shafts, above(lens.at(px + f * (tx - px), py + f * (ty - py)), 0.72F), 1 - f);
    }
    for (int k = 0; k < 3; ++k) c[k] += 0.14F * l * shafts[k];
  }
  if (const float l = level(flags, kLensGhosts); l > 0) {
    Rgb ghosts{};
    const float scales[3] = {-0.35F, -0.7F, -1.05F};
    for (int n = 0; n < 3; ++n) {
      // A negative scale mirrors the position through the centre: 100 pixels to the right reads 35
      // to the left at -0.35.
      const float k = scales[n];
      add(ghosts, above(lens.at(w / 2 + k * (px - w / 2), h / 2 + k * (py - h / 2)), 0.8F),
          1.0F / static_cast<float>(n + 1));
    }
    for (int k = 0; k < 3; ++k) c[k] += l * kLensGhostColour[k] * ghosts[k];
  }
  if (const float l = level(flags, kVignette); l > 0) {
    // r2 nears 2 in the corners, so at full level they keep about 28% of their brightness.
    const float factor = 1 - l * std::min(0.36F * r2, 1.0F);
    for (float& channel : c) channel *= factor;
  }
  if (const float l = level(flags, kFilmGrain); l > 0) {
    const float grain = 0.065F * l * grain_noise(x, y, image.scale, time);
    for (float& channel : c) channel += grain;
  }
  if (const float l = level(flags, kScanlines); l > 0) {
    // The factor runs from 1 - 0.2 x level to 1. At scale 1 and full level row 0 gets 0.8 and row
    // 1 gets 1, alternating down the frame.
    const float factor =
        1 - l * (0.1F + 0.1F * std::sin(std::numbers::pi_v<float> * (fy + 0.5F) / s));
    for (float& channel : c) channel *= factor;
  }
  return {std::clamp(c[0], 0.0F, 1.0F), std::clamp(c[1], 0.0F, 1.0F), std::clamp(c[2], 0.0F, 1.0F)};
}

// Cosine and sine of a turn of about 137.5 degrees, which spreads successive sample directions
// without lining them up.
constexpr float kGoldenCos = -0.7373689F;
constexpr float kGoldenSin = 0.6754903F;
constexpr float kOcclusionReach = 240;  // view units over which an occluder fades out
constexpr float kOcclusionBias = 0.08F;
constexpr float kOcclusionGain = 1.8F;
constexpr float kMaxOcclusion = 0.7F;
constexpr float kBlurThreshold = 0.25F;  // smaller blurs are not worth the taps
constexpr std::array<float, 5> kTapWeights{1, 4, 6, 4, 1};

// An unset or negative vertical focal length falls back to the horizontal one; the floor of 1
// keeps the divisions by it bounded.
float focal_y_of(const DepthEnhancements& s) {
  return std::max(s.focal_y > 0 ? s.focal_y : s.focal_x, 1.0F);
}

// Floor and not truncation: -0.5 must become -1, which valid() refuses, while truncation would
// read the edge pixel.
int64_t integer_position(float v) {
  return static_cast<int64_t>(std::floor(v));
}

// Returns the brightness factor, 1 for open surfaces down to 0.3. It walks a spiral around the
// pixel, places each sample in view space by its own depth, and sums how near it is and how far it
// lies on the normal's side. The surface must come from valid(), since its depth is a divisor.
float depth_ambient(const DepthEnhancements& settings, const ScalarImage& image,
                    const ScalarSurfaces& surfaces, uint32_t x, uint32_t y,
                    const SurfaceSample& surface) {
  const unsigned level = settings.flags & 3;
  if (level == 0) return 1.0F;
  const float s = static_cast<float>(image.scale);
  const float depth = surface.attributes[3];
  const float fx = std::max(settings.focal_x, 1.0F);
  const float fy = focal_y_of(settings);
  // A near surface gets a wide spiral: focal 256 at depth 100 gives 409.6, cut to 24 pixels at
  // scale 1, while focal 64 at depth 20000 gives 0.512, raised to 2.
  const float radius = std::clamp(160 * fx / depth, 2 * s, 24 * s);
  const float px = (static_cast<float>(x) - settings.centre_x) * depth / fx;
  const float py = (static_cast<float>(y) - settings.centre_y) * depth / fy;
  // 16, 24 or 32 samples for levels 1 to 3.
  const unsigned count = 8 * level + 8;
  float dir_x = 1;
  float dir_y = 0;
  float sum = 0;
  for (unsigned i = 0; i < count; ++i) {
    // The square root spaces the samples evenly by area instead of crowding them at the centre.
    const float distance = std::sqrt((static_cast<float>(i) + 0.5F) / count) * radius;
    const float sx = static_cast<float>(x) + dir_x * distance;
    const float sy = static_cast<float>(y) + dir_y * distance;
    // Held apart because the new dir_y still needs the old dir_x. The turn comes before the skips
    // below, so a missing sample does not change the later directions.
    const float turned_x = dir_x * kGoldenCos - dir_y * kGoldenSin;
    dir_y = dir_x * kGoldenSin + dir_y * kGoldenCos;
    dir_x = turned_x;

    const int64_t ix = integer_position(sx);
    const int64_t iy = integer_position(sy);
    const SurfaceSample* other = surfaces.valid(image, ix, iy);
    // A skipped sample adds nothing but still counts in the divisor, so gaps in the surfaces
    // lighten the occlusion.
    if (other == nullptr || image.hud(static_cast<uint32_t>(ix), static_cast<uint32_t>(iy))) {
      continue;
    }
    const float d_depth = other->attributes[3];
    const float dx = (sx - settings.centre_x) * d_depth / fx - px;
    const float dy = (sy - settings.centre_y) * d_depth / fy - py;
    const float dz = d_depth - depth;
    const float r = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The floor of 1 avoids dividing by zero when the sample coincides with the pixel's own point.
    const float facing =
        (dx * surface.attributes[0] + dy * surface.attributes[1] + dz * surface.attributes[2]) /
        std::max(r, 1.0F);
    // An occluder 60 units away with facing 0.5 adds 0.75 x 0.42 = 0.315. The bias drops samples
    // that barely rise above the surface's plane.
    sum += std::max(1 - r / kOcclusionReach, 0.0F) * std::max(facing - kOcclusionBias, 0.0F);
  }
  // At level 3 a mean of 0.5 gives 0.9, which the cap cuts to 0.7, for a factor of 0.3.
  const float occlusion = static_cast<float>(level) / 3 * (sum / count) * kOcclusionGain;
  return 1 - std::min(occlusion, kMaxOcclusion);
}

// Returns the pixel's colour after focus blur. A read at a whole position has zero fractions, so
// the sharp result is the pixel itself.
Rgb depth_channel(const DepthEnhancements& settings, const ScalarImage& image,
                  const ScalarSurfaces& surfaces, uint32_t x, uint32_t y,
                  const SurfaceSample& surface) {
  const Rgb current = image.pixel(x, y);
  const Rgb sharp = image.sample(static_cast<float>(x), static_cast<float>(y), current);
  const unsigned level = (settings.flags >> 2) & 3;
  if (level == 0) return sharp;
  const float s = static_cast<float>(image.scale);
  const float depth = surface.attributes[3];
  const float focus = std::max(settings.focus_distance, 32.0F);
  // Depths within 12% of the focus distance count as sharp. Depth 300 with focus 40 leaves 260 -
  // 4.8 = 255.2.
  const float off_focus = std::max(std::abs(depth - focus) - 0.12F * focus, 0.0F);
  // The radius in pixels, at most 3 x scale: 255.2 / 300 gives about 2.55 at level 3 and scale 1.
  const float blur =
      static_cast<float>(level) / 3 * std::min(off_focus / std::max(depth, focus), 1.0F) * 3 * s;
  if (!(blur > kBlurThreshold)) return sharp;

  // Taps further than this in depth are left out, so colours do not smear across an object's edge.
  // Depth 300 allows 48 units, depth 1000 allows 100.
  const float window = std::max(0.1F * depth, 48.0F);
  Rgb sum{};
  float total = 0;
  for (int j = -2; j <= 2; ++j) {
    for (int i = -2; i <= 2; ++i) {
      const float tx = static_cast<float>(x) + static_cast<float>(i) * blur / 2;
      const float ty = static_cast<float>(y) + static_cast<float>(j) * blur / 2;
      const int64_t ix = integer_position(tx);
      const int64_t iy = integer_position(ty);
      const SurfaceSample* tap = surfaces.valid(image, ix, iy);
      if (tap == nullptr || image.hud(static_cast<uint32_t>(ix), static_cast<uint32_t>(iy)) ||
          std::abs(tap->attributes[3] - depth) > window) {
        continue;
      }
      const float w = kTapWeights[i + 2] * kTapWeights[j + 2];
      const Rgb c = image.sample(tx, ty, current);
      for (int k = 0; k < 3; ++k) sum[k] += w * c[k];
      total += w;
    }
  }
  // Dividing by the weights actually used keeps the brightness when taps are skipped. The centre
  // tap, of weight 36, is the pixel itself.
  const float divisor = std::max(total, 1.0F);
  return {sum[0] / divisor, sum[1] / divisor, sum[2] / divisor};
}

constexpr float kRing = 0;
constexpr float kLight = 1;
constexpr float kRain = 4;
constexpr float kDebris = 7;
constexpr float kHeat = 8;

constexpr float kBehindSurface = 8;  // view units an item may lie behind a surface and show
constexpr float kRainStretch = 5;    // rain streaks reach this much further vertically

// The negated test also turns NaN into 0. The cap comes before the cast, so a huge field can
// neither overflow int nor run past the item array.
int item_count(float field) {
  if (!(field > 0)) return 0;
  return static_cast<int>(std::min(field, static_cast<float>(SceneFxFrame::kMaxItems)));
}

// Depth 0 stands for no surface: such a pixel gets no light and hides no item.
struct PixelSurface {
  float depth = 0;
  std::array<float, 3> normal{0, 0, 1};
};

// Adds one light to m, from the vector between the pixel's surface point and the light in view
// space. The pixel is projected back at its depth with one focal length for both axes, and the
// light fades to 0 at the distance extra[3].
void add_light(const SceneFxFrame& scene, const SceneFxFrame::Row& kind,
               const SceneFxFrame::Row& extra, float strength, float x, float y,
               const PixelSurface& surface, Rgb& m) {
  const float d = surface.depth;
  if (!(d > 0)) return;
  const float focal = scene.camera[2];
  const float lx = extra[0] - (x - scene.camera[0]) * d / focal;
  const float ly = extra[1] - (y - scene.camera[1]) * d / focal;
  const float lz = kind[1] - d;
  const float r = std::sqrt(lx * lx + ly * ly + lz * lz);
  const float falloff = std::max(1 - r / extra[3], 0.0F);
  const float facing = (lx * surface.normal[0] + ly * surface.normal[1] + lz * surface.normal[2]) /
                       std::max(r, 1.0F);
  // A surface turned away still gets 0.2 of the light and one facing it gets 1. Squaring the
  // falloff softens the outer rim.
  const float light = (0.8F * std::max(facing, 0.0F) + 0.2F) * strength * falloff * falloff;
  const Rgb& colour = kind[2] > 0 ? kExplosionLightColour : kShotLightColour;
  for (int k = 0; k < 3; ++k) m[k] += light * colour[k] * 1.2F;
}

// Applies the items in array order to a running colour, so later ones act on the result of earlier
// ones. Rings and heat read their shifted colour from the image, not from that result.
Rgb scene_channel(const SceneFxFrame& scene, const ScalarImage& image,
                  const ScalarSurfaces& surfaces, uint32_t x, uint32_t y) {
  PixelSurface surface;
  if (const SurfaceSample* sample = surfaces.valid(image, x, y)) {
    surface = {sample->attributes[3],
               {sample->attributes[0], sample->attributes[1], sample->attributes[2]}};
  }
  const float d = surface.depth;
  const float s = static_cast<float>(image.scale);
  const float fx = static_cast<float>(x);
  const float fy = static_cast<float>(y);
  const Rgb current = image.pixel(x, y);
  Rgb m = image.sample(fx, fy, current);

  const int count = item_count(scene.camera[3]);
  for (int i = 0; i < count; ++i) {
    const auto& [position, kind, extra] = scene.items[i];
    const float c = fx - position[0];
    const float dy = fy - position[1];
    const float radius = position[2];
    const float e = position[3];
    const float type = kind[0];
    const float z = kind[1];
    const float age = kind[2];
    const float reach = 4 * s + radius;
    // A cheap box test before the square root: radius 10 at scale 1 reaches 14 pixels, or 70
    // vertically for rain.
    if (std::abs(c) > reach || std::abs(dy) > reach * (type == kRain ? kRainStretch : 1)) {
      continue;
    }
    if (type == kLight) {
      add_light(scene, kind, extra, e, fx, fy, surface, m);
      continue;
    }
    if (d > 0 && z > d + kBehindSurface) continue;
    // Dividing dy squared by 25 shrinks vertical distance fivefold, matching the rain's longer
    // reach.
    const float g = std::sqrt(c * c + dy * dy / (type == kRain ? 25.0F : 1.0F));
    if (type == kRing) {
      // Strongest at the radius and fading on both sides: radius 50 has a band of 4 pixels, so a
      // distance of 52 gives 0.5.
      const float ring = std::max(1 - std::abs(g - radius) / std::max(0.08F * radius, 2 * s), 0.0F);
      const float w = e * ring;
      // Dividing by the distance makes the shift at most 3 x w x scale pixels along the line from
      // the ring's centre.
      const float k2 = 3 * w * s / std::max(g, 1.0F);
      const Rgb p = image.sample(fx + c * k2, fy + dy * k2, current);
      for (int k = 0; k < 3; ++k) m[k] = m[k] * (1 - ring / 2) + p[k] * ring / 2 + 0.1F * w;
    } else if (type == kHeat) {
      // A surface at the player's own depth (the ship) is not hazed.
      if (d > 0 && extra[1] > std::abs(d - extra[0])) continue;
      const float g2 = std::max(1 - g / std::max(0.5F, radius), 0.0F);
      const float w = e * g2;
      const float b = std::max(radius, 1.0F);
      const float u = c / b;
      const float v = dy / b;
      // Names the mixed pixels that must not be dragged into the haze: surfaces nearer than the
      // heat, and those around the depth extra[0].
      const auto shielded = [&](uint32_t mx, uint32_t my) {
        const SurfaceSample* mixed = surfaces.valid(image, mx, my);
        if (mixed == nullptr) return false;
        const float depth = mixed->attributes[3];
        return depth < z - kBehindSurface || std::abs(depth - extra[0]) < extra[1];
      };
      const Rgb p = image.sample(fx + 6 * s * std::sin(4 * u + 3 * v - 8 * age),
                                 fy + 4 * s * std::cos(4 * v - 2 * u - 6 * age), current, shielded);
      for (int k = 0; k < 3; ++k) m[k] = m[k] * (1 - w) + p[k] * w;
    } else if (type == kDebris) {
      const float angle = 11 * age;
      const float cs = std::cos(angle);
      const float sn = std::sin(angle);
      // The larger of the two turned offsets gives a square with half side equal to the radius,
      // spinning with age.
      const float h = std::max(std::abs(c * cs - dy * sn), std::abs(c * sn + dy * cs));
      // Fades the edge over half a scaled pixel: radius 4 and h = 3.75 at scale 1 give a coverage
      // of 0.5.
      const float w = e * std::clamp((radius - h) / std::max(s / 2, 0.5F), 0.0F, 1.0F);
      for (int k = 0; k < 3; ++k) m[k] = m[k] * (1 - w) + w * extra[k];
    } else {
      const float g2 = std::max(1 - g / std::max(0.5F, radius), 0.0F);
      for (int k = 0; k < 3; ++k) m[k] += e * g2 * g2 * extra[k];
    }
  }
  return {std::clamp(m[0], 0.0F, 1.0F), std::clamp(m[1], 0.0F, 1.0F), std::clamp(m[2], 0.0F, 1.0F)};
}

}  // namespace detail

using detail::depth_ambient;
using detail::depth_channel;
using detail::global_channel;
using detail::scene_channel;

// The shared row loop: the copy, then every non-HUD pixel's answer written as int(v x 255 + 0.5).
template <typename Pixel>
void run(const Framebuffer& frame, std::vector<uint8_t>& rgba, const Pixel& pixel) {
  // All reads go to this copy, so pixels already written do not leak into later samples and the
  // row order does not matter.
  const std::vector<uint8_t> copy = rgba;
  const ScalarImage image{copy.data(),  frame.layer_tags.data(),  frame.pixels.data(), frame.width,
                          frame.height, std::max(frame.scale, 1U)};
  for (uint32_t y = 0; y < image.height; ++y) {
    for (uint32_t x = 0; x < image.width; ++x) {
      if (image.hud(x, y)) continue;
      const std::optional<Rgb> value = pixel(image, x, y);
      // No value leaves the pixel's bytes untouched; alpha is not written in either case.
      if (!value) continue;
      uint8_t* p = &rgba[4 * image.at(x, y)];
      for (int k = 0; k < 3; ++k) {
        const float v = (*value)[k];
        // The comparison sends NaN to 0 as well, which keeps the cast below defined.
        const float clamped = v > 0 ? std::min(v, 1.0F) : 0.0F;
        p[k] = static_cast<uint8_t>(clamped * 255.0F + 0.5F);
      }
    }
  }
}

// The depth pass: each pixel with a valid surface at its occlusion factor times its focus blur,
// clamped.
inline void run_depth(const DepthEnhancements& settings, const Framebuffer& frame,
                      const SurfaceBuffer& surfaces, std::vector<uint8_t>& rgba) {
  // Zero offsets: the buffer's first sample belongs to the frame's first pixel.
  const ScalarSurfaces view{&surfaces, 0, 0};
  run(frame, rgba, [&](const ScalarImage& image, uint32_t x, uint32_t y) -> std::optional<Rgb> {
    const SurfaceSample* surface = view.valid(image, x, y);
    // The early return also guards the two calls below, which divide by the surface's depth.
    if (surface == nullptr) return std::nullopt;
    const float factor = depth_ambient(settings, image, view, x, y, *surface);
    const Rgb b = depth_channel(settings, image, view, x, y, *surface);
    return Rgb{std::clamp(factor * b[0], 0.0F, 1.0F), std::clamp(factor * b[1], 0.0F, 1.0F),
               std::clamp(factor * b[2], 0.0F, 1.0F)};
  });
}

}  // namespace zorvane::render::reference
