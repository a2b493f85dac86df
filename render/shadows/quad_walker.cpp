#include "render/shadows/quad_walker.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace zorvane::render::shadows {

namespace {

// The Scene's walk keeps 64 pushes: deeper trees are left to it. Two levels a quad, and a quad
// leaves at most three more entries on the stack than it takes off.
constexpr uint32_t kDeepest = 62;
constexpr size_t kStackSize = 4 * (kDeepest / 2 + 2);

// Scenes and rays whose sizes keep every f32 value of the box test finite and normal: with the
// widening below, a slab end stays under ~1e15 x the largest reciprocal 1e15, far below the f32
// limit, and above 1e-30, far above its smallest normal.
constexpr double kReachLow = 1e-18;
constexpr double kReachHigh = 1e12;
constexpr double kLongestDirection = 1e6;

// How far a hit the triangle test accepts can lie from its triangle, per unit of |direction| x
// (|origin| + 2 x reach): the numerators and the determinant of the test carry at most ~130 units
// of rounding of products as large as |d| |s| |edge1| |edge2|, and an accepted determinant is at
// least 1e-10 |edge1| |edge2|, so the residual of the solved point stays below 1.5e-4 |d| |s|.
constexpr double kHitSlack = 2e-4;
constexpr double kHitFloor = 1e-13;  // the final products and the edges' own rounding
// The f32 box test's own rounding: the origin, the bound, their difference and the product with
// the reciprocal each move a slab end by at most 2^-24 of values below the reach plus the origin;
// 2^-18 of that is 16 times the sum.
constexpr double kBoxSlack = 0x1p-18;

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// f32 bounds on either side of a double, without a branch on which way the conversion rounded:
// a step of at least two units in the last place (or 2^-126 near zero) is more than the
// conversion's half unit, also where the step crosses into a wider binade.
float rounded_down(double v) {
  const auto f = static_cast<float>(v);
  return f - (std::abs(f) * 0x1p-22F + 0x1p-126F);
}

float rounded_up(double v) {
  const auto f = static_cast<float>(v);
  return f + (std::abs(f) * 0x1p-22F + 0x1p-126F);
}

}  // namespace

// A ray as the f32 box test reads it: the origin moved by the widening toward the near and the
// far planes (so the widening costs nothing a box), the reciprocals, and the rows of the near and
// far planes chosen by the direction's signs.
struct QuadWalker::WideRay {
  __m128 near_origin[3];
  __m128 far_origin[3];
  __m128 inverse[3];
  uint32_t near_row[3];
  uint32_t far_row[3];
  float t0;
  uint32_t signs;
};

QuadWalker::QuadWalker(const HierarchyWalker& walker) : walker_(walker) {
  const Scene& scene = walker.scene();
  if (!walker.usable() || scene.nodes.size() >= kLeaf) return;
  const Scene::Node& root = scene.nodes[0];
  for (uint32_t axis = 0; axis < 3; ++axis) {
    reach_ = std::max({reach_, std::abs(root.low[axis]), std::abs(root.high[axis])});
  }
  if (!(reach_ >= kReachLow && reach_ <= kReachHigh)) return;
  quads_.reserve(scene.nodes.size());  // at most one a node
  usable_ = true;
  add_quad(0, 0);
  if (!usable_) quads_.clear();
}

// The quad of `node`'s grandchildren (its children where they are leaves; itself for a leaf
// root). `depth` is the node's depth in the Scene's tree.
uint32_t QuadWalker::add_quad(uint32_t node, uint32_t depth) {
  const std::vector<Scene::Node>& nodes = walker_.scene().nodes;
  const auto index = static_cast<uint32_t>(quads_.size());
  quads_.emplace_back();
  uint32_t lane_node[4] = {};
  uint32_t lanes = 0;
  uint32_t group_end = 1;  // the left child's lanes are [0, group_end)
  const Scene::Node& n = nodes[node];
  if (n.count != 0) {
    lane_node[lanes++] = node;
  } else {
    for (const uint64_t c : {n.left, n.right}) {
      if (nodes[c].count != 0) {
        lane_node[lanes++] = static_cast<uint32_t>(c);
      } else {
        lane_node[lanes++] = static_cast<uint32_t>(nodes[c].left);
        lane_node[lanes++] = static_cast<uint32_t>(nodes[c].right);
      }
      if (c == n.left) group_end = lanes;
    }
  }
  // The lanes nearest first for each sign pattern, as the binary walk would take them.
  for (uint32_t signs = 0; signs < 8; ++signs) {
    uint32_t sequence[4] = {0, 1, 2, 3};
    if (n.count == 0) {
      const auto first_of = [&](uint64_t child, uint32_t begin, uint32_t end, uint32_t* out) {
        if (end - begin == 2 && (signs >> std::min(nodes[child].axis, 2U) & 1U) == 0) {
          out[0] = begin + 1;
          out[1] = begin;
        } else {
          for (uint32_t k = begin; k < end; ++k) out[k - begin] = k;
        }
        return end - begin;
      };
      const bool left_first = (signs >> std::min(n.axis, 2U) & 1U) != 0;
      uint32_t at = 0;
      if (left_first) {
        at += first_of(n.left, 0, group_end, sequence);
        at += first_of(n.right, group_end, lanes, sequence + at);
      } else {
        at += first_of(n.right, group_end, lanes, sequence);
        at += first_of(n.left, 0, group_end, sequence + at);
      }
      for (uint32_t k = lanes; k < 4; ++k) sequence[at++] = k;
    }
    quads_[index].order[signs] =
        static_cast<uint8_t>(sequence[0] | sequence[1] << 2 | sequence[2] << 4 | sequence[3] << 6);
  }
  for (uint32_t lane = 0; lane < 4; ++lane) {
    Quad& quad = quads_[index];
    for (uint32_t axis = 0; axis < 3; ++axis) {
      quad.bounds[axis][lane] = kInfinity;
      quad.bounds[axis + 3][lane] = -kInfinity;
    }
    quad.child[lane] = 0;
    if (lane >= lanes) continue;
    const Scene::Node& g = nodes[lane_node[lane]];
    for (uint32_t axis = 0; axis < 3; ++axis) {
      quad.bounds[axis][lane] = rounded_down(g.low[axis]);
      quad.bounds[axis + 3][lane] = rounded_up(g.high[axis]);
    }
    if (g.count != 0) {
      const uint32_t leaf = add_leaf(lane_node[lane]);
      quads_[index].child[lane] = kLeaf | leaf;
      if (!usable_) return index;
      continue;
    }
    const uint32_t below = depth + 2;  // an inner lane is always a grandchild
    if (below > kDeepest) {
      usable_ = false;
      return index;
    }
    const uint32_t child = add_quad(lane_node[lane], below);
    if (!usable_) return index;
    quads_[index].child[lane] = child;
  }
  return index;
}

// A leaf's quad: the boxes of its triangles, lane k the k-th; child 0 the Scene's leaf node.
uint32_t QuadWalker::add_leaf(uint32_t node) {
  const Scene& scene = walker_.scene();
  const Scene::Node& n = scene.nodes[node];
  const auto index = static_cast<uint32_t>(quads_.size());
  Quad& quad = quads_.emplace_back();
  if (n.count > 4) usable_ = false;
  for (uint32_t lane = 0; lane < 4; ++lane) {
    for (uint32_t axis = 0; axis < 3; ++axis) {
      quad.bounds[axis][lane] = kInfinity;
      quad.bounds[axis + 3][lane] = -kInfinity;
    }
    quad.child[lane] = node;
    if (lane >= n.count) continue;
    const Triangle& t = scene.triangles[n.begin + lane];
    for (uint32_t axis = 0; axis < 3; ++axis) {
      quad.bounds[axis][lane] = rounded_down(std::min({t.a[axis], t.b[axis], t.c[axis]}));
      quad.bounds[axis + 3][lane] = rounded_up(std::max({t.a[axis], t.b[axis], t.c[axis]}));
    }
  }
  return index;
}

bool QuadWalker::make_wide_ray(const HierarchyWalker::Ray& ray, double tmin, WideRay& wide) const {
  if (!ray.fast || std::isnan(tmin)) return false;
  // Lengths bounded by sqrt(3) x the largest component: no square roots a ray.
  const double origin_max =
      std::max({std::abs(ray.origin.x), std::abs(ray.origin.y), std::abs(ray.origin.z)});
  const double direction_max =
      std::max({std::abs(ray.direction.x), std::abs(ray.direction.y), std::abs(ray.direction.z)});
  if (!(origin_max <= kReachHigh) || !(direction_max <= kLongestDirection)) return false;
  constexpr double kRoot3 = 1.7320508075688773;
  const double hit =
      (kHitSlack * kRoot3 * direction_max + kHitFloor) * (kRoot3 * origin_max + 2 * reach_);
  const double widening = hit + kBoxSlack * (reach_ + origin_max + hit);
  wide.signs = 0;
  for (uint32_t axis = 0; axis < 3; ++axis) {
    const bool rising = ray.direction[axis] >= 0;
    wide.signs |= (rising ? 1U : 0U) << axis;
    wide.near_row[axis] = rising ? axis : axis + 3;
    wide.far_row[axis] = rising ? axis + 3 : axis;
    const double shift = rising ? widening : -widening;
    wide.near_origin[axis] = _mm_set1_ps(static_cast<float>(ray.origin[axis] + shift));
    wide.far_origin[axis] = _mm_set1_ps(static_cast<float>(ray.origin[axis] - shift));
    wide.inverse[axis] = _mm_set1_ps(static_cast<float>(ray.inverse[axis]));
  }
  wide.t0 = rounded_down(tmin);
  return true;
}

void QuadWalker::walk(const WideRay& wide, const HierarchyWalker::Ray& ray, double tmin,
                      bool coloured_only, HierarchyWalker::Nearest& nearest) const {
  // A child and the distance where the ray enters it, in one 64-bit word: each entry is written
  // and read back whole, so the read is served from the write without a stall.
  const auto pending = [](uint32_t child, float near) {
    return uint64_t{std::bit_cast<uint32_t>(near)} << 32 | child;
  };
  uint64_t stack[kStackSize];
  size_t size = 0;
  stack[size++] = pending(0, wide.t0);
  float far = rounded_up(nearest.distance);
  const __m128 t0 = _mm_set1_ps(wide.t0);
  // The lanes of a quad the ray enters within [t0, far], and where it enters them.
  const auto enter = [&](const Quad& quad, __m128& near) {
    near = t0;
    __m128 upper = _mm_set1_ps(far);
    for (uint32_t axis = 0; axis < 3; ++axis) {
      const __m128 a = _mm_mul_ps(
          _mm_sub_ps(_mm_load_ps(quad.bounds[wide.near_row[axis]]), wide.near_origin[axis]),
          wide.inverse[axis]);
      const __m128 b = _mm_mul_ps(
          _mm_sub_ps(_mm_load_ps(quad.bounds[wide.far_row[axis]]), wide.far_origin[axis]),
          wide.inverse[axis]);
      near = _mm_max_ps(near, a);
      upper = _mm_min_ps(upper, b);
    }
    return static_cast<unsigned>(_mm_movemask_ps(_mm_cmple_ps(near, upper)));
  };
  // The child in hand; the next comes off the stack, or straight from a quad entered in a single
  // lane.
  uint64_t top = stack[--size];
  for (;;) {
    const auto child = static_cast<uint32_t>(top);
    if (!(std::bit_cast<float>(static_cast<uint32_t>(top >> 32)) > far)) {
      __m128 near;
      if ((child & kLeaf) != 0) {
        const Quad& leaf = quads_[child & ~kLeaf];
        const unsigned entered = enter(leaf, near);
        // A pair of triangles is tested when the ray enters either one's box.
        const unsigned pairs = (entered | entered >> 1) & 5U;
        if (pairs != 0) {
          walker_.gather_leaf(leaf.child[0], ray, tmin, coloured_only, nearest,
                              (pairs | pairs >> 1) & 3U);
          if (nearest.any) far = rounded_up(nearest.distance);
        }
      } else {
        const Quad& quad = quads_[child];
        const unsigned entered = enter(quad, near);
        alignas(16) float nears[4];
        _mm_store_ps(nears, near);
        if (entered != 0 && (entered & (entered - 1)) == 0) {
          const auto lane = static_cast<unsigned>(std::countr_zero(entered));
          top = pending(quad.child[lane], nears[lane]);
          continue;
        }
        const unsigned order = quad.order[wide.signs];
        // The farthest first onto the stack, so that the nearest comes off first.
        for (int k = 3; k >= 0; --k) {
          const unsigned lane = order >> (2 * k) & 3U;
          stack[size] = pending(quad.child[lane], nears[lane]);
          size += entered >> lane & 1U;
        }
      }
    }
    if (size == 0) return;
    top = stack[--size];
  }
}

std::optional<Scene::Hit> QuadWalker::nearest_hit(const Vec3& origin, const Vec3& direction,
                                                  double tmin, double tmax,
                                                  bool coloured_only) const {
  const HierarchyWalker::Ray ray = HierarchyWalker::make_ray(origin, direction);
  WideRay wide;
  if (!usable_ || std::isnan(tmax) || !make_wide_ray(ray, tmin, wide)) {
    return walker_.nearest_hit(origin, direction, tmin, tmax, coloured_only);
  }
  HierarchyWalker::Nearest nearest{tmax};
  walk(wide, ray, tmin, coloured_only, nearest);
  if (!nearest.any) return std::nullopt;
  // Equal distances go to the triangle the walk tests last, and a hit the walk cannot reach is
  // not the walk's: both are left to the walk.
  if (nearest.tie || !walker_.reaches(nearest.triangle, ray, tmin, nearest.distance)) {
    return walker_.nearest_hit(origin, direction, tmin, tmax, coloured_only);
  }
  return Scene::Hit{nearest.distance, nearest.triangle};
}

}  // namespace zorvane::render::shadows
