// The ground grid: a 15 x 15 lattice of points on the ground plane, one per 256-unit cell,
// projected with the cartridge's 16-bit arithmetic and drawn as dots or as one polyline.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "render/overlays/dust_renderer.h"

namespace zorvane::render {

namespace {

using simulation::add16;
using simulation::arithmetic_shift_right;
using simulation::multiply_q15;
using simulation::VectorQ15;
using simulation::wrap16;

constexpr int16_t kLatticeBack = 1920;  // 7.5 cells towards negative x and z
constexpr int16_t kNearestGridDepth = 256;
// Depths from 12287 up all divide by 12286, so points beyond that distance are no longer drawn
// closer together.
constexpr int16_t kFarDepthLimit = 0x2FFF;
constexpr int16_t kFarDepthDivisor = 12286;
constexpr int16_t kTwoPixelGridDepth = 511;

// An eye coordinate truncated to an integer and wrapped to 16 bits; a non-finite one counts 0.
int16_t eye_word(double value) {
  // The fmod brings the value within 65536 of zero before the cast, because converting a double
  // beyond the int64_t range is undefined. For example, 70000.9 truncates to 70000 and wraps to
  // 4464.
  if (!std::isfinite(value)) return 0;
  return wrap16(static_cast<int64_t>(std::fmod(std::trunc(value), 65536.0)));
}

VectorQ15 add(const VectorQ15& a, const VectorQ15& b) {
  return {add16(a[0], b[0]), add16(a[1], b[1]), add16(a[2], b[2])};
}

// A 256-unit move along one axis is that axis's Q15 matrix row times 256 / 32768, hence the shift
// by 7: an element of 16384 (one half) gives 128.
VectorQ15 cell_step(int16_t a, int16_t b, int16_t c) {
  return {static_cast<int16_t>(arithmetic_shift_right(a, 7)),
          static_cast<int16_t>(arithmetic_shift_right(b, 7)),
          static_cast<int16_t>(arithmetic_shift_right(c, 7))};
}

// The masks matter for negative values: an x of -1 is stored as 0xFFFF and must not spill into y's
// half.
uint32_t pack_point(int32_t x, int32_t y) {
  return (static_cast<uint32_t>(x) & 0xFFFFU) | ((static_cast<uint32_t>(y) & 0xFFFFU) << 16);
}

struct Pen {
  int32_t x = 0;
  int32_t y = 0;
};

// Going through int16_t restores the sign, so a start column of -1 survives the round trip.
Pen unpack_point(uint32_t packed) {
  return {static_cast<int16_t>(packed & 0xFFFFU), static_cast<int16_t>(packed >> 16)};
}

}  // namespace

// Only the first point gets a full matrix transform; the others are reached by adding steps. The
// lattice is flat, so m[3] to m[5] give no step. With px = 100 the x offset is 155 - 1920 = -1765.
// At px = 101 it is -1766, so the points stay put in the world while the eye moves, and they jump
// by a whole cell when px crosses a multiple of 256.
DustRenderer::GridLattice DustRenderer::source_grid_lattice(
    const timing::RenderTransform& transform, const simulation::MatrixQ15& m) {
  const int16_t px = eye_word(transform.position[0]);
  const int16_t py = eye_word(transform.position[1]);
  const int16_t pz = eye_word(transform.position[2]);
  // Aligned to the 256-unit ground cells below the eye.
  const VectorQ15 offset = {wrap16((~px & 255) - kLatticeBack), wrap16(-int32_t{py}),
                            wrap16((~pz & 255) - kLatticeBack)};
  return {simulation::transform_q15(m, offset), cell_step(m[0], m[1], m[2]),
          cell_step(m[6], m[7], m[8])};
}

DustRenderer::ProjectedGrid DustRenderer::project_source_grid(
    const timing::RenderTransform& transform, const simulation::MatrixQ15& camera, uint32_t width,
    uint32_t height) {
  const GridLattice lattice = source_grid_lattice(transform, camera);
  ProjectedGrid grid;
  const auto half_width = static_cast<int16_t>(width / 2);
  const auto half_height = static_cast<int16_t>(height / 2);
  // Both walks add steps with 16-bit wrap-around, so the rounding of a step accumulates along a
  // row and from row to row. Multiplying by the index instead would give other pixels.
  VectorQ15 row_start = lattice.start;
  for (size_t row = 0; row < kGridSide; ++row) {
    VectorQ15 point = row_start;
    for (size_t column = 0; column < kGridSide; ++column) {
      const int16_t z = point[2];
      // Depths above 256 make q at least 256 once bit 0 is cleared, so k is at most 0x7FFF. A
      // smaller q would overflow the Q15 factor, and zero would divide by zero.
      if (z > kNearestGridDepth) {
        const int16_t q = z < kFarDepthLimit ? static_cast<int16_t>(z & 0x3FFE) : kFarDepthDivisor;
        // k is 256 / depth in Q15. At z = 512 it is 16383, so a point's offset from the centre is
        // about halved.
        const int16_t k = wrap16(0x7FFF00 / q);
        const auto x = static_cast<uint16_t>(add16(multiply_q15(point[0], k), half_width));
        const auto y = static_cast<uint16_t>(add16(multiply_q15(point[1], k), half_height));
        // A negative coordinate became a large unsigned one (-1 is 65535), so one comparison per
        // axis rejects both sides.
        if (x < width && y < height) grid.points[grid.count++] = {x, y, z};
      }
      point = add(point, lattice.column_step);
    }
    row_start = add(row_start, lattice.row_step);
  }
  return grid;
}

void DustRenderer::draw_grid(const timing::RenderTransform& transform,
                             const simulation::MatrixQ15& camera, Framebuffer& target) const {
  draw_grid_points(
      project_source_grid(transform, camera, target.logical_width(), target.logical_height()),
      target, kGridColour);
}

void DustRenderer::draw_grid_points(const ProjectedGrid& grid, Framebuffer& target,
                                    uint8_t colour) {
  const ScopedPixelLayer layer(target, PixelLayer::Dust);
  const size_t count = std::min<uint64_t>(grid.count, grid.points.size());
  for (size_t i = 0; i < count; ++i) {
    const GridPoint& p = grid.points[i];
    target.set(p.x, p.y, colour);
    if (p.depth <= kTwoPixelGridDepth) target.set(p.x - 1, p.y + 1, colour);
  }
}

// Only the latest frame number is remembered, so going back to an older one counts as a new frame.
// The validity flag keeps a first call with frame 0 from passing as a repeat of the initial
// line_frame.
DustRenderer::GridLinesFrame DustRenderer::prepare_grid_lines(
    const timing::RenderTransform& transform, const simulation::MatrixQ15& camera,
    uint64_t frame_number, uint32_t width, uint32_t height) {
  const bool repeat = line_state_valid && frame_number == line_frame;
  if (!repeat) {
    line_state_valid = true;
    line_state_saved = false;
    line_frame = frame_number;
    frame_line_start = saved_line_start;
  }
  GridLinesFrame frame;
  frame.start = frame_line_start;
  const ProjectedGrid grid = project_source_grid(transform, camera, width, height);
  frame.points = grid.points;
  frame.count = grid.count;
  // The next frame's polyline begins where this one ends.
  if (!repeat) {
    // With no visible point the start is handed on unchanged, so the line resumes from there once
    // points reappear.
    if (grid.count == 0) {
      saved_line_start = frame.start;
    } else {
      const GridPoint& last = grid.points[grid.count - 1];
      // This must match the pen that draw_grid_lines_frame ends with: one column left of the last
      // point, on its row.
      saved_line_start = pack_point(last.x - 1, last.y);
    }
    line_state_saved = true;
  }
  return frame;
}

void DustRenderer::draw_grid_lines_frame(const GridLinesFrame& frame, Framebuffer& target,
                                         uint8_t colour) {
  const ScopedPixelLayer layer(target, PixelLayer::Dust);
  Pen pen = unpack_point(frame.start);
  const size_t count = std::min<uint64_t>(frame.count, frame.points.size());
  for (size_t i = 0; i < count; ++i) {
    const GridPoint& p = frame.points[i];
    const int32_t d = p.x - 1;
    int32_t y = p.y;
    target.set(d, y + 2, colour);
    // One pixel per column from d - 2 leftwards to pen.x - 2, y walking towards the pen's row.
    const int32_t run = std::abs(d - pen.x);
    const int32_t rise = std::abs(y - pen.y);
    // The row moves by at most one per column. With d = 14, pen.x = 10 and a rise of 2, columns 12
    // to 10 stay on the point's row and columns 9 and 8 lie one row nearer the pen's.
    int32_t error = run;
    int32_t column = d - 2;
    // The body runs before the test, so a point at or left of the pen still gets one pixel, but no
    // line back to the pen.
    do {
      target.set(column, y, colour);
      error -= rise;
      if (error < 0) {
        if (y != pen.y) y += y < pen.y ? 1 : -1;
        error += run;
      }
      --column;
    } while (column >= pen.x - 2);
    if (p.depth <= kTwoPixelGridDepth) target.set(d - 1, p.y + 1, colour);
    // The pen takes p.y, since y has been moved along the run by now.
    pen = {d, p.y};
  }
}

void DustRenderer::draw_grid_lines(const timing::RenderTransform& transform,
                                   const simulation::MatrixQ15& camera, uint64_t frame_number,
                                   Framebuffer& target) {
  const GridLinesFrame frame = prepare_grid_lines(transform, camera, frame_number,
                                                  target.logical_width(), target.logical_height());
  draw_grid_lines_frame(frame, target, kGridColour);
}

}  // namespace zorvane::render
