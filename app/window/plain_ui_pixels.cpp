/*
 * Turns an indexed frame into opaque RGBA bytes through a 256-word colour table, and keeps the
 * indices and the table as the key that decides whether the next call can reuse the pixels.
 */
#include "app/window/plain_ui_pixels.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace zorvane::app {
namespace {

// Copying the bytes instead of shifting them keeps R first in memory on any byte order.
uint32_t packed(uint8_t r, uint8_t g, uint8_t b) {
  const uint8_t bytes[4] = {r, g, b, 255};
  uint32_t word = 0;
  std::memcpy(&word, bytes, sizeof(word));
  return word;
}

}  // namespace

bool PlainUiPixels::update(uint32_t width, uint32_t height, std::span<const uint8_t> indices,
                           std::span<const render::Rgba8> palette) {
  if (width == 0 || height == 0 || indices.size() != uint64_t{width} * height) {
    throw std::invalid_argument("Plain UI pixel extent mismatch");
  }
  std::array<uint32_t, 256> colours;
  colours.fill(packed(0, 0, 0));
  const size_t named = std::min<size_t>(palette.size(), colours.size());
  for (size_t i = 0; i < named; ++i) colours[i] = packed(palette[i].r, palette[i].g, palette[i].b);

  if (valid_ && width == width_ && height == height_ && colours == colours_ &&
      std::equal(indices.begin(), indices.end(), indices_.begin(), indices_.end())) {
    return false;
  }
  // Cleared before the vectors change: if an allocation throws midway, the next update rebuilds
  // instead of matching half-replaced data.
  valid_ = false;
  indices_.assign(indices.begin(), indices.end());
  rgba_.resize(indices.size() * 4);
  uint8_t* out = rgba_.data();
  for (const uint8_t index : indices_) {
    std::memcpy(out, &colours[index], 4);
    out += 4;
  }
  width_ = width;
  height_ = height;
  colours_ = colours;
  valid_ = true;
  return true;
}

}  // namespace zorvane::app
