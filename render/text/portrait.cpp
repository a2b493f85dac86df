// The 32x40 character portraits beside the radio messages: 20 console 4bpp tiles, opaque.
#include <array>

#include "assets/rom_image.h"
#include "render/software/raster_commands.h"
#include "render/text/scaled_text_renderer.h"

namespace zorvane::render {

namespace {

constexpr uint32_t kPortraitBytes = 640;
constexpr int32_t kPortraitWidth = 32;
constexpr int32_t kPortraitHeight = 40;
constexpr uint32_t kTileColumnBytes = 160;  // five tiles of 32 bytes, stored column by column

// Pixel (column, row) of a portrait: bit 7 - column % 8 of the four plane bytes of its tile row.
uint8_t portrait_value(const std::array<uint8_t, kPortraitBytes>& bytes, int32_t column,
                       int32_t row) {
  const uint32_t tile =
      static_cast<uint32_t>(column / 8) * kTileColumnBytes + static_cast<uint32_t>(row / 8) * 32;
  const uint32_t line = tile + static_cast<uint32_t>(row % 8) * 2;
  const unsigned bit = 7 - static_cast<unsigned>(column % 8);
  uint8_t value = 0;
  const uint32_t planes[4] = {line, line + 1, line + 16, line + 17};
  for (unsigned plane = 0; plane < 4; ++plane) {
    value |= static_cast<uint8_t>(((bytes[planes[plane]] >> bit) & 1U) << plane);
  }
  return value;
}

}  // namespace

void ScaledTextRenderer::draw_face(uint8_t portrait, int32_t x, int32_t y, Framebuffer& target,
                                   uint8_t palette, bool second_set) const {
  const uint32_t set = second_set && symbols_.faces_alt != 0 ? symbols_.faces_alt : symbols_.faces;
  const uint32_t address = set + uint32_t{portrait} * kPortraitBytes;
  std::array<uint8_t, kPortraitBytes> bytes{};
  for (uint32_t i = 0; i < kPortraitBytes; ++i) bytes[i] = rom_.read8(address + i);

  const ScopedPixelLayer layer(target, PixelLayer::Overlay);
  if (target.recorder != nullptr) {
    const auto s = static_cast<int32_t>(target.scale);
    RasterCommand command;
    command.left = x * s;
    command.top = y * s;
    command.right = (x + kPortraitWidth) * s;
    command.bottom = (y + kPortraitHeight) * s;
    command.tag = static_cast<uint32_t>(PixelLayer::Overlay);
    command.texture_offset = target.recorder->append_texels(bytes);
    command.colour_base = palette;
    command.u = command.left;
    command.v = command.top;
    command.du = s;
    command.textured = static_cast<uint32_t>(RasterKind::kPortrait);
    target.recorder->add(command);
    return;
  }
  for (int32_t row = 0; row < kPortraitHeight; ++row) {
    for (int32_t column = 0; column < kPortraitWidth; ++column) {
      // Value 0 is the palette base, not transparent: the portrait covers its whole box.
      target.set(x + column, y + row,
                 static_cast<uint8_t>(palette + portrait_value(bytes, column, row)));
    }
  }
}

}  // namespace zorvane::render
