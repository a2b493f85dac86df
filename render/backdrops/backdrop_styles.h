// The per-pixel colour functions applied to a sampled backdrop colour: animated light styles
// and recolouring through the level's 16-entry colour ramp.
#pragma once

#include <cstdint>
#include <span>

#include "render/backdrops/backdrop_image.h"

namespace zorvane::render {

// Style 2 thin bright streaks, 3 aurora, 4 sunset; others leave the colour. Clamped to 0-255.
Rgb backdrop_style(const Rgb& colour, BackdropPosition position, uint32_t style, float time);

// backdrop_style with the waves' even powers by squaring in place of the library's pow: a few
// units in the last place apart.
Rgb backdrop_style_fast(const Rgb& colour, BackdropPosition position, uint32_t style, float time);

// By the ramp's control word (entry 0): 0 unchanged, 2 saturation mode, else luminance mode.
Rgb backdrop_ramp_colour(const Rgb& colour, std::span<const uint32_t, 16> ramp);

}  // namespace zorvane::render
