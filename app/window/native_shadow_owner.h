// The resident shadow mask a native frame's shadow owner names. The driver names a mask by the
// buffer that holds it; the effects chain reads that buffer in place, so the frame keeps its
// GPU shadows without a read-back.
#pragma once

#include <cstdint>
#include <optional>

#include "app/window/ray_submissions.h"
#include "render/scene/resident_shadow_mask.h"

namespace zorvane::app {

// The output of the window's shadow pass whose mask `owner` names, asked in the order the
// software road asks them (mono portable, mono Direct3D, the eyes' portable passes, the eyes'
// Direct3D tracers); none when no pass holds it.
std::optional<render::ResidentShadowMask> owner_shadow_mask(RaySubmissions& rays, uint64_t owner);

}  // namespace zorvane::app
