// The on-screen touch controls as input: which pad buttons a finger presses where it lands.
#pragma once

#include <cstdint>

#include "app/shell/touch_layout.h"

namespace zorvane::app {

// The pad bits under a finger at `point` (window pixels) on the controls of `layout`, 0 when it
// lands on none. The D-pad gives the arm on the side of the centre the finger is furthest
// towards (nothing within half a button of the centre); the face cluster gives its nearest
// button; the shoulder, SELECT and START rectangles give their own button.
uint16_t touch_pad_bits_at(const TouchOverlayLayout& layout, TouchPoint point);

}  // namespace zorvane::app
