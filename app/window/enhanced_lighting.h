// ENHANCED LIGHTING on the software road: model pixels relit from the surface samples (normal and
// depth) the software renderer stored with them.
#pragma once

#include <cstdint>
#include <span>

#include "render/software/framebuffer.h"
#include "render/software/surface_buffer.h"
#include "render/workers/row_workers.h"

namespace zorvane::app {

// The lighting strength of a level 0-3 (higher levels read as 3): 0, 0.35, 0.65, 1.0.
float enhanced_lighting_strength(uint8_t level);

// x to the 8th power, the same float as std::pow(x, 8.0f) for every x that is not negative (the
// highlight's power), in a few multiplications: x^8 by squaring in double precision is the exact
// power to well within a thousandth of a float step, so rounded to float it is the correctly
// rounded power, which the library's pow gives too except where the power lies that close to the
// midpoint between two floats; there, and for results below the normal range, it is std::pow.
// Checked against std::pow for every float from 0 to infinity.
float highlight_power(float x);

// Relights `rgba` (the frame expanded, width x height x 4 bytes) in place. `surfaces` lies at
// (dx, dy) in the frame; only its dirty rectangle, moved there and kept one pixel inside the
// frame, is visited, and only pixels whose sample is written and records the frame's palette
// index there. Occlusion neighbours are read at the frame's scale distance; one outside the
// frame or the buffer counts as not matching. Nothing happens for a frame of 2 pixels or less
// on a side, an empty dirty rectangle or an RGBA plane of another size.
void apply_rtx_lighting(const render::Framebuffer& frame, std::span<uint8_t> rgba,
                        const render::SurfaceBuffer& surfaces, int32_t dx, int32_t dy,
                        uint8_t level, render::RowWorkers& workers);

}  // namespace zorvane::app
