// The distortion styles: each output channel takes the colour of another pixel of the same class,
// found by a per-style integer formula (divisions truncate toward zero, as C++'s `/` does).
#pragma once

#include <array>
#include <cstdint>

#include "render/styles/style_frame.h"

namespace zorvane::render {

struct SourcePixel {
  int64_t x = 0;
  int64_t y = 0;

  bool operator==(const SourcePixel&) const = default;
};

// Whether the id is drawn by remapping source pixels (the persistence modes are not).
constexpr bool is_remapping_distortion(uint8_t id) {
  return id == 43 || id == 44 || id == 45 || (id >= 48 && id <= 53) || (id >= 58 && id <= 60);
}

// Where red, green and blue of pixel (x, y) come from, before clamping into the frame. Only
// PRISM SPLIT gives the channels different sources; PIXEL SORT reads the lumas of its run (a
// sample that is HUD or of class `own` counts with the current pixel's luma). Other ids give
// (x, y).
std::array<SourcePixel, 3> distortion_sources(uint8_t effect, const StyleFrame& frame, int64_t x,
                                              int64_t y, PixelClass own);

// The run function of a distortion (the identity for other ids), and its styled colour of one
// pixel.
StyleRun distortion_run(uint8_t effect);
StyledPixel distortion_styled_pixel(uint8_t effect);

}  // namespace zorvane::render
