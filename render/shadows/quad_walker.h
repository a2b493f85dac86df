// The nearest hit of any ray with the Scene's exact answer, found over a four-wide copy of its
// hierarchy: every inner node holds its grandchildren's boxes in f32, and one SSE2 step tests a
// ray against all four; below each leaf, the boxes of its triangles pick the pairs to test. The
// boxes are widened by more than the rounding of the f32 test and than the distance a computed
// hit can lie from its triangle, so the walk tests every triangle that could answer; the nearest
// hit found is the Scene's answer when no other triangle meets the ray at the same distance and
// the Scene's walk would reach it. Otherwise, and for rays the widening cannot bound, the
// hierarchy is walked.
//
// Made on one thread after the walker (which it only reads, so it may be made beside other users
// of the walker); the walker must outlive it. Queries are const and allocate nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "render/shadows/hierarchy_walker.h"

namespace zorvane::render::shadows {

class QuadWalker {
 public:
  explicit QuadWalker(const HierarchyWalker& walker);

  // Scene::nearest_hit(origin, direction, tmin, tmax, coloured_only).
  std::optional<Scene::Hit> nearest_hit(const Vec3& origin, const Vec3& direction, double tmin,
                                        double tmax, bool coloured_only) const;

 private:
  // Rows 0-2 the low x, y, z of the four children, rows 3-5 the high; an empty lane has low
  // above high. A child is a quad's index, with kLeaf set for a leaf's quad (whose lanes are the
  // leaf's triangles).
  struct alignas(64) Quad {
    float bounds[6][4];
    uint32_t child[4];
    uint8_t order[8];  // per sign pattern of the direction: the lanes nearest first, 2 bits each
  };
  static constexpr uint32_t kLeaf = 0x80000000U;

  struct WideRay;
  bool make_wide_ray(const HierarchyWalker::Ray& ray, double tmin, WideRay& wide) const;
  uint32_t add_quad(uint32_t node, uint32_t depth);
  uint32_t add_leaf(uint32_t node);
  void walk(const WideRay& wide, const HierarchyWalker::Ray& ray, double tmin, bool coloured_only,
            HierarchyWalker::Nearest& nearest) const;

  const HierarchyWalker& walker_;
  std::vector<Quad> quads_;
  double reach_ = 0;  // the largest coordinate magnitude of the root box
  bool usable_ = false;
};

}  // namespace zorvane::render::shadows
