// What span emission (GpuClip::enqueue_spans) reads and writes besides the clipped polygons:
// the painter order it walks, the span command it writes per face and raster row (the
// rasteriser's 96-byte raster command, whose bytes it reads unchanged), and the limits of one
// call.
#pragma once

#include <SDL3/SDL_gpu.h>

#include <cstddef>
#include <cstdint>

#include "render/software/raster_commands.h"

namespace zorvane::render {

// The painter order of a GpuBsp call: its ordered-face and results buffers, the tree's first
// slot, its face count (1..65,536) and the tree's index.
struct GpuSpanOrder {
  SDL_GPUBuffer* ordered = nullptr;
  SDL_GPUBuffer* results = nullptr;
  uint32_t first = 0;
  uint32_t count = 0;
  uint32_t tree = 0;
};

namespace span {

// One span command: a raster row of one face, as the row-span rasteriser draws it.
using Command = RasterCommand;

static_assert(sizeof(Command) == 96);
static_assert(offsetof(Command, left) == 0 && offsetof(Command, bottom) == 12);
static_assert(offsetof(Command, even) == 16 && offsetof(Command, tag) == 28);
static_assert(offsetof(Command, texture_offset) == 32 && offsetof(Command, colour_base) == 44);
static_assert(offsetof(Command, u) == 48 && offsetof(Command, dv) == 60);
static_assert(offsetof(Command, surface) == 64);
static_assert(offsetof(Command, has_surface) == 80 && offsetof(Command, scroll_y) == 92);

// Flag bits of an untextured material's scroll_y.
inline constexpr uint32_t kInteriorOnly = 1u << 0;
inline constexpr uint32_t kOutlineShift = 1;  // outline mode in bits 1-8
inline constexpr uint32_t kLeftEdgeBand = 1u << 16;
inline constexpr uint32_t kWave = 1u << 17;
inline constexpr uint32_t kCoverageMask = 1u << 18;

// Span commands of one call: as many as one storage binding holds.
inline constexpr uint64_t kCommandLimit = 1398101;
inline constexpr uint32_t kOrderFaceLimit = 65536;
inline constexpr uint32_t kRenderScaleLimit = 10;
inline constexpr uint32_t kRasterSideLimit = 32767;

// The bytes of a row of coverage bits: one bit per pixel, whole 32-bit words.
inline constexpr uint32_t mask_stride(uint32_t width) {
  return ((width + 31) >> 3) & 0x1FFC;
}

}  // namespace span
}  // namespace zorvane::render
