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

#include <cstdint>
#include <vector>

#include "render/shadows/hierarchy_walker.h"
#include "render/shadows/triangle_grid.h"

namespace zorvane::render::shadows {

class DirectionBins {
 public:
  // For origins whose coordinates lie within `reach` of 0 and ranges ending at most at `far`.
  DirectionBins(const HierarchyWalker& walker, const Scene::DirectionQuery& query, double reach,
                double far);

  // Scene::occluded(origin, query.direction, tmin, tmax, nullptr, &query).
  bool occluded(const Vec3& origin, double tmin, double tmax) const;

  const Vec3& direction() const { return query_.direction; }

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

  bool hits(const Record& record, const Vec3& origin, double tmin, double tmax) const;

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
};

}  // namespace zorvane::render::shadows
