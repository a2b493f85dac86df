// What the colour-style kernels share: the span a row buffer holds, the edge rule of a style and
// the kernels of the styles that mix their channels.
#pragma once

#include <cstdint>

#include "render/styles/style_kernels.h"

namespace zorvane::render::colour_kernels {

// The longest span the dispatch hands a kernel at once.
inline constexpr int64_t kSpan = 2048;

enum class EdgeRule : uint8_t { kNone, kLumaStep, kDarkOutline };

// The edge flags of a span under `Edge` (all 0 for kNone).
template <EdgeRule Edge>
void row_edges(const StyleRowInput& in, int64_t y, int64_t first, int64_t end, uint8_t* flags) {
  if constexpr (Edge == EdgeRule::kLumaStep) {
    luma_step_edges(in, y, first, end, flags);
  } else if constexpr (Edge == EdgeRule::kDarkOutline) {
    dark_outline_edges(in, y, first, end, flags);
  } else {
    for (int64_t i = 0; i < end - first; ++i) flags[i] = 0;
  }
}

}  // namespace zorvane::render::colour_kernels

namespace zorvane::render {

// The colour styles that mix channels (and the neighbourhood styles); the plain row for others.
StyleProgram mixed_colour_program(uint8_t id);

}  // namespace zorvane::render
