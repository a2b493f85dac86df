// Occlusion along one shared direction (a light sample, the sun) from many origins, with the
// Scene's exact answers. The triangles are projected along the direction onto a plane across it
// and binned there, so a ray from a point only tests the few triangles whose projected footprint
// holds the point's projection, highest first, and stops below the point. A triangle found hit
// counts when the hierarchy walk would reach it as well; origins the bins were not made for go
// the walk's way.
//
// Made on the calling thread; the walker and the query must outlive the bins. Queries are const
// and allocate nothing.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "render/shadows/hierarchy_walker.h"
#include "render/shadows/triangle_grid.h"

namespace zorvane::render::shadows {

// How finely the bins' grid is cut: cells along a side of the median footprint, and at most this
// many cells along a side of the grid. Finer cells list fewer triangles a query need not test,
// but take longer to fill and more memory to look up in.
struct DirectionBinDensity {
  double cells_per_footprint = 1.5;
  uint32_t max_cells_per_side = 256;
  // Each cell lists only the triangles whose own projection (not just its box) may reach it:
  // fewer tests for each query, a longer fill.
  bool trimmed = false;
};

class DirectionBins {
 public:
  // For origins whose coordinates lie within `reach` of 0 and ranges ending at most at `far`.
  DirectionBins(const HierarchyWalker& walker, const Scene::DirectionQuery& query, double reach,
                double far, const DirectionBinDensity& density = DirectionBinDensity{});

  // Scene::occluded(origin, query.direction, tmin, tmax, nullptr, &query).
  bool occluded(const Vec3& origin, double tmin, double tmax) const;

  // The same answer for a run of neighbouring origins: the triangle that blocked the last origin
  // of the run (kept in `last`, which starts as kNoOccluder) is tried first, since the next
  // origin's ray mostly meets it too. Any triangle found hit gives the exact answer.
  static constexpr uint32_t kNoOccluder = UINT32_MAX;
  // The margin for rounding, many times the worst the ray-triangle test's arithmetic can stray.
  static constexpr double kSlack = 0x1p-30;
  static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  bool occluded(const Vec3& origin, double tmin, double tmax, uint32_t& last) const;

  // Adds 1 to blocked[i] for each origin i occluded over [tmins[i], tmax]: the answers of
  // occluded() for a run of neighbouring origins. The cells of a group of origins are looked up
  // (and their first entries fetched) before any is tested, so the waits on memory overlap.
  void count_occluded(std::span<const Vec3> origins, std::span<const double> tmins, double tmax,
                      std::span<uint32_t> blocked) const;

  const Vec3& direction() const { return query_.direction; }

  // Origins along lines from the world's origin, {ray.x * s, ray.y * s, ray.z * s} (each a
  // rounded product, every coordinate within reach), told clear without a query where their
  // projection lies outside every footprint or above every triangle, by three products of s.
  // clear() true means occluded(origin, tmin, tmax) is false; false means nothing (the query
  // must be asked).
  class LineScreen {
   public:
    struct Line {
      double x = kNaN, y = kNaN, height = kNaN;  // the line's coordinates per unit of s
      // Every origin of the line takes the bins' road with no wide record to test.
      bool usable() const { return !std::isnan(x); }
    };
    // The line along `ray` for 0 <= s <= `longest`; one nothing is cleared on when an origin
    // could leave the bins' reach.
    Line line(const Vec3& ray, double longest) const {
      if (!finite(ray) || !(largest_coordinate(ray) * longest <= reach_)) return {};
      return {dot(ray, across_), dot(ray, up_), dot(ray, unit_)};
    }
    bool clear(const Line& line, double s) const {
      const double x = s * line.x, y = s * line.y, height = s * line.height;
      return x < low_x_ || x > high_x_ || y < low_y_ || y > high_y_ || height > top_;
    }

   private:
    friend class DirectionBins;
    Vec3 across_, up_, unit_;
    double reach_ = -1;  // a little inside the bins' reach
    // The window and the highest key, widened by the rounding of the products against the
    // bins' own dot products (an empty window when no footprint is binned).
    double low_x_ = kNaN, high_x_ = kNaN, low_y_ = kNaN, high_y_ = kNaN, top_ = kNaN;
  };
  // For queries over [tmin, tmax].
  LineScreen line_screen(double tmin, double tmax) const;
  // occluded(origin, tmin, tmax) for an origin of `line`, which a screen made for the same
  // [tmin, tmax] gave: a usable line lets the query skip the checks of the origin's reach.
  bool occluded(const LineScreen::Line& line, const Vec3& origin, double tmin, double tmax) const;

 private:
  // What the test of one triangle along the direction reads, in one place: the grid lists
  // records, laid out in the order of their place across the direction so that neighbouring
  // origins read neighbouring records.
  struct Record {
    Scene::PreparedTriangle prepared;
    Vec3 pvec;
    double inverse_determinant;
    uint32_t triangle;
  };

  // A triangle's corners projected across the direction, and how far a point it may block can
  // lie from it in each coordinate (its footprint's margin and the rounding of the clipping).
  struct Projection {
    double x[3];
    double y[3];
    double reach;
    // The stretch [x0, x1] such points can cover across the band [y0, y1]; false when they miss
    // it.
    bool span(double y0, double y1, double& x0, double& x1) const;
  };

  bool hits(const Record& record, const Vec3& origin, double tmin, double tmax) const;
  // Whether the bins answer for this origin and range (otherwise the hierarchy walk does).
  bool binned(const Vec3& origin, double tmin, double tmax) const {
    return usable_ && finite(origin) && largest_coordinate(origin) <= reach_ && tmax <= far_ &&
           std::isfinite(tmin);
  }
  static double largest_coordinate(const Vec3& v) {
    return std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)});
  }
  // The wide records' part of the test, which comes before the grid's.
  bool hits_wide(const Vec3& origin, double tmin, double tmax, uint32_t& last) const;
  // The lowest key a triangle can have and still block a ray starting at this origin.
  double floor_of(const Vec3& origin, double tmin) const {
    const double height = dot(origin, unit_) + tmin * length_;
    return height - kSlack * (std::abs(height) + 1);
  }
  bool in_window(double x, double y) const {
    return x >= low_x_ && x <= high_x_ && y >= low_y_ && y <= high_y_;
  }
  // Scans a cell's entries (highest first) down to `floor`.
  bool hits_cell(std::span<const TriangleGrid::Entry> cell, double floor, const Vec3& origin,
                 double tmin, double tmax, uint32_t& last) const;

  const HierarchyWalker& walker_;
  const Scene::DirectionQuery& query_;
  bool usable_ = false;
  double reach_ = 0;
  double far_ = 0;
  HierarchyWalker::Ray ray_;  // the direction's reciprocals; the origin is filled per query
  Vec3 unit_;                 // the direction, normalised
  Vec3 across_;
  Vec3 up_;
  double length_ = 0;
  // Where a projected point can lie inside a binned footprint.
  double low_x_ = 0, low_y_ = 0, high_x_ = 0, high_y_ = 0;
  TriangleGrid grid_;
  std::vector<Record> records_;
  std::vector<uint32_t> wide_;  // records of footprints too large to bin: tested for every origin
  double top_key_ = -std::numeric_limits<double>::infinity();  // the highest binned key
};

}  // namespace zorvane::render::shadows
