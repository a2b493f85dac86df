// The first run's black frames before the game's first one: up to 90 of them, presented like
// every other frame (so the window's colour effects apply to them too) and paced at 60 a second
// unless the run is unpaced. A quit among them ends the run.
#pragma once

#include <span>

#include "app/driver/process_state.h"
#include "render/software/framebuffer.h"
#include "render/software/rgba8.h"

namespace zorvane::app {

class Window;

inline constexpr int kBlackPrerollFrames = 90;

// Presents `frame` through `palette` (black, both made by the caller) until the 90 frames are
// shown or a quit event clears `loop.running`.
void present_black_preroll(Window& window, const render::Framebuffer& frame,
                           std::span<const render::Rgba8> palette, bool paced, RestartState& loop);

}  // namespace zorvane::app
