/*
 * Finds the colour for a direction and mixes a found colour into a pixel. A direction is projected
 * into the background image, and one that misses it falls back to a 16-band gradient averaged from
 * that same image. Mixing tints the found colour by material, then weights it against the pixel in
 * integer percent.
 */
#include "render/raylight/reflection_colours.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace zorvane::render {

namespace {

constexpr Rgba8 kBlack{0, 0, 0, 255};

Rgba8 background_pixel(const Framebuffer& background, std::span<const Rgba8> palette, size_t i) {
  if (background.tags_enabled && !reflects(background.layer_tags[i])) return kBlack;
  return palette[background.pixels[i]];
}

// One channel after the material's tint; integer divisions truncate.
uint32_t tinted(uint32_t channel, uint8_t surface, uint32_t material, uint32_t fixed_tint) {
  // The multiply and shift scale surface by about 0.749, so the factor runs from 64 for surface 0
  // to 255 for surface 255: a black surface still passes a quarter of the channel. The largest
  // product fits in 32 bits.
  if (material == 1) return ((((surface * 6283327U) >> 23) + 64) * channel) / 255;
  if (material == 2 || material == 3) return channel * fixed_tint / 255;
  return channel;
}

}  // namespace

SkyGradient make_sky_gradient(const Framebuffer* background, std::span<const Rgba8> palette) {
  SkyGradient sky;
  sky.fill(kBlack);
  if (background == nullptr || background->width == 0 || background->height == 0) return sky;
  const uint64_t width = background->width, height = background->height;
  for (uint64_t band = 0; band < sky.size(); ++band) {
    // Samples the middle of each band: with height 224, band 0 reads row 7 and band 15 row 217.
    // The row stays below height even for images with fewer than 16 rows.
    const uint64_t row = ((2 * band + 1) * height) >> 5;
    uint32_t r = 0, g = 0, b = 0;
    for (uint64_t k = 0; k < 32; ++k) {
      const uint64_t column = ((2 * k + 1) * width) >> 6;
      const Rgba8 c = background_pixel(*background, palette, row * width + column);
      r += c.r;
      g += c.g;
      b += c.b;
    }
    sky[band] = {static_cast<uint8_t>(r >> 5), static_cast<uint8_t>(g >> 5),
                 static_cast<uint8_t>(b >> 5), 255};
  }
  return sky;
}

Rgba8 sky_colour(const SkyGradient& sky, const shadows::Vec3& w) {
  const double position = std::floor((w.y * 0.5 + 0.5) * 16);
  // The negated test also catches NaN, which must not reach the cast. Straight down, w.y = 1 gives
  // 16 and is clamped to 15.
  if (!(position > 0)) return sky[0];
  return sky[static_cast<size_t>(std::min(position, 15.0))];
}

Rgba8 BackgroundView::colour(const shadows::Vec3& w) const {
  // Directions sideways or backwards have no image point, and the bound keeps the divisions away
  // from zero.
  if (background != nullptr && w.z > 1e-6) {
    const double x = offset_x + focal_x * w.x / w.z + center_x;
    const double y = offset_y + focal_y * w.y / w.z + center_y;
    if (x >= 0 && y >= 0 && x < background->width && y < background->height) {
      const size_t i = static_cast<size_t>(y) * background->width + static_cast<size_t>(x);
      return background_pixel(*background, palette, i);
    }
  }
  return sky_colour(sky, w);
}

ReflectionMix reflection_mix(Rgba8 found, Rgba8 surface, uint32_t material, uint32_t strength) {
  // Without the cap, 100 - s would wrap around in unsigned arithmetic.
  const uint32_t s = std::min(strength, 100U);
  const uint32_t warm[2][3] = {{255, 223, 148}, {249, 204, 187}};  // materials 2 and 3
  const uint32_t* fixed_tint = material == 3 ? warm[1] : warm[0];
  // The 50 makes the later division by 100 round to nearest: strength 30, an untinted 200 and a
  // pixel of 101 give (7070 + 6050) / 100 = 131.
  return {{s * tinted(found.r, surface.r, material, fixed_tint[0]) + 50,
           s * tinted(found.g, surface.g, material, fixed_tint[1]) + 50,
           s * tinted(found.b, surface.b, material, fixed_tint[2]) + 50},
          100 - s};
}

std::array<uint8_t, 3> blend_reflection(std::span<const uint8_t, 3> pixel, Rgba8 found,
                                        Rgba8 surface, uint32_t material, uint32_t strength) {
  std::array<uint8_t, 3> out{pixel[0], pixel[1], pixel[2]};
  mix_reflection(out.data(), reflection_mix(found, surface, material, strength));
  return out;
}

}  // namespace zorvane::render
