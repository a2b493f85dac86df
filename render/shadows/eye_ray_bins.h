// The nearest hit of rays from the eye, (0, 0, 0) along (x, y, 1), with the Scene's exact
// answers: the triangles are binned by the slopes (x, y) their footprint covers as seen from the
// eye, so a ray only tests the few triangles whose footprint holds its slopes, nearest first.
// The nearest hit found is the walk's answer when no other triangle meets the ray at the same
// distance and the walk would reach it; otherwise, and for rays the bins were not made for, the
// hierarchy is walked.
//
// Made on the calling thread; the walker must outlive the bins. Queries are const and allocate
// nothing.
#pragma once

#include <cstdint>
#include <optional>

#include "render/shadows/hierarchy_walker.h"
#include "render/shadows/triangle_grid.h"

namespace zorvane::render::shadows {

// The slopes a pass's rays cover: x in [x0, x1], y in [y0, y1].
struct SlopeWindow {
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;
};

class EyeRayBins {
 public:
  // For rays inside `window` whose range starts at `near` or later.
  EyeRayBins(const HierarchyWalker& walker, SlopeWindow window, double near);

  // Scene::nearest_hit({0, 0, 0}, direction, tmin, tmax, coloured_only).
  std::optional<Scene::Hit> nearest_hit(const Vec3& direction, double tmin, double tmax,
                                        bool coloured_only) const;

 private:
  const HierarchyWalker& walker_;
  SlopeWindow window_;
  double near_ = 0;
  bool usable_ = false;
  TriangleGrid grid_;
};

}  // namespace zorvane::render::shadows
