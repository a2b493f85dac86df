// The space-dust star field and the ground grid around the camera. The grid reproduces the
// cartridge's 16-bit arithmetic; the dust is projected in doubles with explicit 16-bit
// wrap-around, so points stay continuous while the eye moves smoothly. Every frame can be drawn
// directly or captured first (the GPU scene recording stores the captures). Output is tagged
// Dust.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "render/software/framebuffer.h"
#include "simulation/math/fixed_point.h"
#include "simulation/objects/dust_system.h"
#include "timing/transform_interpolation.h"

namespace zorvane::assets {
class RomImage;
class SymbolMap;
}  // namespace zorvane::assets

namespace zorvane::render {

class DustRenderer {
 public:
  static constexpr size_t kMaxDustPoints = 511;
  static constexpr size_t kGridSide = 15;
  static constexpr size_t kGridPoints = kGridSide * kGridSide;
  static constexpr uint8_t kGridColour = 126;

  // One frame of dust, captured. The caller sets the offsets and the excluded columns.
  struct DustFrame {
    std::vector<simulation::DustPoint> points;  // at most 511
    std::array<uint8_t, 64> colours{};          // "STAR_COLS": 4 phases x 16 depth bands
    timing::RenderTransform transform{};        // its position is the eye
    simulation::MatrixQ15 camera{};
    int32_t offset_x = 0;  // added to the projected position
    int32_t offset_y = 0;
    int32_t exclude_left = 0;  // columns in [left, right) are not drawn
    int32_t exclude_right = 0;
  };

  struct GridPoint {
    uint16_t x = 0;
    uint16_t y = 0;
    int16_t depth = 0;
    bool operator==(const GridPoint&) const = default;
  };

  // The visible projected lattice points, in lattice order.
  struct ProjectedGrid {
    std::array<GridPoint, kGridPoints> points{};
    uint64_t count = 0;
  };

  struct GridLinesFrame {
    std::array<GridPoint, kGridPoints> points{};
    uint64_t count = 0;
    uint32_t start = 0;  // polyline start: x in the low 16 bits, y in the high 16 bits
  };

  // The lattice in camera space: its first point and one 256-unit cell along x and along z.
  struct GridLattice {
    simulation::VectorQ15 start{};
    simulation::VectorQ15 column_step{};
    simulation::VectorQ15 row_step{};
    bool operator==(const GridLattice&) const = default;
  };

  // Looks up "STAR_COLS" in ROM space (std::runtime_error "missing dust ROM symbol: STAR_COLS").
  // The image must outlive the renderer.
  DustRenderer(const assets::RomImage& rom, const assets::SymbolMap& symbols);

  // `dust` is the dust system's point list; the first min(count, 511) points are used.
  DustFrame prepare_dust(std::span<const simulation::DustPoint> dust, uint64_t count,
                         const timing::RenderTransform& transform,
                         const simulation::MatrixQ15& camera) const;
  // Static: a captured frame carries its colours, so the scene replay needs no renderer.
  static void draw_dust_frame(const DustFrame& frame, Framebuffer& target);
  void draw(std::span<const simulation::DustPoint> dust, uint64_t count,
            const timing::RenderTransform& transform, const simulation::MatrixQ15& camera,
            Framebuffer& target, int32_t offset_x, int32_t offset_y, int32_t exclude_left,
            int32_t exclude_right) const;
  // Per point the wrapped offset from the eye (x, y, z, 0) for the GPU dust pass;
  // std::invalid_argument "Invalid dust snapshot" for more than 511 points or a non-finite eye.
  static std::vector<std::array<double, 4>> pack_dust_points(const DustFrame& frame);

  static GridLattice source_grid_lattice(const timing::RenderTransform& transform,
                                         const simulation::MatrixQ15& camera);
  static ProjectedGrid project_source_grid(const timing::RenderTransform& transform,
                                           const simulation::MatrixQ15& camera, uint32_t width,
                                           uint32_t height);
  // The lattice points as dots in the grid colour.
  void draw_grid(const timing::RenderTransform& transform, const simulation::MatrixQ15& camera,
                 Framebuffer& target) const;
  // Projected lattice points as dots in `colour`; the nearer ones two pixels large.
  static void draw_grid_points(const ProjectedGrid& grid, Framebuffer& target, uint8_t colour);

  // Projects the lattice for frame `frame_number` and carries the polyline's start point from
  // the previous frame (a repeated frame number draws from the same start again).
  GridLinesFrame prepare_grid_lines(const timing::RenderTransform& transform,
                                    const simulation::MatrixQ15& camera, uint64_t frame_number,
                                    uint32_t width, uint32_t height);
  static void draw_grid_lines_frame(const GridLinesFrame& frame, Framebuffer& target,
                                    uint8_t colour);
  void draw_grid_lines(const timing::RenderTransform& transform,
                       const simulation::MatrixQ15& camera, uint64_t frame_number,
                       Framebuffer& target);

  uint32_t star_colours() const { return star_colours_; }

  // The grid-line state, carried from frame to frame for one run.
  bool line_state_valid = false;
  bool line_state_saved = false;
  uint64_t line_frame = 0;
  uint32_t saved_line_start = 0;
  uint32_t frame_line_start = 0;

 private:
  std::array<uint8_t, 64> read_colours() const;

  const assets::RomImage* rom_;
  uint32_t star_colours_;
};

}  // namespace zorvane::render
