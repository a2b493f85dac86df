// The pieces of the environment pass's backdrop branch that its per-pixel form and its forms
// with taps worked out ahead share: the projection code, the coverage rule and the sky motion.
#pragma once

#include <cstdint>

#include "render/backdrops/backdrop_image.h"
#include "render/environment/environment_effects.h"

namespace zorvane::render::backdrop_branch {

inline constexpr int32_t kForegroundClass = 7;

// The descriptor's projection code 0-10, or -1 for any other value.
int projection_code(float p3);

struct Coverage {
  bool drawn = false;
  bool general = false;  // reached through the plain coverage test of the other codes
};

// Whether the backdrop draws a pixel of class `cls` at backdrop x `u`, logical y `y`, with the
// horizon line at `line` in its column.
Coverage decide_coverage(const EnvironmentEffects& e, float u, float y, float line, int cls,
                         int code);

// The sampling position moved by the sky motion (drift or swirl).
BackdropPosition sky_motion(const EnvironmentEffects& e, BackdropPosition at);

}  // namespace zorvane::render::backdrop_branch
