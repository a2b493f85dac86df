// A second, independent reading of the raster command kinds, written from the recording side's
// description (the source pixel of each kind), pixel by pixel through Framebuffer::set_stored.
// Tests compare it with replay_raster_commands, which is written from the replay side.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "render/software/framebuffer.h"
#include "render/software/raster_commands.h"
#include "render/software/surface_buffer.h"
#include "tests/support/framebuffer_diff.h"

namespace zorvane::render::testing {

// Paints every command of the list into `target` (of the list's size, no current tag).
void paint_reference(const RasterCommands& list, Framebuffer& target);

}  // namespace zorvane::render::testing
