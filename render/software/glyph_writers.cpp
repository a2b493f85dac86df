// The two one-bit glyph writers of the framebuffer. Drawn directly they go through `set`, so the
// scale, the tags and the coverage follow the usual rules; recorded they become one glyph
// command each, which both replays sample with the same row and column arithmetic.
#include <cstddef>

#include "render/software/framebuffer.h"
#include "render/software/raster_commands.h"

namespace zorvane::render {

namespace {

constexpr uint8_t kGlyphTag = static_cast<uint8_t>(PixelLayer::Overlay);

RasterCommand glyph_command(const Framebuffer& target, int32_t x, int32_t y, uint32_t width,
                            uint32_t height, uint8_t colour, RasterKind kind) {
  const auto s = static_cast<int32_t>(target.scale);
  RasterCommand command;
  command.left = x * s;
  command.top = y * s;
  command.right = (x + static_cast<int32_t>(width)) * s;
  command.bottom = (y + static_cast<int32_t>(height)) * s;
  command.even = colour;
  command.tag = target.stored_tag(kGlyphTag);
  command.u = command.left;
  command.v = command.top;
  command.du = s;
  command.dv = static_cast<int32_t>(height);
  command.textured = static_cast<uint32_t>(kind);
  return command;
}

}  // namespace

void Framebuffer::glyph8(int32_t x, int32_t y, std::span<const uint8_t> bytes, uint8_t colour,
                         uint32_t size) {
  if (bytes.size() != 8 || (size != 8 && size != 12)) return;
  if (recorder != nullptr) {
    RasterCommand command = glyph_command(*this, x, y, size, size, colour, RasterKind::kGlyph8);
    command.texture_offset = recorder->append_texels(bytes);
    recorder->add(command);
    return;
  }
  for (uint32_t i = 0; i < size; ++i) {
    const uint8_t row = bytes[8 * i / size];
    for (uint32_t j = 0; j < size; ++j) {
      if (((row >> (7 - 8 * j / size)) & 1U) != 0) {
        set(x + static_cast<int32_t>(j), y + static_cast<int32_t>(i), colour);
      }
    }
  }
}

void Framebuffer::glyph12(int32_t x, int32_t y, uint32_t width, std::span<const uint8_t> bytes,
                          uint8_t colour, uint32_t height) {
  if (bytes.size() != 24 || width < 1 || width > 16 || height < 2) return;
  if (recorder != nullptr) {
    RasterCommand command = glyph_command(*this, x, y, width, height, colour, RasterKind::kGlyph16);
    command.texture_offset = recorder->append_texels(bytes);
    recorder->add(command);
    return;
  }
  for (uint32_t i = 0; i < height; ++i) {
    // Height 12 draws the rows as stored; other heights sample them evenly, first and last kept.
    const size_t source = 11 * i / (height - 1);
    const auto word = static_cast<uint16_t>(bytes[2 * source] | (bytes[2 * source + 1] << 8));
    for (uint32_t j = 0; j < width; ++j) {
      if (((word >> (15 - j)) & 1U) != 0) {
        set(x + static_cast<int32_t>(j), y + static_cast<int32_t>(i), colour);
      }
    }
  }
}

}  // namespace zorvane::render
