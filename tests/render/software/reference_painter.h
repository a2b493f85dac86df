// A second, independent reading of the raster command kinds, written from the recording side's
// description (the source pixel of each kind), pixel by pixel through Framebuffer::set_stored.
// Tests compare it with replay_raster_commands, which is written from the replay side.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "render/software/framebuffer.h"
#include "render/software/raster_commands.h"
#include "render/software/surface_buffer.h"

namespace zorvane::render::testing {

// Paints every command of the list into `target` (of the list's size, no current tag).
void paint_reference(const RasterCommands& list, Framebuffer& target);

// Deterministic filler bytes: values below `limit`, about one in `zero_every` forced to 0.
std::vector<uint8_t> pattern_bytes(size_t count, uint32_t seed, uint32_t limit = 256,
                                   uint32_t zero_every = 5);

// The first pixel where two framebuffers differ in any plane, as a readable line; empty when equal.
std::string first_difference(const Framebuffer& expected, const Framebuffer& actual);

// The first differing surface sample or dirty bound, as a readable line; empty when equal.
std::string first_surface_difference(const SurfaceBuffer& expected, const SurfaceBuffer& actual);

}  // namespace zorvane::render::testing
