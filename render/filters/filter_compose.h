// The two ends of the 2D filter on a frame, in their fast forms: the source plane of logical
// pixels whose whole block is pixel art, and the compose of the scaled plane back into the frame.
// Both give the plain forms' bytes.
#pragma once

#include <array>
#include <cstdint>

#include "render/software/framebuffer.h"

namespace zorvane::render {

// Every palette index's opaque ARGB pixel, indices past the palette taking its last entry.
using PaletteArgb = std::array<uint32_t, 256>;

// Logical rows [first, end) of the source plane (`width` logical pixels a row): the palette
// colour of the block's top-left pixel where every pixel of the block is pixel art, else 0.
void build_filter_source(const Framebuffer& frame, const PaletteArgb& palette, uint32_t width,
                         uint32_t first, uint32_t end, uint32_t* source);

// Physical rows [first, end) of the frame from the scaled plane at a frame scale above 1: each
// pixel-art pixel takes the nearest sample (magenta with `highlight`), blended by its alpha;
// samples of alpha 0 leave the pixel.
void compose_filtered_rows(const Framebuffer& frame, const uint32_t* plane, uint32_t plane_width,
                           uint32_t factor, bool highlight, uint32_t first, uint32_t end,
                           uint8_t* rgba);

}  // namespace zorvane::render
