// ScaleFX: pixel art enlarged exactly three times, every output pixel a copy of a source pixel at
// most two steps away along a row or a column. Four analysis passes at source resolution, then an
// output pass that only copies; every pass is split by rows over the worker pool.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "render/filters/scalefx_formulas.h"
#include "render/workers/row_workers.h"

namespace zorvane::render {

// The four analysis planes, resized on every call; kept by the caller so frames reuse them. The
// fast form also keeps plane 2's flags, decoded once per pixel (bits 4k to 4k + 3 for channel k:
// vertex, horizontal, vertical, orientation), and which pixels hold anything but zeros: live[0]
// where plane 0 does not, live[1] where plane 0 or plane 1 does not; and plane 3 decoded once
// into the source pixel each sub-pixel copies (bits 4k to 4k + 3: the vertex code of channel k,
// bits 16 + 4k to 19 + 4k its middle code).
struct ScaleFxScratch {
  std::vector<scalefx::Float4> planes[4];
  std::vector<uint16_t> flags;
  std::vector<uint8_t> live[2];
  std::vector<uint32_t> codes;
};

// The largest width x height whose output (9 x width x height pixels) fits in 32 bits.
inline constexpr uint64_t kScaleFxMaxPixels = 477'218'588;

// `source` holds width x height ARGB pixels (alpha in bits 24-31), `output` 9 x width x height.
// Throws std::invalid_argument "Invalid ScaleFX image dimensions", writing nothing, for a zero
// size, too many pixels or spans of the wrong length.
void scale_scalefx(std::span<const uint32_t> source, std::span<uint32_t> output, uint32_t width,
                   uint32_t height, ScaleFxScratch& scratch, RowWorkers& workers);

// The same scaler in its plain form (each pass's formulas called per pixel with every neighbour
// fetched and clamped): the reference scale_scalefx is held to (the same output).
void scale_scalefx_reference(std::span<const uint32_t> source, std::span<uint32_t> output,
                             uint32_t width, uint32_t height, ScaleFxScratch& scratch,
                             RowWorkers& workers);

}  // namespace zorvane::render
