// Draws a recorded command list on the CPU. Its per-pixel rules are the reference the GPU
// rasteriser follows.
#pragma once

#include "render/software/framebuffer.h"
#include "render/software/raster_commands.h"
#include "render/software/surface_buffer.h"

namespace zorvane::render {

// Detaches the target's recorder (replay never records), optionally clears the target first, and
// draws the commands in list order. Commands are clipped to the list's size, pixels to the
// target's (which may be smaller). Commands whose side data or steps are out of range for their
// kind draw nothing; texel indices outside the side data skip the pixel.
void replay_raster_commands(const RasterCommands& list, Framebuffer& target,
                            SurfaceBuffer* surfaces, bool clear);

}  // namespace zorvane::render
