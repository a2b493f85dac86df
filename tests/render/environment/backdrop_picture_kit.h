// A backdrop picture for the tests of the backdrop forms: hashed texels with runs of equal and
// zero channels, so the blends meet every case of their rule.
#pragma once

#include <cstdint>

#include "render/backdrops/backdrop_image.h"

namespace zorvane::render::test {

inline BackdropImage hashed_backdrop_picture(uint32_t width, uint32_t height) {
  BackdropImage image{width, height, {}, 0};
  image.pixels.resize(size_t{width} * height);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    const auto v = static_cast<uint32_t>(i * 2654435761U);
    image.pixels[i] = (i % 5 == 0 ? v & 0x00FF00FFU : v) | 0xFF000000U;
  }
  return image;
}

}  // namespace zorvane::render::test
