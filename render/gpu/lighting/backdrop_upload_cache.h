// Which backdrop picture an upload slot's sky buffer holds, so that an unchanged picture is not
// uploaded again: a sealed picture by its seal, an unsealed one by a copy of its pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "render/backdrops/backdrop_image.h"

namespace zorvane::render::shadows {

struct BackdropUploadCache {
  uint64_t seal = 0;
  std::vector<uint32_t> pixels;  // kept only for an unsealed picture

  // Whether the slot holds `image`.
  bool matches(const BackdropImage& image) const;
  // Notes that the slot now holds `image`.
  void remember(const BackdropImage& image);
};

}  // namespace zorvane::render::shadows
