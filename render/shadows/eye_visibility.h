// The nearest hit of every eye ray of a pixel grid at once, with the Scene's exact answers. Each
// triangle is drawn like a polygon over the pixels whose rays may meet it (its wedge as seen
// from the eye, widened by the rounding the ray-triangle test allows), and only those pixels run
// the test; a small depth buffer per band of rows keeps the nearest distance, its triangle, and
// whether another triangle met the ray at the same distance. A pixel's answer is then the
// walk's answer unless it was a tie or the walk would not reach the triangle, in which case the
// hierarchy is walked for that pixel.
//
// Made on the calling thread; the walker must outlive it. `rows` may run concurrently on
// disjoint rows.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "render/shadows/hierarchy_walker.h"

namespace zorvane::render::shadows {

// The rays of a pass's pixel grid: pixel (x, y) looks along
// ((x + 0.5 - offset_x - center_x) / focal_x, (y + 0.5 - offset_y - center_y) / focal_y, 1).
struct PixelRays {
  uint32_t width = 0;
  uint32_t height = 0;
  double focal_x = 1;
  double focal_y = 1;
  double center_x = 0;
  double center_y = 0;
  double offset_x = 0;
  double offset_y = 0;

  double slope_x(uint32_t x) const { return (x + 0.5 - offset_x - center_x) / focal_x; }
  double slope_y(uint32_t y) const { return (y + 0.5 - offset_y - center_y) / focal_y; }
};

class EyeVisibility {
 public:
  // What the depth buffer holds for one pixel.
  struct Sample {
    Vec3 direction;
    double distance = std::numeric_limits<double>::infinity();  // nearest hit; none: infinite
    uint32_t triangle = 0;
    bool tie = false;
  };

  // For queries over [tmin, t] with t at most `tmax`; only coloured casters with the flag.
  EyeVisibility(const HierarchyWalker& walker, const PixelRays& rays, double tmin, double tmax,
                bool coloured_only);

  // Scene::nearest_hit({0, 0, 0}, sample.direction, tmin, t, coloured_only) for pixel (x, y).
  std::optional<Scene::Hit> resolve(uint32_t x, uint32_t y, const Sample& sample, double t) const;

  // Calls visit(x, y, sample) for every pixel of rows [first, end), row by row.
  template <typename Visit>
  void rows(uint32_t first, uint32_t end, const Visit& visit) const {
    std::vector<Sample> band;
    for (uint32_t top = first; top < end; top = next_band(top, end)) {
      const uint32_t bottom = next_band(top, end);
      draw_band(top, bottom, band);
      for (uint32_t y = top; y < bottom; ++y) {
        const Sample* row = band.data() + size_t{y - top} * rays_.width;
        for (uint32_t x = 0; x < rays_.width; ++x) visit(x, y, row[x]);
      }
    }
  }

  const PixelRays& rays() const { return rays_; }

  // The rows of one band of the depth buffer: callers that split rows among threads keep to
  // whole bands, or a band is drawn once for each thread that reads it.
  static constexpr uint32_t kBandRows = 8;

 private:
  static uint32_t next_band(uint32_t top, uint32_t end) {
    const uint32_t boundary = (top / kBandRows + 1) * kBandRows;
    return boundary < end ? boundary : end;
  }

  // A triangle set up for drawing: the pixels it may touch and its wedge's three planes through
  // the eye, turned so that inside is positive, with how far below zero rounding may reach.
  struct Shape {
    Vec3 planes[3];
    double slack[3];
    uint32_t x0, x1, y0, y1;  // inclusive pixel bounds
    uint32_t triangle;
    bool screened;  // false: every pixel in the bounds runs the full test
  };

  void draw_band(uint32_t top, uint32_t bottom, std::vector<Sample>& band) const;
  // The columns of the shape's bounds whose rays in row slope `dy` may pass its wedge.
  bool row_span(const Shape& shape, double dy, uint32_t& x0, uint32_t& x1) const;

  const HierarchyWalker& walker_;
  PixelRays rays_;
  double tmin_;
  double tmax_;
  bool coloured_only_;
  bool drawn_ = false;           // false: every answer comes from the walk
  std::vector<double> slope_x_;  // per column and per row: the exact ray components
  std::vector<double> slope_y_;
  std::vector<double> inverse_x_;  // their reciprocals, for the walk's box test
  std::vector<double> inverse_y_;
  std::vector<Shape> shapes_;
  std::vector<uint32_t> band_starts_;  // per band of kBandRows rows: its shapes in band_shapes_
  std::vector<uint32_t> band_shapes_;
};

}  // namespace zorvane::render::shadows
