// The frame copy's planes that the fast style rows read, built in the caller's scratch vector
// after the copy, and the blend that writes a row of styled colours into the frame.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/styles/style_kernels.h"

namespace zorvane::render {

// Bytes the planes take beyond the copy.
size_t style_plane_bytes(size_t pixels, uint32_t planes);

// Where each plane lies in `base` (style_plane_bytes long); the classes always.
struct WritablePlanes {
  uint8_t* classes = nullptr;
  uint8_t* luma = nullptr;
  uint8_t* channels[3] = {};
  uint8_t* glow[3] = {};

  StylePlanes view() const;
};
WritablePlanes carve_style_planes(uint8_t* base, size_t pixels, uint32_t planes);

// Copies rows [first, end) of the frame into `copy` (unless it is null) and fills their planes.
void build_style_rows(const uint8_t* rgba, const uint8_t* tags, uint32_t width, uint32_t first,
                      uint32_t end, uint8_t* copy, const WritablePlanes& planes);

// Blends `count` pixels: each pixel of a class with a style takes that class's styled colour at
// its strength (0 when the class has none: `styled` may then be null), HUD pixels and alpha stay
// as in `own`.
void blend_styled_span(const uint8_t* own, const uint8_t* classes, const uint32_t* model_styled,
                       int model_strength, const uint32_t* world_styled, int world_strength,
                       int64_t count, uint8_t* out);

}  // namespace zorvane::render
