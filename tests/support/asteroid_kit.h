// Flat asteroid textures the "3D ASTEROIDS" option recognises, and the cartridge-style models
// that draw them, for tests of the recognition and of the draws that use it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "assets/shape.h"
#include "render/software/render_pose.h"
#include "tests/support/model_kit.h"

namespace zorvane::render::testing {

inline constexpr uint16_t kAsteroidTextureId = 0x4001;
inline constexpr uint8_t kAsteroidTextureColour = 15;  // the texture's entry in flat_shape's

// A disc of texels on a clear square, with ten texels of row `row` from column `column` replaced
// by `chosen`: values found by a meet-in-the-middle search over FNV-1a so that the image hashes
// to one of the built-in models' recognition hashes.
inline assets::TextureImage asteroid_texture(uint32_t size, double radius, uint32_t row,
                                             uint32_t column, const std::vector<uint8_t>& chosen) {
  assets::TextureImage t = texture(kAsteroidTextureId, size, size, 0);
  const double c = (size - 1) / 2.0;
  for (uint32_t y = 0; y < size; ++y) {
    for (uint32_t x = 0; x < size; ++x) {
      if ((x - c) * (x - c) + (y - c) * (y - c) <= radius * radius) {
        t.pixels[y * size + x] = static_cast<uint8_t>(1 + (x * 7 + y * 3) % 14);
      }
    }
  }
  std::copy(chosen.begin(), chosen.end(), t.pixels.begin() + row * size + column);
  return t;
}

// The grey asteroid's 32 x 32 texture.
inline assets::TextureImage grey_asteroid_texture() {
  return asteroid_texture(32, 13, 16, 11, {9, 9, 7, 9, 5, 1, 1, 5, 4, 11});
}

// A cartridge asteroid drawn as a sprite model of `texture`.
inline assets::Shape sprite_asteroid(const assets::TextureImage& texture) {
  assets::Shape shape = flat_shape({});
  shape.colours.push_back(kAsteroidTextureId);
  shape.textures = {texture};
  return shape;
}

inline RenderPose sprite_asteroid_pose(int16_t size = 100, double z = 1000) {
  RenderPose pose = front_pose(z);
  pose.sprite_model = true;
  pose.sprite_colour = kAsteroidTextureColour;
  pose.sprite_size = size;
  return pose;
}

}  // namespace zorvane::render::testing
