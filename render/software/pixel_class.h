// How the CPU frame passes read the layer tags: HUD and overlay pixels are never changed by an
// effect and lend their colour to none; the background, dust and alternate-layer pixels are the
// world; everything else (models, particles, textured spans, unknown tags) counts as a model.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "render/software/framebuffer.h"

namespace zorvane::render {

enum class PixelClass : uint8_t { kHud, kWorld, kModel };

constexpr PixelClass pixel_class(uint8_t tag) {
  switch (static_cast<PixelLayer>(tag)) {
    case PixelLayer::Overlay:
      return PixelClass::kHud;
    case PixelLayer::Background:
    case PixelLayer::Dust:
    case PixelLayer::ModelAlternate:
      return PixelClass::kWorld;
    default:
      return PixelClass::kModel;
  }
}

constexpr bool is_hud_tag(uint8_t tag) {
  return pixel_class(tag) == PixelClass::kHud;
}
constexpr bool is_world_tag(uint8_t tag) {
  return pixel_class(tag) == PixelClass::kWorld;
}

// The pixels drawn by the polygon renderer proper: flat models and textured spans.
constexpr bool is_polygon_tag(uint8_t tag) {
  return tag == static_cast<uint8_t>(PixelLayer::Model) ||
         tag == static_cast<uint8_t>(PixelLayer::Textured);
}

// The frame passes' common entry check: tags on, a scale, and the tag plane and the RGBA frame
// (4 bytes a pixel) both the frame's size.
inline bool frame_matches(const Framebuffer& frame, size_t rgba_bytes) {
  const size_t pixels = size_t{frame.width} * frame.height;
  return frame.tags_enabled && frame.scale != 0 && frame.layer_tags.size() == pixels &&
         rgba_bytes == pixels * 4;
}

}  // namespace zorvane::render
