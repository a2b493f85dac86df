// The ray queries: a depth-first walk of the hierarchy with the shared box and triangle tests.
#include "render/shadows/scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "render/shadows/ray_tests.h"

namespace zorvane::render::shadows {

namespace {

using ray_tests::enters_box;
using ray_tests::hit_distance;

// Each inner node is popped and replaced by its two children, so a walk holds at most one entry
// more per level it descends. For 1,000,000 triangles, 18 halvings reach leaves of at most 4, and
// the stack peaks at 19 entries.
constexpr size_t kStackDepth = 64;  // a median split keeps the depth near log2(n / 4) + 1

// A fixed stack of node indices: the queries allocate nothing.
class NodeStack {
 public:
  bool empty() const { return size_ == 0; }
  uint64_t pop() { return items_[--size_]; }
  // A tree deeper than the stack cannot come from build(); the surplus is dropped rather than
  // written past the end.
  void push(uint64_t node) {
    if (size_ < kStackDepth) items_[size_++] = node;
  }

 private:
  std::array<uint64_t, kStackDepth> items_{};
  size_t size_ = 0;
};

}  // namespace

// Stamps the query with this scene and its current generation; any later accepted add, build or
// reset advances the generation, and occluded() then ignores the query.
Scene::DirectionQuery Scene::prepare_direction(const Vec3& direction) const {
  DirectionQuery query;
  query.direction = direction;
  query.scene = this;
  query.generation = generation;
  if (!built) return query;
  query.entries.reserve(prepared.size());
  for (const PreparedTriangle& p : prepared) {
    PreparedDirection entry;
    entry.pvec = cross(direction, p.edge2);
    const double det = dot(p.edge1, entry.pvec);
    // A rejected determinant still gets an entry, because occluded() reads entries[i] alongside
    // prepared[i] and the two lists must stay parallel.
    entry.valid = ray_tests::usable_determinant(p, det);
    entry.inverse_determinant = entry.valid ? 1 / det : 0;
    query.entries.push_back(entry);
  }
  return query;
}

std::optional<Scene::Hit> Scene::nearest_hit(const Vec3& origin, const Vec3& direction, double tmin,
                                             double tmax, bool coloured_only) const {
  if (!built || nodes.empty()) return std::nullopt;
  std::optional<Hit> best;
  // Shrinks to the closest hit so far, so later boxes and triangles are tested only up to that
  // distance.
  double far = tmax;
  NodeStack stack;
  stack.push(0);
  while (!stack.empty()) {
    const Node& node = nodes[stack.pop()];
    if (!enters_box(node, origin, direction, tmin, far)) continue;
    if (node.count == 0) {
      // The build puts the lower centroids on the left, so a ray with a non-negative component
      // along the split axis tries left first. The preferred child is pushed last because the
      // stack pops it first; an early close hit then prunes more of the other side.
      const bool left_first = direction[node.axis] >= 0;
      stack.push(left_first ? node.right : node.left);
      stack.push(left_first ? node.left : node.right);
      continue;
    }
    for (uint64_t i = node.begin; i < node.begin + node.count; ++i) {
      // Skipped before the test, so an uncoloured triangle cannot shorten `far` and hide a
      // coloured one behind it.
      if (coloured_only && !triangles[i].coloured) continue;
      const double t = hit_distance(prepared[i], origin, direction, tmin, far);
      // NaN is the triangle test's answer for a miss.
      if (std::isnan(t)) continue;
      best = Hit{t, i};
      far = t;
    }
  }
  return best;
}

bool Scene::occluded(const Vec3& origin, const Vec3& direction, double tmin, double tmax,
                     uint64_t* tests, const DirectionQuery* query) const {
  // Zeroed before the early return, so an unbuilt or empty scene reports 0 tests.
  if (tests != nullptr) *tests = 0;
  if (!built || nodes.empty()) return false;
  // The stored values depend on the exact direction and triangle order; on any mismatch each
  // triangle is tested from scratch instead.
  const bool use_query =
      query != nullptr && query->scene == this && query->generation == generation &&
      query->entries.size() == prepared.size() && query->direction.x == direction.x &&
      query->direction.y == direction.y && query->direction.z == direction.z;
  NodeStack stack;
  stack.push(0);
  while (!stack.empty()) {
    const Node& node = nodes[stack.pop()];
    if (!enters_box(node, origin, direction, tmin, tmax)) continue;
    if (node.count == 0) {
      // Child order is left unsorted, since any hit in range settles the answer.
      stack.push(node.left);
      stack.push(node.right);
      continue;
    }
    for (uint64_t i = node.begin; i < node.begin + node.count; ++i) {
      // Counted before the validity check, so triangles dismissed by an invalid entry are
      // included.
      if (tests != nullptr) ++*tests;
      double t = 0;
      if (use_query) {
        const PreparedDirection& entry = query->entries[i];
        if (!entry.valid) continue;
        t = hit_distance(prepared[i], origin, direction, entry.pvec, entry.inverse_determinant,
                         tmin, tmax);
      } else {
        t = hit_distance(prepared[i], origin, direction, tmin, tmax);
      }
      if (!std::isnan(t)) return true;
    }
  }
  return false;
}

}  // namespace zorvane::render::shadows
