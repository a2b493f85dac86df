#include "render/post/rgba_expansion.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "render/post/palette.h"

namespace zorvane::render {
namespace {

// Every byte value's colour, with the palette's clamping already applied, so the per-pixel work
// is one 4-byte copy whatever the palette's size.
using Lookup = std::array<Rgba8, 256>;

Lookup lookup_table(std::span<const Rgba8> palette) {
  Lookup table;
  for (size_t k = 0; k < table.size(); ++k) table[k] = palette[std::min(k, palette.size() - 1)];
  return table;
}

void require_palette(std::span<const Rgba8> palette) {
  if (palette.empty()) throw std::invalid_argument("framebuffer palette is empty");
}

// Pixels [first, end) of the frame: the lookup, then the dither-pair blend.
void expand_pixels(const Framebuffer& frame, const Lookup& table, uint8_t* out, size_t first,
                   size_t end) {
  end = std::min(end, frame.pixels.size());
  for (size_t i = first; i < end; ++i) std::memcpy(out + 4 * i, &table[frame.pixels[i]], 4);

  // At scale 1 a dither pair is a single pixel wide; blending it would only blur the picture.
  if (frame.scale < 2 || frame.dither_pairs.empty()) return;
  end = std::min(end, frame.dither_pairs.size());
  for (size_t i = first; i < end; ++i) {
    const uint16_t entry = frame.dither_pairs[i];
    if ((entry & kDitherPair) == 0) continue;
    // With tags on only model pixels (tag 0) are blended; HUD and world pixels stay crisp.
    if (frame.tags_enabled && (i >= frame.layer_tags.size() || frame.layer_tags[i] != 0)) continue;
    const Rgba8& second = table[entry & 0xFF];
    uint8_t* pixel = out + 4 * i;
    pixel[0] = static_cast<uint8_t>((pixel[0] + second.r + 1) >> 1);
    pixel[1] = static_cast<uint8_t>((pixel[1] + second.g + 1) >> 1);
    pixel[2] = static_cast<uint8_t>((pixel[2] + second.b + 1) >> 1);
  }
}

}  // namespace

void expand_rgba(const Framebuffer& frame, std::vector<uint8_t>& output,
                 std::span<const Rgba8> palette) {
  require_palette(palette);
  output.resize(frame.pixels.size() * 4);
  const Lookup table = lookup_table(palette);
  expand_pixels(frame, table, output.data(), 0, frame.pixels.size());
}

void expand_rgba(const Framebuffer& frame, std::vector<uint8_t>& output,
                 std::span<const Rgba8> palette, RowWorkers& workers) {
  require_palette(palette);
  if (frame.pixels.size() <= kParallelExpansionPixels) {
    expand_rgba(frame, output, palette);
    return;
  }
  output.resize(frame.pixels.size() * 4);
  if (frame.width == 0 || frame.height == 0) return;
  const Lookup table = lookup_table(palette);
  const size_t width = frame.width;
  uint8_t* out = output.data();
  workers.parallel_rows(frame.height, [&](uint32_t first, uint32_t end) {
    expand_pixels(frame, table, out, first * width, end * width);
  });
}

void expand_rgba(const Framebuffer& frame, std::vector<uint8_t>& output) {
  expand_rgba(frame, output, preview_palette());
}

void luma_rows(std::span<const uint8_t> rgba, uint32_t width, uint32_t first, uint32_t end,
               std::span<uint16_t> luma) {
  const size_t pixels = std::min(rgba.size() / 4, luma.size());
  const size_t stop = std::min(size_t{end} * width, pixels);
  for (size_t i = size_t{first} * width; i < stop; ++i) {
    const uint8_t* p = rgba.data() + 4 * i;
    luma[i] = static_cast<uint16_t>((77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8);
  }
}

}  // namespace zorvane::render
