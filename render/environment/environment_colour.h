// The colour of one enhanced-environment pixel of a given class: animated sky light for sky
// pixels, procedural ground, water, metal and lava surfaces below the horizon.
#pragma once

#include <cstdint>

#include "render/backdrops/colour_maths.h"
#include "render/environment/environment_effects.h"

namespace zorvane::render {

inline constexpr int32_t kSkyPixelClass = 6;
inline constexpr int32_t kWaterPixelClass = 5;

// x from the picture centre and y from the top, in console pixels. Class 6 is the sky; classes
// 0-5 are surfaces (their own surface code when the kind is 1, else the kind's); other classes
// keep their colour.
// The waves' powers come by repeated squaring: a channel may differ by a few units in the last
// place from environment_colour_reference, which takes them from the library's pow.
Rgb environment_colour(const Rgb& colour, int32_t pixel_class, float x, float y,
                       const EnvironmentEffects& effects);
Rgb environment_colour_reference(const Rgb& colour, int32_t pixel_class, float x, float y,
                                 const EnvironmentEffects& effects);

}  // namespace zorvane::render
