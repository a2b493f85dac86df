// A faster walk of a built Scene's hierarchy with exactly the Scene's answers. The nodes are
// copied into one cache line each, and a box is tested with the reciprocal of the direction
// instead of three divisions; where the product could round to the other side of a comparison
// than the quotient, the box is tested again the Scene's way, so every decision is the same.
//
// Made on the calling thread after the scene is built; the scene must outlive it and stay
// unchanged. The queries are const and allocate nothing, so row workers may share one walker.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "render/shadows/scene.h"

namespace zorvane::render::shadows {

class HierarchyWalker {
 public:
  explicit HierarchyWalker(const Scene& scene);

  // The answers of Scene::nearest_hit and Scene::occluded (without the test counter).
  std::optional<Scene::Hit> nearest_hit(const Vec3& origin, const Vec3& direction, double tmin,
                                        double tmax, bool coloured_only) const;
  bool occluded(const Vec3& origin, const Vec3& direction, double tmin, double tmax,
                const Scene::DirectionQuery* query) const;

  // What a walk needs of its ray: the reciprocals, and whether the fast box test applies (every
  // component well away from zero, a finite origin).
  struct Ray {
    Vec3 origin;
    Vec3 direction;
    double inverse[3];
    bool fast;
  };
  static Ray make_ray(const Vec3& origin, const Vec3& direction);
  // The same record for a ray from the eye (the origin) along (x, y, 1) whose reciprocals of x
  // and y the caller keeps in tables.
  static Ray eye_ray(double x, double y, double inverse_x, double inverse_y);

  // Whether a walk of this ray over [tmin, tmax] reaches the leaf holding `triangle`. Every box
  // above a leaf holds the leaf's box, and the rounded slab distances keep that order, so the
  // leaf's own box test decides it; a walk with a larger tmax reaches it too.
  bool reaches(uint32_t triangle, const Ray& ray, double tmin, double tmax) const {
    return enters(nodes_[leaf_of_[triangle]], ray, tmin, tmax);
  }

  // The nearest of several hits gathered leaf by leaf in any order: a hit at the distance found
  // so far marks a tie, which the caller leaves to the walk (the walk keeps the last tested).
  struct Nearest {
    double distance = 0;  // the range's end until a hit is found
    uint32_t triangle = 0;
    bool any = false;
    bool tie = false;
  };
  // Tests the triangles of the Scene's leaf node `leaf` over (tmin, nearest.distance] with the
  // walk's screened test; only the pairs (of the leaf's first and second two) whose bit is set in
  // `pairs`.
  void gather_leaf(uint32_t leaf, const Ray& ray, double tmin, bool coloured_only, Nearest& nearest,
                   unsigned pairs = 3) const;

  const Scene& scene() const { return scene_; }
  // False for an unbuilt or empty scene: every query then has no hit.
  bool usable() const { return !nodes_.empty(); }

 private:
  // One node in one cache line. Inner nodes: first = left, second = right, count = 0; leaves:
  // first = begin, second = the first of the leaf's triangle pairs.
  struct alignas(64) Node {
    double low[3];
    double high[3];
    uint32_t first;
    uint32_t second;
    uint32_t count;
    uint32_t axis;
  };
  static_assert(sizeof(Node) == 64);

  // Two triangles of a leaf side by side (lane 0 the first), so that the nearest-hit walk screens
  // both at once; a leaf of odd count repeats its last triangle in the second lane.
  struct alignas(16) TrianglePair {
    double origin[3][2];
    double edge1[3][2];
    double edge2[3][2];
    double floor[2];  // edge_product x the determinant threshold
  };

  static void put_lane(TrianglePair& pair, uint32_t lane, const Scene::PreparedTriangle& p);
  bool enters(const Node& node, const Ray& ray, double t0, double t1) const;
  // Bit k set when triangle k of the pair passes the screen of the screened triangle test.
  static unsigned screen(const TrianglePair& pair, const Ray& ray);

  const Scene& scene_;
  std::vector<Node> nodes_;
  std::vector<uint32_t> leaf_of_;  // per triangle: the leaf that holds it
  std::vector<uint8_t> coloured_;  // per triangle: Triangle::coloured
  std::vector<TrianglePair> pairs_;
};

}  // namespace zorvane::render::shadows
