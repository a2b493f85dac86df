// The cached RGBA picture of a menu-only frame: rebuilt only when the palette indices or the
// colours they name changed, so a menu that stands still costs one comparison per frame.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "render/software/rgba8.h"

namespace zorvane::app {

class PlainUiPixels {
 public:
  // True when the RGBA pixels were rebuilt, false when the frame and its colours are those of
  // the cached picture. Indices past the palette (or past 256 entries) show opaque black.
  // Throws std::invalid_argument "Plain UI pixel extent mismatch" when a side is 0 or `indices`
  // is not width x height long; the cache is then left as it was.
  bool update(uint32_t width, uint32_t height, std::span<const uint8_t> indices,
              std::span<const render::Rgba8> palette);

  // The next update rebuilds whatever it is given.
  void invalidate() { valid_ = false; }

  bool valid() const { return valid_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  // R, G, B, 255 per pixel.
  const std::vector<uint8_t>& rgba() const { return rgba_; }

 private:
  bool valid_ = false;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  // Bytes R, G, B, 255 of each index, in memory order.
  std::array<uint32_t, 256> colours_{};
  std::vector<uint8_t> indices_;
  std::vector<uint8_t> rgba_;
};

}  // namespace zorvane::app
