// Colours of the enhancement passes, per channel; the GPU effects chain reads the same values.
#pragma once

#include "render/enhance/enhancement_pass.h"

namespace zorvane::render {

inline constexpr Rgb kExplosionLightColour{1.0F, 0.45F, 0.12F};
inline constexpr Rgb kShotLightColour{0.25F, 0.6F, 1.0F};
inline constexpr Rgb kHalationColour{1.8F, 0.6F, 0.2F};
inline constexpr Rgb kAnamorphicFlareColour{0.24F, 0.55F, 1.0F};
inline constexpr Rgb kLensGhostColour{0.65F, 0.4F, 0.8F};

}  // namespace zorvane::render
