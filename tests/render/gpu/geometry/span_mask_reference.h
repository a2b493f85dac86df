// The coverage masks of one coverage-mask face, computed on the CPU as the span stage's rules
// say (no CPU renderer keeps per-sample coverage): the software fill's edge walk over the face's
// scaled corners, a pixel plane of each row's spans and one plane per MSAA sample at the
// standard sample positions.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace zorvane::render::testing {

struct SpanMaskFace {
  std::vector<std::array<int32_t, 2>> corners;  // raster pixels, within [0, width] x [0, height]
  uint32_t flags = 0;                           // the material's scroll_y
  bool winding_independent = false;
};

// samples + 1 planes of `height` rows of mask_stride(width) bytes, as 32-bit words.
std::vector<uint32_t> span_mask_planes(const SpanMaskFace& face, uint32_t width, uint32_t height,
                                       uint32_t samples);

}  // namespace zorvane::render::testing
