// The outline of the game area that the options menu shows while the display options are
// chosen.
#pragma once

#include <cstdint>

#include "render/software/framebuffer.h"

namespace zorvane::app {

// A one-logical-pixel border of `index` around the frame: the top and bottom rows, then the left
// and right columns of the rows between. Nothing for an empty frame.
void draw_display_guide(render::Framebuffer& frame, uint8_t index);

}  // namespace zorvane::app
