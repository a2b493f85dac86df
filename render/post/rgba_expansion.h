// Turns a palette-indexed framebuffer into the RGBA frame the window presents (width x height x
// 4 bytes, R, G, B, A), and the luma plane the window's FXAA pass starts from.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "render/software/framebuffer.h"
#include "render/software/rgba8.h"
#include "render/workers/row_workers.h"

namespace zorvane::render {

// Frames above this many pixels are expanded on the row workers; smaller ones are not worth
// waking them for.
inline constexpr size_t kParallelExpansionPixels = 0x40000;

// `output` is resized to the pixel count x 4. Indices past the palette's end read its last
// entry. At scale 2 and above, a pixel carrying a dither pair (and tagged as a model pixel when
// tags are on) is blended 50/50 with its second colour, rounding up; alpha stays the first's.
// An empty palette throws std::invalid_argument "framebuffer palette is empty" before anything
// is written.
void expand_rgba(const Framebuffer& frame, std::vector<uint8_t>& output,
                 std::span<const Rgba8> palette);
// The same bytes; frames above kParallelExpansionPixels are split by rows over `workers`.
void expand_rgba(const Framebuffer& frame, std::vector<uint8_t>& output,
                 std::span<const Rgba8> palette, RowWorkers& workers);
// Through the 16-colour preview palette.
void expand_rgba(const Framebuffer& frame, std::vector<uint8_t>& output);

// Rows [first, end) of an RGBA frame `width` pixels wide into `luma` (one value per pixel, same
// stride): (77 R + 150 G + 29 B) >> 8. A row job for RowWorkers::parallel_rows.
void luma_rows(std::span<const uint8_t> rgba, uint32_t width, uint32_t first, uint32_t end,
               std::span<uint16_t> luma);

}  // namespace zorvane::render
