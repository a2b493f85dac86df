// Where a reflected ray's colour comes from when it meets no caster, and how a found colour is
// tinted and blended into a frame pixel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "render/shadows/ray_records.h"
#include "render/software/framebuffer.h"
#include "render/software/rgba8.h"

namespace zorvane::render {

// Sixteen colours from the top of the background image to its bottom, indexed by the vertical
// component of a direction.
using SkyGradient = std::array<Rgba8, 16>;

// Background layers and the ground reflect; every other layer counts as black.
constexpr bool reflects(uint8_t tag) {
  return tag == 2 || tag == 3 || tag == 5;
}

// All opaque black without a background (or one with a zero side); otherwise band i averages 32
// pixels of row ((2i + 1) x height) >> 5. `palette` has 256 entries; the background's planes
// match its size.
SkyGradient make_sky_gradient(const Framebuffer* background, std::span<const Rgba8> palette);

// The sky entry of a direction: floor((w.y x 0.5 + 0.5) x 16), clamped to 0..15 (NaN gives 0).
Rgba8 sky_colour(const SkyGradient& sky, const shadows::Vec3& w);

// What the background image shows toward direction `w`, else the sky.
struct BackgroundView {
  const Framebuffer* background;  // may be null
  std::span<const Rgba8> palette;
  const SkyGradient& sky;
  double focal_x;
  double focal_y;  // already resolved: never 0
  double center_x;
  double center_y;
  int32_t offset_x;
  int32_t offset_y;

  Rgba8 colour(const shadows::Vec3& w) const;
};

// `pixel` blended with the tinted `found` colour at `strength` percent (at most 100); `surface`
// is the palette colour of the reflecting surface (read by material 1). Alpha stays the pixel's.
std::array<uint8_t, 3> blend_reflection(std::span<const uint8_t, 3> pixel, Rgba8 found,
                                        Rgba8 surface, uint32_t material, uint32_t strength);

// blend_reflection in two steps, for a found colour that many pixels share: the part of the sum
// that does not depend on the pixel (the tinted colour at the strength, plus the rounding), once;
// then each pixel in place.
struct ReflectionMix {
  std::array<uint32_t, 3> found_part;  // strength x tinted channel + 50
  uint32_t pixel_weight;               // 100 - strength
};
ReflectionMix reflection_mix(Rgba8 found, Rgba8 surface, uint32_t material, uint32_t strength);
inline void mix_reflection(uint8_t* pixel, const ReflectionMix& mix) {
  for (size_t k = 0; k < 3; ++k) {
    pixel[k] = static_cast<uint8_t>((pixel[k] * mix.pixel_weight + mix.found_part[k]) / 100);
  }
}

}  // namespace zorvane::render
