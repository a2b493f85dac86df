// The second half of a stereo frame: the two retained eyes laid out per STEREO_OUTPUT, mixed into
// eye composites for the overlay formats, drawn into the pack texture, captured in test runs and
// given the pair's logical presentation. Not for use outside app/window.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/window/window.h"
#include "app/window/window_state.h"

namespace zorvane::app {

struct StereoPackOutcome {
  bool packed = false;
  // A failure the stereo failure report names; empty for the quiet ones (the pack texture, its
  // drawing, the capture and the logical presentation).
  std::string_view failure;
};

// Packs the eyes of `mode` (1-8) into the window's pack texture, ready to be shown.
StereoPackOutcome pack_stereo_eyes(Window::Impl& w, uint32_t mode);

}  // namespace zorvane::app
