// The screen-space items of the frame's scene effects drawn over the picture: shock rings that
// bend it, dynamic lights on lit surfaces, exhaust, sparks, debris and heat haze.
#pragma once

#include <cstdint>
#include <vector>

#include "render/enhance/enhancement_pass.h"
#include "render/post/scene_fx_frame.h"

namespace zorvane::render {

// The channels of a non-HUD pixel after every item of `scene` in order; `surfaces` gives the
// pixel's depth and normal where valid.
Rgb scene_channel(const SceneFxFrame& scene, const EnhancementImage& image,
                  const SurfaceView& surfaces, uint32_t x, uint32_t y);

// Nothing for a frame without items. An item count above 48 is taken as 48. `surfaces` may be
// null; `workers` may be null.
void apply_scene_enhancements(const SceneFxFrame& scene, const Framebuffer& frame,
                              std::vector<uint8_t>& rgba, std::vector<uint8_t>& scratch,
                              const SurfaceBuffer* surfaces, int32_t ox, int32_t oy,
                              RowWorkers* workers = nullptr);

}  // namespace zorvane::render
