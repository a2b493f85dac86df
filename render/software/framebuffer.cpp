#include "render/software/framebuffer.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

#include "render/software/raster_commands.h"

namespace zorvane::render {

namespace {

constexpr uint8_t kOverlayTag = static_cast<uint8_t>(PixelLayer::Overlay);

}  // namespace

Framebuffer::Framebuffer(uint32_t logical_width, uint32_t logical_height, uint32_t scale_factor)
    : scale(std::max<uint32_t>(scale_factor, 1)) {
  width = logical_width * scale;
  height = logical_height * scale;
  pixels.assign(size_t{width} * height, 0);
}

void Framebuffer::record_solid(uint32_t left, uint32_t top, uint32_t size, uint8_t index,
                               uint8_t tag) {
  RasterCommand command;
  command.left = static_cast<int32_t>(left);
  command.top = static_cast<int32_t>(top);
  command.right = static_cast<int32_t>(left + size);
  command.bottom = static_cast<int32_t>(top + size);
  command.even = index;
  command.odd = index;
  command.tag = tag;
  recorder->add(command);
}

void Framebuffer::put_block(uint32_t x, uint32_t y, uint8_t index, uint8_t tag) {
  for (uint32_t row = y; row < y + scale; ++row) {
    const size_t first = size_t{row} * width + x;
    for (size_t i = first; i < first + scale; ++i) put(i, index, tag);
  }
}

void Framebuffer::set(int32_t x, int32_t y, uint8_t index) {
  if (!contains_logical(x, y)) return;
  const uint8_t tag = stored_tag(kOverlayTag);
  const auto px = static_cast<uint32_t>(x) * scale;
  const auto py = static_cast<uint32_t>(y) * scale;
  if (recorder != nullptr) {
    record_solid(px, py, scale, index, tag);
    return;
  }
  put_block(px, py, index, tag);
}

void Framebuffer::set_stored(uint32_t x, uint32_t y, uint8_t index, PixelLayer layer) {
  if (x >= width || y >= height) return;
  const uint8_t tag = stored_tag(static_cast<uint8_t>(layer));
  if (recorder != nullptr) {
    record_solid(x, y, 1, index, tag);
    return;
  }
  put(size_t{y} * width + x, index, tag);
}

void Framebuffer::set_indexed_row(int32_t x, int32_t y, std::span<const uint8_t> row) {
  if (y < 0 || y >= int64_t{logical_height()}) return;
  // Entries left of column 0 or right of the last column are clipped away.
  const int64_t first = std::max<int64_t>(0, -int64_t{x});
  const int64_t last =
      std::min<int64_t>(static_cast<int64_t>(row.size()), int64_t{logical_width()} - x);
  if (scale == 1 && recorder == nullptr) {
    const uint8_t tag = stored_tag(kOverlayTag);
    const size_t base = size_t(y) * width;
    for (int64_t i = first; i < last; ++i) {
      if (row[i] != 0) put(base + static_cast<size_t>(x + i), row[i], tag);
    }
    return;
  }
  for (int64_t i = first; i < last; ++i) {
    if (row[i] != 0) set(static_cast<int32_t>(x + i), y, row[i]);
  }
}

void Framebuffer::set_solid_indexed_row(int32_t x, int32_t y, uint32_t count, uint8_t index) {
  if (y < 0 || y >= int64_t{logical_height()}) return;
  const int64_t first = std::max<int64_t>(x, 0);
  const int64_t last = std::min<int64_t>(int64_t{x} + count, logical_width());
  if (first >= last) return;
  if (scale == 1 && recorder == nullptr) {
    const uint8_t tag = stored_tag(kOverlayTag);
    const size_t begin = size_t(y) * width + static_cast<size_t>(first);
    const size_t end = begin + static_cast<size_t>(last - first);
    std::fill(pixels.begin() + begin, pixels.begin() + end, index);
    if (coverage_enabled) std::fill(coverage.begin() + begin, coverage.begin() + end, 1);
    if (!dither_pairs.empty())
      std::fill(dither_pairs.begin() + begin, dither_pairs.begin() + end, 0);
    if (tags_enabled) std::fill(layer_tags.begin() + begin, layer_tags.begin() + end, tag);
    return;
  }
  for (int64_t px = first; px < last; ++px) set(static_cast<int32_t>(px), y, index);
}

void Framebuffer::enable_layer_tags(bool on) {
  if (on == tags_enabled) return;
  tags_enabled = on;
  if (on) {
    layer_tags.assign(pixels.size(), 0);
  } else {
    layer_tags.clear();
    layer_tags.shrink_to_fit();
  }
}

void Framebuffer::enable_dither_pairs(bool on) {
  if (on) {
    if (dither_pairs.empty()) dither_pairs.assign(pixels.size(), 0);
  } else {
    dither_pairs.clear();
    dither_pairs.shrink_to_fit();
  }
}

void Framebuffer::begin_write_coverage() {
  coverage.assign(pixels.size(), 0);
  coverage_enabled = true;
}

void Framebuffer::resize(uint32_t logical_width, uint32_t logical_height) {
  const uint32_t new_width = logical_width * scale;
  const uint32_t new_height = logical_height * scale;
  if (new_width == width && new_height == height) return;
  width = new_width;
  height = new_height;
  const size_t count = size_t{width} * height;
  pixels.assign(count, 0);
  // Nothing was drawn into the new image yet, but the driver must not mistake it for holes.
  if (coverage_enabled) coverage.assign(count, 1);
  if (!dither_pairs.empty()) dither_pairs.assign(count, 0);
  if (tags_enabled) layer_tags.assign(count, 0);
}

void Framebuffer::copy_pixels_from(const Framebuffer& other) {
  if (&other == this) return;
  // Copying a plane of another size would break the planes' invariant and let later writes
  // run past the end of the smaller planes.
  if (other.pixels.size() != pixels.size() ||
      (!other.dither_pairs.empty() && other.dither_pairs.size() != pixels.size())) {
    throw std::invalid_argument("framebuffer copy needs a source of the same size");
  }
  pixels = other.pixels;
  dither_pairs = other.dither_pairs;
  if (coverage_enabled) coverage.assign(pixels.size(), 1);
  if (tags_enabled) {
    if (other.tags_enabled && other.layer_tags.size() == pixels.size()) {
      layer_tags = other.layer_tags;
    } else {
      layer_tags.assign(pixels.size(), 0);
    }
  }
}

void Framebuffer::set_logical_dither_pair(int32_t x, int32_t y, uint16_t value) {
  if (dither_pairs.empty()) return;
  const auto px = static_cast<uint32_t>(x) * scale;
  const auto py = static_cast<uint32_t>(y) * scale;
  for (uint32_t row = py; row < py + scale; ++row) {
    std::fill_n(dither_pairs.begin() + static_cast<ptrdiff_t>(size_t{row} * width + px), scale,
                value);
  }
}

}  // namespace zorvane::render
