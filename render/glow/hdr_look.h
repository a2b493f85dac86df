// The HDR look ("CONTRAST"): a fixed tone curve per level that lifts the mid-tones and deepens the
// contrast, applied to every non-HUD pixel.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "render/software/framebuffer.h"
#include "render/workers/row_workers.h"

namespace zorvane::render {

// Curve parameters for levels 1-3: k bends the curve, w mixes in the smoothstep.
inline constexpr std::array<float, 3> kHdrBend = {1.15f, 1.35f, 1.65f};
inline constexpr std::array<float, 3> kHdrSmoothMix = {0.2f, 0.4f, 0.6f};

// Frames from this size on (and with at least two chunks of rows) run on the row workers.
inline constexpr size_t kParallelHdrPixels = 262144;

// The curve of level 1-3 (built once, thread-safe).
const std::array<uint8_t, 256>& hdr_curve(uint8_t level);

// Level 0 or above 3, tags off or an RGBA frame that is not width x height x 4 bytes do nothing.
// Alpha never changes. `workers` may be null.
void apply_hdr_effect(const Framebuffer& frame, std::vector<uint8_t>& rgba, uint8_t level,
                      RowWorkers* workers);

}  // namespace zorvane::render
