// Softens the jagged edges of the flat-shaded models in an expanded software frame: isolated
// diagonal stair steps are blended into the colour around them, and an optional light blur
// mixes each model pixel with its four neighbours one logical pixel away.
#pragma once

#include <cstdint>
#include <vector>

#include "render/software/framebuffer.h"
#include "render/workers/row_workers.h"

namespace zorvane::render {

// Frames from this many pixels on are split over the row workers.
inline constexpr size_t kParallelSmoothingPixels = 131072;

// `level` 1-7: the stair-step repair when above 3 (and the scale above 1), the blur weight
// level & 3 (0 none, 3 strongest). Only pixels tagged Model or Textured change, and only the
// Model ones are repaired. Does nothing unless the frame's tags are on and `rgba` holds exactly
// width x height x 4 bytes. Reads come from a copy of the frame in `scratch` (a scratch that is
// `rgba` itself is replaced by a private copy, so the result never depends on the row order).
// `workers` may be null.
void smooth_models(uint8_t level, const Framebuffer& frame, std::vector<uint8_t>& rgba,
                   std::vector<uint8_t>& scratch, RowWorkers* workers);

}  // namespace zorvane::render
