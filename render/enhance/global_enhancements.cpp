#include "render/enhance/global_enhancements.h"

#include <cmath>
#include <numbers>

#include "render/enhance/enhancement_colours.h"

namespace zorvane::render {
namespace {

// Bit positions of the two-bit levels.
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

constexpr float kDiagonal = 0.7071F;

float level(uint32_t flags, unsigned shift) {
  return static_cast<float>((flags >> shift) & 3) / 3.0F;
}

// The part of each channel above `threshold`.
Rgb above(const Rgb& c, float threshold) {
  return {std::max(c[0] - threshold, 0.0F), std::max(c[1] - threshold, 0.0F),
          std::max(c[2] - threshold, 0.0F)};
}

void add(Rgb& to, const Rgb& c, float weight) {
  for (int k = 0; k < 3; ++k) to[k] += c[k] * weight;
}

// The film grain's noise, -0.5 to 0.5, the same for the three channels; it holds for one
// 24th of a second on a cell of scale x scale pixels.
float grain_noise(uint32_t x, uint32_t y, uint32_t scale, float time) {
  const auto tick = static_cast<uint32_t>(static_cast<int64_t>(std::floor(24 * time)));
  uint32_t h = 1973U * (x / scale) + 9277U * (y / scale) + 26699U * tick;
  h ^= h >> 13;
  h *= 1274126177U;
  h ^= h >> 16;
  return static_cast<float>(h & 1023) / 1023.0F - 0.5F;
}

struct Lens {
  const EnhancementImage& image;
  Rgb current;
  float px;
  float py;

  Rgb at(float x, float y) const { return image.sample(x, y, current); }
};

}  // namespace

Rgb global_channel(uint32_t flags, const EnhancementImage& image, uint32_t x, uint32_t y,
                   float time) {
  const float w = static_cast<float>(image.width);
  const float h = static_cast<float>(image.height);
  const float s = static_cast<float>(image.scale);
  const float fx = static_cast<float>(x);
  const float fy = static_cast<float>(y);
  const float u = (fx + 0.5F) * 2 / w - 1;
  const float v = (fy + 0.5F) * 2 / h - 1;
  const float r2 = u * u + v * v;
  Lens lens{image, image.pixel(x, y), fx, fy};

  if (const float l = level(flags, kCurvature); l > 0) {
    lens.px += l * r2 * u * w * 0.035F;
    lens.py += l * r2 * v * h * 0.035F;
  }
  if (const float l = level(flags, kHeatHaze); l > 0) {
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
    for (int k = 0; k < 3; ++k) c[k] += 0.65F * l * (c[k] - mean[k]);
  }
  if (const float l = level(flags, kHalation); l > 0) {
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
    for (int k = 0; k < 3; ++k) c[k] += l * kHalationColour[k] * rings[k] / 8;
  }
  if (const float l = level(flags, kRadialBlur); l > 0) {
    const float dx = px - w / 2;
    const float dy = py - h / 2;
    Rgb mean{};
    for (int n = 1; n <= 4; ++n) {
      const float f = 0.012F * static_cast<float>(n) * l;
      add(mean, lens.at(px - f * dx, py - f * dy), 0.25F);
    }
    for (int k = 0; k < 3; ++k) c[k] = c[k] * (1 - 0.65F * l) + 0.65F * l * mean[k];
  }
  if (const float l = level(flags, kAnamorphicFlare); l > 0) {
    Rgb flare{};
    for (int n = 1; n <= 6; ++n) {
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
      const float f = 0.055F * static_cast<float>(n);
      add(shafts, above(lens.at(px + f * (tx - px), py + f * (ty - py)), 0.72F), 1 - f);
    }
    for (int k = 0; k < 3; ++k) c[k] += 0.14F * l * shafts[k];
  }
  if (const float l = level(flags, kLensGhosts); l > 0) {
    Rgb ghosts{};
    const float scales[3] = {-0.35F, -0.7F, -1.05F};
    for (int n = 0; n < 3; ++n) {
      const float k = scales[n];
      add(ghosts, above(lens.at(w / 2 + k * (px - w / 2), h / 2 + k * (py - h / 2)), 0.8F),
          1.0F / static_cast<float>(n + 1));
    }
    for (int k = 0; k < 3; ++k) c[k] += l * kLensGhostColour[k] * ghosts[k];
  }
  if (const float l = level(flags, kVignette); l > 0) {
    const float factor = 1 - l * std::min(0.36F * r2, 1.0F);
    for (float& channel : c) channel *= factor;
  }
  if (const float l = level(flags, kFilmGrain); l > 0) {
    const float grain = 0.065F * l * grain_noise(x, y, image.scale, time);
    for (float& channel : c) channel += grain;
  }
  if (const float l = level(flags, kScanlines); l > 0) {
    const float factor =
        1 - l * (0.1F + 0.1F * std::sin(std::numbers::pi_v<float> * (fy + 0.5F) / s));
    for (float& channel : c) channel *= factor;
  }
  return {std::clamp(c[0], 0.0F, 1.0F), std::clamp(c[1], 0.0F, 1.0F), std::clamp(c[2], 0.0F, 1.0F)};
}

void apply_global_enhancements(uint32_t flags, const Framebuffer& frame, std::vector<uint8_t>& rgba,
                               std::vector<uint8_t>& scratch, float time, RowWorkers* workers) {
  const uint32_t masked = flags & kGlobalEnhancementMask;
  if (masked == 0 || frame.width == 0 || frame.height == 0) return;
  run_enhancement(frame, rgba, scratch, workers,
                  [&](const EnhancementImage& image, uint32_t x, uint32_t y) {
                    return std::optional<Rgb>(global_channel(masked, image, x, y, time));
                  });
}

}  // namespace zorvane::render
