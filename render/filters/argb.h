// The ARGB planes the 2D filters work on: unsigned 32-bit pixels, alpha in bits 24-31, red
// 16-23, green 8-15, blue 0-7; alpha 0 marks an empty pixel.
#pragma once

#include <cstdint>

#include "render/software/rgba8.h"

namespace zorvane::render {

constexpr uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return a << 24 | r << 16 | g << 8 | b;
}

// A palette entry as an opaque ARGB pixel.
constexpr uint32_t opaque_argb(Rgba8 colour) {
  return argb(255, colour.r, colour.g, colour.b);
}

constexpr uint32_t argb_alpha(uint32_t p) {
  return p >> 24;
}
constexpr uint32_t argb_red(uint32_t p) {
  return (p >> 16) & 0xFF;
}
constexpr uint32_t argb_green(uint32_t p) {
  return (p >> 8) & 0xFF;
}
constexpr uint32_t argb_blue(uint32_t p) {
  return p & 0xFF;
}

}  // namespace zorvane::render
