// Downloaded composed words turned back into CPU records: a framebuffer's planes (or the raster
// commands of a recording framebuffer) and the surface samples. No device is needed.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "render/software/framebuffer.h"
#include "render/software/surface_buffer.h"

namespace zorvane::render {

// Every plane of `target` holds its pixel count (the tag plane while tags are on, coverage
// while on, the dither plane when present).
bool framebuffer_planes_fit(const Framebuffer& target);

// Writes `words` (target.width x target.height, row-major) into `target`: the index, the tag by
// the target's current-tag rule while tags are on, coverage 1 while coverage is on, no dither
// pair. A target with a recorder records instead one solid command for each run of equal index
// and tag in a row, inside the recorder's frame, and its planes stay untouched.
void unpack_composed_pixels(std::span<const uint32_t> words, Framebuffer& target);

// Resets the samples of `surfaces` (of the words' size) inside its dirty rectangle, then gives
// every pixel whose word has a surface (bit 24) its sample with the word's surface index.
void unpack_composed_surfaces(std::span<const uint32_t> words,
                              std::span<const std::array<float, 4>> samples,
                              SurfaceBuffer& surfaces);

}  // namespace zorvane::render
