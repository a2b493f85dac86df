/*
 * Finds the nearest hit of a ray, or whether anything blocks it, by walking a flat copy of the
 * scene's box hierarchy. The constructor copies nodes, coloured flags and paired triangles into
 * arrays, and an empty node array afterwards means that queries find nothing. A query builds a ray
 * record, pops nodes from a small fixed stack and drops those whose box the ray misses within the
 * range. In leaves, the nearest search screens two triangles at once and hands the survivors to
 * the exact test, whose result shortens the range, while the occlusion query runs the exact test
 * directly and stops at the first hit.
 */
#include "render/shadows/hierarchy_walker.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "render/shadows/ray_tests.h"

namespace zorvane::render::shadows {

namespace {

constexpr size_t kWalkDepth = 64;  // the Scene's stack: the same pushes are kept and dropped

// Directions whose reciprocals keep the products in the normal range: the relative error bound
// of the fast box test holds for them.
constexpr double kFastLow = 1e-15;
constexpr double kFastHigh = 1e15;
// An origin below 1e290 times a reciprocal of at most 1e15 stays under 1e305, within the range of
// a double. Box bounds are not limited here, but an infinite slab end makes the slack in enters
// infinite, which sends the box to the quotients.
constexpr double kFastOrigin = 1e290;

// A product and the quotient it stands for differ by at most 1.5 ulp of the value, so the two
// ends of the slab interval move by less than this fraction of their size; 4x margin.
constexpr double kRelativeSlack = 0x1p-49;
// Below this both ends are too small for the bound: the box is tested the Scene's way.
constexpr double kAbsoluteSlack = 1e-280;

// A push onto a full stack is silently dropped, and the subtree under that node is then not
// visited. pop does not check for an empty stack, so callers must test empty() first.
class WalkStack {
 public:
  bool empty() const { return size_ == 0; }
  uint32_t pop() { return items_[--size_]; }
  void push(uint32_t node) {
    if (size_ < kWalkDepth) items_[size_++] = node;
  }

 private:
  std::array<uint32_t, kWalkDepth> items_;  // only pushed items are read
  size_t size_ = 0;
};

}  // namespace

HierarchyWalker::HierarchyWalker(const Scene& scene) : scene_(scene) {
  constexpr uint64_t kLimit = std::numeric_limits<uint32_t>::max();
  // Node, triangle and pair indices are stored in 32 bits, so a scene too large for them is
  // treated like an unbuilt one: nodes_ stays empty.
  if (!scene.built || scene.nodes.empty() || scene.nodes.size() >= kLimit ||
      scene.prepared.size() >= kLimit) {
    return;
  }
  nodes_.resize(scene.nodes.size());
  pairs_.reserve(scene.prepared.size());  // at most one a triangle
  leaf_of_.assign(scene.prepared.size(), 0);
  for (size_t i = 0; i < scene.nodes.size(); ++i) {
    const Scene::Node& from = scene.nodes[i];
    Node& to = nodes_[i];
    // For a leaf, pairs_.size() must be read before the loop below appends the leaf's pairs, so
    // that second names the first of them. With 10 pairs stored so far, a leaf of 5 triangles gets
    // second = 10 and takes pairs 10, 11 and 12.
    to = {{from.low.x, from.low.y, from.low.z},
          {from.high.x, from.high.y, from.high.z},
          static_cast<uint32_t>(from.count == 0 ? from.left : from.begin),
          static_cast<uint32_t>(from.count == 0 ? from.right : pairs_.size()),
          static_cast<uint32_t>(from.count),
          std::min(from.axis, 2U)};  // as Vec3's operator[] reads it
    for (uint64_t t = from.begin; t < from.begin + from.count; ++t) {
      leaf_of_[t] = static_cast<uint32_t>(i);
    }
    const uint64_t end = from.begin + from.count;
    for (uint64_t t = from.begin; t < end; t += 2) {
      TrianglePair& pair = pairs_.emplace_back();
      put_lane(pair, 0, scene.prepared[t]);
      // A leaf of 3 triangles gives the pairs (0, 1) and (2, 2). The queries stop at node.count,
      // so the repeated triangle is not tested twice.
      put_lane(pair, 1, scene.prepared[t + 1 < end ? t + 1 : t]);
    }
  }
  coloured_.resize(scene.triangles.size());
  for (size_t i = 0; i < coloured_.size(); ++i) coloured_[i] = scene.triangles[i].coloured;
}

// Stores the vectors by component and then by lane, so that one aligned load in screen fetches the
// same component of both triangles.
void HierarchyWalker::put_lane(TrianglePair& pair, uint32_t lane,
                               const Scene::PreparedTriangle& p) {
  const Vec3* from[3] = {&p.origin, &p.edge1, &p.edge2};
  double(*to[3])[2] = {pair.origin, pair.edge1, pair.edge2};
  for (uint32_t k = 0; k < 3; ++k) {
    to[k][0][lane] = from[k]->x;
    to[k][1][lane] = from[k]->y;
    to[k][2][lane] = from[k]->z;
  }
  pair.floor[lane] = p.edge_product * ray_tests::kDeterminant;
}

// The fast flag is carried from axis to axis, and one unsuitable component clears it for good.
// Direction (0, 0, 1) fails on x, so no division by zero takes place and the three reciprocals
// stay 0, which enters does not read without the flag. A NaN component fails the comparisons and
// clears the flag too.
HierarchyWalker::Ray HierarchyWalker::make_ray(const Vec3& origin, const Vec3& direction) {
  Ray ray{origin, direction, {0, 0, 0}, finite(origin)};
  for (uint32_t axis = 0; axis < 3; ++axis) {
    const double d = std::abs(direction[axis]);
    ray.fast = ray.fast && d >= kFastLow && d <= kFastHigh && std::abs(origin[axis]) < kFastOrigin;
    ray.inverse[axis] = ray.fast ? 1 / direction[axis] : 0;
  }
  return ray;
}

// The z component is 1 and its own exact reciprocal, so x and y alone decide the flag. The caller
// may pass an infinite reciprocal for a zero slope, because the flag is then false and the
// reciprocal goes unread.
HierarchyWalker::Ray HierarchyWalker::eye_ray(double x, double y, double inverse_x,
                                              double inverse_y) {
  const auto usable = [](double d) { return std::abs(d) >= kFastLow && std::abs(d) <= kFastHigh; };
  return {{}, {x, y, 1}, {inverse_x, inverse_y, 1}, usable(x) && usable(y)};
}

bool HierarchyWalker::enters(const Node& node, const Ray& ray, double t0, double t1) const {
  if (!ray.fast) {
    return ray_tests::enters_box({node.low[0], node.low[1], node.low[2]},
                                 {node.high[0], node.high[1], node.high[2]}, ray.origin,
                                 ray.direction, t0, t1);
  }
  // _mm_set_pd takes the high lane first, so x lands in lane 0 and matches the order of the loads
  // from low, high and inverse.
  const __m128d origin_xy = _mm_set_pd(ray.origin.y, ray.origin.x);
  const __m128d inverse_xy = _mm_loadu_pd(ray.inverse);
  const __m128d a = _mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(node.low), origin_xy), inverse_xy);
  const __m128d b = _mm_mul_pd(_mm_sub_pd(_mm_loadu_pd(node.high), origin_xy), inverse_xy);
  const double az = (node.low[2] - ray.origin.z) * ray.inverse[2];
  const double bz = (node.high[2] - ray.origin.z) * ray.inverse[2];
  const __m128d near_xy = _mm_min_pd(a, b);
  const __m128d far_xy = _mm_max_pd(a, b);
  const __m128d near_z = _mm_min_sd(_mm_set_sd(az), _mm_set_sd(bz));
  const __m128d far_z = _mm_max_sd(_mm_set_sd(az), _mm_set_sd(bz));
  // The ray is inside the box from the latest entry to the earliest exit over the three axes.
  // unpackhi brings the y lane down so that the scalar max and min can fold it in.
  __m128d near = _mm_max_sd(_mm_max_sd(near_xy, _mm_unpackhi_pd(near_xy, near_xy)), near_z);
  __m128d far = _mm_min_sd(_mm_min_sd(far_xy, _mm_unpackhi_pd(far_xy, far_xy)), far_z);
  near = _mm_max_sd(near, _mm_set_sd(t0));
  far = _mm_min_sd(far, _mm_set_sd(t1));
  const double lower = _mm_cvtsd_f64(near);
  const double upper = _mm_cvtsd_f64(far);
  const double slack =
      std::max(kRelativeSlack * (std::abs(lower) + std::abs(upper)), kAbsoluteSlack);
  // With lower = 2 and upper = 6 the slack is 8 x 2^-49, about 1.4e-14, and the gap of 4 settles
  // it. With both ends at 4 neither comparison holds, and the box goes on to the exact test.
  if (upper - lower > slack) return true;
  if (lower - upper > slack) return false;
  // Too close to call (or not finite): the quotients decide.
  return ray_tests::enters_box({node.low[0], node.low[1], node.low[2]},
                               {node.high[0], node.high[1], node.high[2]}, ray.origin,
                               ray.direction, t0, t1);
}

// The screen of ray_tests::hit_distance_screened on two triangles: the same products in the same
// order, so the same answer for each.
unsigned HierarchyWalker::screen(const TrianglePair& pair, const Ray& ray) {
  const __m128d dx = _mm_set1_pd(ray.direction.x);
  const __m128d dy = _mm_set1_pd(ray.direction.y);
  const __m128d dz = _mm_set1_pd(ray.direction.z);
  const __m128d ax = _mm_load_pd(pair.edge1[0]), ay = _mm_load_pd(pair.edge1[1]),
                az = _mm_load_pd(pair.edge1[2]);
  const __m128d bx = _mm_load_pd(pair.edge2[0]), by = _mm_load_pd(pair.edge2[1]),
                bz = _mm_load_pd(pair.edge2[2]);
  // pvec = direction x edge2, det = edge1 . pvec
  const __m128d px = _mm_sub_pd(_mm_mul_pd(dy, bz), _mm_mul_pd(dz, by));
  const __m128d py = _mm_sub_pd(_mm_mul_pd(dz, bx), _mm_mul_pd(dx, bz));
  const __m128d pz = _mm_sub_pd(_mm_mul_pd(dx, by), _mm_mul_pd(dy, bx));
  const __m128d det =
      _mm_add_pd(_mm_add_pd(_mm_mul_pd(ax, px), _mm_mul_pd(ay, py)), _mm_mul_pd(az, pz));
  // Multiplying u and v by the sign of det lets one set of limits serve both facings without a
  // division. For det = -4 and a raw u of -1, u becomes 1 and is compared with a scale of 4, which
  // stands for a barycentric coordinate of 0.25.
  const __m128d positive = _mm_cmpgt_pd(det, _mm_setzero_pd());
  const __m128d sign =
      _mm_or_pd(_mm_and_pd(positive, _mm_set1_pd(1.0)), _mm_andnot_pd(positive, _mm_set1_pd(-1.0)));
  const __m128d scale = _mm_andnot_pd(_mm_set1_pd(-0.0), det);
  // s = origin - the triangle's first corner, q = s x edge1
  const __m128d sx = _mm_sub_pd(_mm_set1_pd(ray.origin.x), _mm_load_pd(pair.origin[0]));
  const __m128d sy = _mm_sub_pd(_mm_set1_pd(ray.origin.y), _mm_load_pd(pair.origin[1]));
  const __m128d sz = _mm_sub_pd(_mm_set1_pd(ray.origin.z), _mm_load_pd(pair.origin[2]));
  const __m128d u = _mm_mul_pd(
      _mm_add_pd(_mm_add_pd(_mm_mul_pd(sx, px), _mm_mul_pd(sy, py)), _mm_mul_pd(sz, pz)), sign);
  const __m128d qx = _mm_sub_pd(_mm_mul_pd(sy, az), _mm_mul_pd(sz, ay));
  const __m128d qy = _mm_sub_pd(_mm_mul_pd(sz, ax), _mm_mul_pd(sx, az));
  const __m128d qz = _mm_sub_pd(_mm_mul_pd(sx, ay), _mm_mul_pd(sy, ax));
  const __m128d v = _mm_mul_pd(
      _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, qx), _mm_mul_pd(dy, qy)), _mm_mul_pd(dz, qz)), sign);
  const __m128d under = _mm_mul_pd(scale, _mm_set1_pd(ray_tests::kScreenUnder));
  const __m128d over = _mm_mul_pd(scale, _mm_set1_pd(ray_tests::kScreenOver));
  // Comparisons with NaN are false, so a lane whose values are NaN is not turned away here but
  // left to hit_distance.
  const __m128d out =
      _mm_or_pd(_mm_or_pd(_mm_or_pd(_mm_cmplt_pd(u, under), _mm_cmpgt_pd(u, over)),
                          _mm_or_pd(_mm_cmplt_pd(v, under), _mm_cmpgt_pd(_mm_add_pd(u, v), over))),
                _mm_cmple_pd(scale, _mm_load_pd(pair.floor)));
  // The mask has a bit set for each rejected lane, so it is inverted and cut to two bits:
  // rejecting lane 0 alone gives 1, and the result is 2.
  return ~static_cast<unsigned>(_mm_movemask_pd(out)) & 3U;
}

// The box test inlined into the walk: a walk of a ray across a cloud of small triangles enters
// dozens of boxes.
[[gnu::flatten]] std::optional<Scene::Hit> HierarchyWalker::nearest_hit(const Vec3& origin,
                                                                        const Vec3& direction,
                                                                        double tmin, double tmax,
                                                                        bool coloured_only) const {
  if (nodes_.empty()) return std::nullopt;
  const Ray ray = make_ray(origin, direction);
  // Bit k: the left child comes first on split axis k. A lookup, where the component chosen by
  // the node's axis would be a branch the walk cannot predict.
  const unsigned left_first =
      (direction.x >= 0 ? 1U : 0U) | (direction.y >= 0 ? 2U : 0U) | (direction.z >= 0 ? 4U : 0U);
  std::optional<Scene::Hit> best;
  double far = tmax;
  WalkStack stack;
  stack.push(0);
  while (!stack.empty()) {
    const Node& node = nodes_[stack.pop()];
    // The box is tested when popped, not when pushed, so far already includes hits found in
    // between and can rule out a node that was still in range earlier.
    if (!enters(node, ray, tmin, far)) continue;
    if (node.count == 0) {
      // The child to visit first is pushed last. For direction.x = 1 and axis 0, bit 0 is set, so
      // the right child goes on the stack first and the left one is popped next. Early near hits
      // shorten far and spare later boxes.
      const bool left = (left_first >> node.axis & 1U) != 0;
      stack.push(left ? node.second : node.first);
      stack.push(left ? node.first : node.second);
      continue;
    }
    // The screen does not depend on the range, so a pair is screened before either is tested.
    for (uint32_t k = 0; k < node.count; k += 2) {
      const unsigned maybe = screen(pairs_[node.second + k / 2], ray);
      for (uint32_t lane = 0; lane < 2 && k + lane < node.count; ++lane) {
        const uint32_t i = node.first + k + lane;
        if ((maybe >> lane & 1U) == 0 || (coloured_only && coloured_[i] == 0)) continue;
        const double t = ray_tests::hit_distance(scene_.prepared[i], origin, direction, tmin, far);
        if (std::isnan(t)) continue;
        // There is no distance comparison here, because hit_distance is given far as the end of
        // its range. A later hit at an equal distance therefore replaces the earlier one.
        best = Scene::Hit{t, i};
        far = t;
      }
    }
  }
  return best;
}

// Before the first call, nearest.distance must hold the end of the range; later calls on other
// leaves carry the same record on. Bit k / 2 of pairs selects a pair, so the default of 3 covers
// the first four triangles of a leaf.
void HierarchyWalker::gather_leaf(uint32_t leaf, const Ray& ray, double tmin, bool coloured_only,
                                  Nearest& nearest, unsigned pairs) const {
  const Node& node = nodes_[leaf];
  for (uint32_t k = 0; k < node.count; k += 2) {
    if ((pairs >> k / 2 & 1U) == 0) continue;
    const unsigned maybe = screen(pairs_[node.second + k / 2], ray);
    if (maybe == 0) continue;
    for (uint32_t lane = 0; lane < 2 && k + lane < node.count; ++lane) {
      const uint32_t i = node.first + k + lane;
      if ((maybe >> lane & 1U) == 0 || (coloured_only && coloured_[i] == 0)) continue;
      const double t = ray_tests::hit_distance(scene_.prepared[i], ray.origin, ray.direction, tmin,
                                               nearest.distance);
      if (std::isnan(t)) continue;
      // The any flag keeps a first hit exactly at the range's end from counting as a tie. Hits at
      // 5, 5 and 3 set the tie at the second and clear it at the third, since a nearer hit
      // rewrites the whole record.
      if (nearest.any && t == nearest.distance) {
        nearest.tie = true;
        continue;
      }
      nearest = {t, i, true, false};
    }
  }
}

bool HierarchyWalker::occluded(const Vec3& origin, const Vec3& direction, double tmin, double tmax,
                               const Scene::DirectionQuery* query) const {
  if (nodes_.empty()) return false;
  // The prepared entries depend on the direction and on the scene's triangles, so they are used
  // only when scene, generation, entry count and the exact direction match. Otherwise the query is
  // ignored and the full test runs.
  const bool use_query =
      query != nullptr && query->scene == &scene_ && query->generation == scene_.generation &&
      query->entries.size() == scene_.prepared.size() && query->direction.x == direction.x &&
      query->direction.y == direction.y && query->direction.z == direction.z;
  const Ray ray = make_ray(origin, direction);
  WalkStack stack;
  stack.push(0);
  while (!stack.empty()) {
    const Node& node = nodes_[stack.pop()];
    if (!enters(node, ray, tmin, tmax)) continue;
    if (node.count == 0) {
      // The children need no ordering by direction, since one hit anywhere in the range ends the
      // walk and the range does not shrink.
      stack.push(node.first);
      stack.push(node.second);
      continue;
    }
    for (uint32_t i = node.first; i < node.first + node.count; ++i) {
      double t = 0;
      if (use_query) {
        const Scene::PreparedDirection& entry = query->entries[i];
        // An entry that is not valid counts as a miss for this direction, and its stored values
        // are not used.
        if (!entry.valid) continue;
        t = ray_tests::hit_distance(scene_.prepared[i], origin, direction, entry.pvec,
                                    entry.inverse_determinant, tmin, tmax);
      } else {
        t = ray_tests::hit_distance(scene_.prepared[i], origin, direction, tmin, tmax);
      }
      if (!std::isnan(t)) return true;
    }
  }
  return false;
}

}  // namespace zorvane::render::shadows
