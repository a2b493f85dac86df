// The resident background a composition may be given: a background raster on the GPU, where the
// CPU layer keeps it out, and the widescreen margins beside the 256-column content band.
#pragma once

#include <cstdint>
#include <span>

#include "render/scene/gpu_raster_output.h"

namespace zorvane::render {

struct GpuCompositeBackground {
  // device, pixels, width, height and msaa_colour are read; a word shows only where it has the
  // drawn mark (bit 26).
  GpuRasterOutput raster{};
  // Empty, or one byte per CPU-layer pixel: non-zero keeps the background out there.
  std::span<const uint8_t> cpu_over_background{};
  uint32_t margin_origin = 0;       // first logical column of the content band; 0 = no margins
  uint32_t margin_width = 0;        // logical width of the band
  bool match_right_margin = false;  // both margins take the right edge's colour
  // Margin pixels whose background index is 0 take the background's index at the band's left
  // edge instead of the commonest edge colour.
  bool repair_margins = false;
};

}  // namespace zorvane::render
