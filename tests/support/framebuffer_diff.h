// Comparing framebuffers and surface buffers plane by plane, for tests where two roads must draw
// the same picture; a failure names the first differing pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/software/framebuffer.h"
#include "render/software/surface_buffer.h"

namespace zorvane::render::testing {

// Deterministic filler bytes: values below `limit`, about one in `zero_every` forced to 0.
std::vector<uint8_t> pattern_bytes(size_t count, uint32_t seed, uint32_t limit = 256,
                                   uint32_t zero_every = 5);

// The first pixel where two framebuffers differ in any plane, as a readable line; empty when equal.
std::string first_difference(const Framebuffer& expected, const Framebuffer& actual);

// The number of pixels that differ in any plane (every pixel when the sizes or planes differ).
size_t count_differences(const Framebuffer& expected, const Framebuffer& actual);

// The first differing surface sample or dirty bound, as a readable line; empty when equal.
std::string first_surface_difference(const SurfaceBuffer& expected, const SurfaceBuffer& actual);

}  // namespace zorvane::render::testing
