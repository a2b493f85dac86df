// The ray queries. The GPU kernels apply the same box and triangle rules in f32, so the CPU
// answer is the reference of theirs: keep the thresholds and comparisons in step with them.
#include "render/shadows/scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

namespace zorvane::render::shadows {

namespace {

constexpr double kParallel = 1e-15;     // a direction component below this runs along the slab
constexpr double kDeterminant = 1e-10;  // relative to the product of the two edge lengths
constexpr size_t kStackDepth = 64;      // a median split keeps the depth near log2(n / 4) + 1

// Slab test over x, y, z narrowing [t0, t1]; touching intervals pass.
bool enters_box(const Scene::Node& node, const Vec3& origin, const Vec3& direction, double t0,
                double t1) {
  for (uint32_t axis = 0; axis < 3; ++axis) {
    const double o = origin[axis], d = direction[axis];
    const double low = node.low[axis], high = node.high[axis];
    if (std::abs(d) < kParallel) {
      if (o < low || o > high) return false;
      continue;
    }
    double near = (low - o) / d, far = (high - o) / d;
    if (near > far) std::swap(near, far);
    t0 = std::max(t0, near);
    t1 = std::min(t1, far);
    if (t0 > t1) return false;
  }
  return true;
}

// Moller-Trumbore with pvec and 1/det given; the hit distance or NaN.
double hit_distance(const Scene::PreparedTriangle& p, const Vec3& origin, const Vec3& direction,
                    const Vec3& pvec, double inverse, double tmin, double tmax) {
  constexpr double kMiss = std::numeric_limits<double>::quiet_NaN();
  const Vec3 s = origin - p.origin;
  const double u = dot(s, pvec) * inverse;
  if (u < 0 || u > 1) return kMiss;
  const Vec3 q = cross(s, p.edge1);
  const double v = dot(direction, q) * inverse;
  if (v < 0 || u + v > 1) return kMiss;
  const double t = dot(p.edge2, q) * inverse;
  return std::isfinite(t) && t > tmin && t <= tmax ? t : kMiss;
}

// The test without a usable query: pvec and the determinant computed for this ray.
double hit_distance(const Scene::PreparedTriangle& p, const Vec3& origin, const Vec3& direction,
                    double tmin, double tmax) {
  constexpr double kMiss = std::numeric_limits<double>::quiet_NaN();
  const Vec3 pvec = cross(direction, p.edge2);
  const double det = dot(p.edge1, pvec);
  if (!std::isfinite(det) || p.edge_product == 0 ||
      std::abs(det) <= p.edge_product * kDeterminant) {
    return kMiss;
  }
  return hit_distance(p, origin, direction, pvec, 1 / det, tmin, tmax);
}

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
    entry.valid =
        std::isfinite(det) && p.edge_product != 0 && std::abs(det) > p.edge_product * kDeterminant;
    entry.inverse_determinant = entry.valid ? 1 / det : 0;
    query.entries.push_back(entry);
  }
  return query;
}

std::optional<Scene::Hit> Scene::nearest_hit(const Vec3& origin, const Vec3& direction, double tmin,
                                             double tmax, bool coloured_only) const {
  if (!built || nodes.empty()) return std::nullopt;
  std::optional<Hit> best;
  double far = tmax;
  NodeStack stack;
  stack.push(0);
  while (!stack.empty()) {
    const Node& node = nodes[stack.pop()];
    if (!enters_box(node, origin, direction, tmin, far)) continue;
    if (node.count == 0) {
      const bool left_first = direction[node.axis] >= 0;
      stack.push(left_first ? node.right : node.left);
      stack.push(left_first ? node.left : node.right);
      continue;
    }
    for (uint64_t i = node.begin; i < node.begin + node.count; ++i) {
      if (coloured_only && !triangles[i].coloured) continue;
      const double t = hit_distance(prepared[i], origin, direction, tmin, far);
      if (std::isnan(t)) continue;
      best = Hit{t, i};
      far = t;
    }
  }
  return best;
}

bool Scene::occluded(const Vec3& origin, const Vec3& direction, double tmin, double tmax,
                     uint64_t* tests, const DirectionQuery* query) const {
  if (tests != nullptr) *tests = 0;
  if (!built || nodes.empty()) return false;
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
      stack.push(node.left);
      stack.push(node.right);
      continue;
    }
    for (uint64_t i = node.begin; i < node.begin + node.count; ++i) {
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
