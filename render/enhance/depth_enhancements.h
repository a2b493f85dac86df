// Ambient occlusion and depth of field from the surface samples the polygon fill wrote.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "render/enhance/enhancement_pass.h"

namespace zorvane::render {

struct DepthEnhancements {
  uint32_t flags = 0;  // bits 0-1 ambient-occlusion level, bits 2-3 depth-of-field level
  float centre_x = 0;  // projection centre, physical pixels
  float centre_y = 0;
  float focal_x = 256;         // physical pixels
  float focus_distance = 500;  // view depth in focus
  float focal_y = 0;           // 0 or less: focal_x
};

// The ambient-occlusion factor (1 = unoccluded) of a pixel with a valid surface.
float depth_ambient(const DepthEnhancements& settings, const EnhancementImage& image,
                    const SurfaceView& surfaces, uint32_t x, uint32_t y,
                    const SurfaceSample& surface);

// The pixel's channels after depth of field (the pixel itself when in focus), before the
// ambient factor.
Rgb depth_channel(const DepthEnhancements& settings, const EnhancementImage& image,
                  const SurfaceView& surfaces, uint32_t x, uint32_t y,
                  const SurfaceSample& surface);

// Changes only non-HUD pixels with a valid surface; nothing without surfaces, with both levels 0
// or with an empty dirty rectangle. `workers` may be null.
void apply_depth_enhancements(const DepthEnhancements& settings, const Framebuffer& frame,
                              std::vector<uint8_t>& rgba, std::vector<uint8_t>& scratch,
                              const SurfaceBuffer* surfaces, int32_t ox, int32_t oy,
                              RowWorkers* workers = nullptr);

}  // namespace zorvane::render
