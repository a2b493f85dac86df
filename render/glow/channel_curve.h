// One 256-entry curve applied to red, green and blue of the pixels a pass changes, shared by the
// HDR look and adaptive exposure.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "render/software/framebuffer.h"
#include "render/workers/row_workers.h"

namespace zorvane::render {

// Runs `curve` over red, green and blue of every non-HUD pixel (and, with `skip_transparent`,
// only of those whose alpha is not 0) of rows [first, end). Alpha never changes.
void apply_channel_curve_rows(const std::array<uint8_t, 256>& curve, const Framebuffer& frame,
                              uint8_t* rgba, bool skip_transparent, uint32_t first, uint32_t end);

}  // namespace zorvane::render
