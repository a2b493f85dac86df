// Whole-frame lens effects, eleven two-bit levels in one settings word: curvature, heat haze,
// sharpen, halation, radial blur, anamorphic flare, light shafts, lens ghosts, vignette, film
// grain and scanlines.
#pragma once

#include <cstdint>
#include <vector>

#include "catalogue/enhancement_levels.h"
#include "render/enhance/enhancement_pass.h"

namespace zorvane::render {

// The channels of a non-HUD pixel after every lens effect `flags` turns on; `time` is the effect
// time in seconds.
Rgb global_channel(uint32_t flags, const EnhancementImage& image, uint32_t x, uint32_t y,
                   float time);

// Nothing when no level is set. `workers` may be null.
void apply_global_enhancements(uint32_t flags, const Framebuffer& frame, std::vector<uint8_t>& rgba,
                               std::vector<uint8_t>& scratch, float time,
                               RowWorkers* workers = nullptr);

}  // namespace zorvane::render
