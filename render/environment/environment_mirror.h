// The last step of the environment pass: the scene above the horizon mirrored in water and lava
// below it, rippled for the calmer kinds.
#pragma once

#include <cstdint>
#include <vector>

#include "render/environment/environment_effects.h"
#include "render/software/framebuffer.h"
#include "render/workers/row_workers.h"

namespace zorvane::render {

// Whether the request mirrors the scene: reflections on, water not disabled, and a kind with
// water or lava (kinds 6 to 8, or kind 1 with a water class among its regions).
bool mirror_wanted(const EnvironmentEffects& e);

// Blends into each mirroring background pixel below the horizon line the frame's pixels around
// its reflected position (HUD pixels left out), as the frame was before this step. The frame's
// tags and `rgba` (four bytes a pixel) must match; `scale` at least 1.
void mirror_below_horizon(const EnvironmentEffects& e, const Framebuffer& frame, uint32_t scale,
                          std::vector<uint8_t>& rgba, RowWorkers* workers);

}  // namespace zorvane::render
