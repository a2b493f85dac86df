// Projected model lines and polygons are cut to the framebuffer before they are drawn: exact
// draws cut with the coprocessor's 16-bit integer arithmetic, so clipped edges land on the
// console's pixels; other draws cut in floating point. Bounds are the logical size.
#pragma once

#include <cstdint>
#include <vector>

#include "render/software/face_colour.h"
#include "render/software/framebuffer.h"
#include "render/software/model_points.h"

namespace zorvane::render {

// A projected polygon corner with its texture coordinates in texels.
struct RasterVertex : ScreenPoint {
  double u = 0;
  double v = 0;
};

// Cuts the line in place; false when nothing of it is left. Exact lines are cut against
// x >= 0, x < W, y >= 0, y < H; others against the closed ranges [0, W] and [0, H].
bool clip_screen_line(ScreenPoint& a, ScreenPoint& b, const Framebuffer& target, bool exact);

// Sutherland-Hodgman against x >= 0, x < W, y >= 0, y < H in that order; the result may have
// fewer than three corners, which the caller drops.
std::vector<RasterVertex> clip_screen_polygon(const std::vector<RasterVertex>& polygon,
                                              const Framebuffer& target, bool exact);
// The same with `out` and `spare` as working lists, which keep their storage for the next
// polygon; returns the corners to draw: `polygon` itself when it lies wholly on screen (then
// `out` is left as it was), else `out`. `polygon` must be neither of them.
const std::vector<RasterVertex>& clip_screen_polygon(const std::vector<RasterVertex>& polygon,
                                                     const Framebuffer& target, bool exact,
                                                     std::vector<RasterVertex>& out,
                                                     std::vector<RasterVertex>& spare);

// A Bresenham line with a square pen of render scale x line width pixels, checkerboard cells of
// the render scale and, at tag 0, dither pairs; recorded as one solid command per step.
void draw_line(Framebuffer& target, const ScreenPoint& a, const ScreenPoint& b,
               const FaceColour& colour, uint8_t colour_base, uint32_t render_scale,
               uint8_t line_width);

}  // namespace zorvane::render
