// The hierarchy must change nothing but speed: on random triangles and rays, every query equals a
// plain loop over all triangles with the same ray-triangle rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "render/shadows/scene.h"

namespace zorvane::render::shadows {
namespace {

// Moller-Trumbore over the prepared list: tmin < t <= tmax, the nearest, the last of equals.
std::optional<Scene::Hit> brute_nearest(const Scene& scene, const Vec3& origin, const Vec3& d,
                                        double tmin, double tmax, bool coloured_only) {
  std::optional<Scene::Hit> best;
  // One index serves both lists, so prepared[i] must describe triangles[i]; a reorder of one
  // without the other would apply the coloured filter to the wrong triangle.
  for (uint64_t i = 0; i < scene.prepared.size(); ++i) {
    if (coloured_only && !scene.triangles[i].coloured) continue;
    const Scene::PreparedTriangle& p = scene.prepared[i];
    const Vec3 pvec = cross(d, p.edge2);
    const double det = dot(p.edge1, pvec);
    // The determinant is compared with edge_product, so the cut-off for nearly parallel rays
    // scales with the triangle. A NaN would pass the comparison as false, hence the separate
    // finite check. The absolute value lets a ray hit from either side.
    if (!std::isfinite(det) || p.edge_product == 0 || std::abs(det) <= p.edge_product * 1e-10) {
      continue;
    }
    const double inv = 1 / det;
    const Vec3 s = origin - p.origin;
    const double u = dot(s, pvec) * inv;
    // u and v are the weights of the second and third corners. Values of exactly 0 and 1 pass, so
    // edges and corners count as hits.
    if (u < 0 || u > 1) continue;
    const Vec3 q = cross(s, p.edge1);
    const double v = dot(d, q) * inv;
    if (v < 0 || u + v > 1) continue;
    const double t = dot(p.edge2, q) * inv;
    if (!std::isfinite(t) || t <= tmin || t > tmax) continue;
    // With a strict less, a later triangle at an equal distance does not replace the first one
    // found. The tests here compare distances and not triangle indices, so ties cannot make them
    // fail.
    if (!best || t < best->distance) best = Scene::Hit{t, i};
  }
  return best;
}

// Directions are target minus origin and not normalised, so for the aimed rays t = 1 is the target
// point itself.
struct World {
  Scene scene;
  std::vector<std::pair<Vec3, Vec3>> rays;  // origin, direction
};

// The same seed repeats the same world on one standard library. The distributions' algorithms are
// left to the library, so another one may produce other triangles and hit counts.
World random_world(uint32_t seed, int triangle_count) {
  World world;
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> position(-50, 50), depth(20, 120), size(-8, 8);
  std::bernoulli_distribution coloured(0.5);
  for (int i = 0; i < triangle_count; ++i) {
    const Vec3 a{position(random), position(random), depth(random)};
    world.scene.add({a, a + Vec3{size(random), size(random), size(random)},
                     a + Vec3{size(random), size(random), size(random)}, 3, 4, coloured(random)});
  }
  // Must come after the last add: an unbuilt scene reports no hits, and an accepted add clears the
  // built flag.
  world.scene.build();
  for (int i = 0; i < 400; ++i) {
    // From the eye through the field, and from behind the triangles back towards the eye.
    const Vec3 target{position(random), position(random), depth(random)};
    // Vertices reach at most z = 120 + 8 = 128, so an origin at z = 150 lies behind the whole
    // field.
    const Vec3 origin = i % 2 == 0 ? Vec3{} : Vec3{position(random), position(random), 150};
    world.rays.push_back({origin, target - origin});
  }
  // Axis-aligned rays exercise the slab rule for parallel components.
  for (int i = 0; i < 50; ++i)
    world.rays.push_back({{position(random), position(random), 0}, {0, 0, 1}});
  return world;
}

TEST(SceneBruteForce, NearestHitAndOcclusionMatchALoopOverAllTriangles) {
  for (const uint32_t seed : {1U, 2U, 3U}) {
    const World world = random_world(seed, 300);
    const Scene& scene = world.scene;
    int hits = 0;
    for (size_t r = 0; r < world.rays.size(); ++r) {
      const auto& [origin, d] = world.rays[r];
      for (const bool coloured_only : {false, true}) {
        // With aimed rays the range 0 to 10 reaches up to ten times the distance to the target, so
        // triangles beyond it count too.
        const auto expected = brute_nearest(scene, origin, d, 0, 10, coloured_only);
        const auto actual = scene.nearest_hit(origin, d, 0, 10, coloured_only);
        ASSERT_EQ(actual.has_value(), expected.has_value()) << "seed " << seed << " ray " << r;
        // A miss on both sides already agrees, and there is no distance to compare.
        if (!expected) continue;
        ++hits;
        EXPECT_EQ(actual->distance, expected->distance) << "seed " << seed << " ray " << r;
      }
      const Scene::DirectionQuery query = scene.prepare_direction(d);
      // The range 0.5 to 1.5 lies around the target at t = 1, so it tests that both ends of the
      // range cut off triangles.
      const bool expected = brute_nearest(scene, origin, d, 0.5, 1.5, false).has_value();
      uint64_t direct_tests = 0, cached_tests = 0;
      EXPECT_EQ(scene.occluded(origin, d, 0.5, 1.5, &direct_tests), expected) << "ray " << r;
      EXPECT_EQ(scene.occluded(origin, d, 0.5, 1.5, &cached_tests, &query), expected);
      // Equal counts show that a prepared direction saves only the per-triangle setup and does not
      // change which triangles are visited.
      EXPECT_EQ(cached_tests, direct_tests);
      EXPECT_LT(direct_tests, scene.prepared.size());  // the boxes cut the work
    }
    // Without this floor the comparisons could pass on misses alone. Hits from both coloured_only
    // passes are counted.
    EXPECT_GT(hits, 100) << "the rays must actually meet triangles, seed " << seed;
  }
}

TEST(SceneBruteForce, ARangeEndingOnAHitIncludesItAndOneStartingThereSkipsIt) {
  const World world = random_world(7, 300);
  const Scene& scene = world.scene;
  int checked = 0;
  for (const auto& [origin, d] : world.rays) {
    const auto first = brute_nearest(scene, origin, d, 0, 10, false);
    if (!first) continue;
    ++checked;
    const double t = first->distance;
    // tmax is inclusive, so a range that ends exactly on the hit still finds it. The exact
    // comparison works only while scene and loop compute bit-identical distances.
    EXPECT_TRUE(scene.occluded(origin, d, 0, t));
    const auto at_end = scene.nearest_hit(origin, d, 0, t, false);
    ASSERT_TRUE(at_end);
    EXPECT_EQ(at_end->distance, t);
    // From t on, the first hit is gone: what remains is the next one behind it, if any.
    const auto behind = brute_nearest(scene, origin, d, t, 10, false);
    const auto from_t = scene.nearest_hit(origin, d, t, 10, false);
    ASSERT_EQ(from_t.has_value(), behind.has_value());
    if (behind) {
      EXPECT_EQ(from_t->distance, behind->distance);
    }
    // Starting at t also drops other triangles at exactly that distance, since tmin is exclusive
    // for every triangle.
    EXPECT_EQ(scene.occluded(origin, d, t, 10), behind.has_value());
  }
  EXPECT_GT(checked, 50);
}

TEST(SceneBruteForce, LeavesPartitionTheTrianglesAndBoundsEncloseThem) {
  const Scene scene = random_world(5, 1000).scene;
  // One counter per triangle: 0 at the end means no leaf holds it, and 2 means two leaves overlap.
  std::vector<int> covered(scene.triangles.size(), 0);
  for (const Scene::Node& node : scene.nodes) {
    // A count of 0 marks an inner node, which has children instead of triangles of its own.
    if (node.count == 0) continue;
    EXPECT_LE(node.count, 4U);
    for (uint64_t i = node.begin; i < node.begin + node.count; ++i) ++covered[i];
  }
  for (size_t i = 0; i < covered.size(); ++i) EXPECT_EQ(covered[i], 1) << "triangle " << i;
  // Every node's box holds every vertex of every triangle below it.
  const auto check = [&](auto&& self, uint64_t index) -> std::pair<uint64_t, uint64_t> {
    // The lambda cannot name itself, so it receives itself as self. It returns the half-open range
    // of triangles below the node.
    const Scene::Node& node = scene.nodes[index];
    std::pair<uint64_t, uint64_t> range{node.begin, node.begin + node.count};
    if (node.count == 0) {
      const auto left = self(self, node.left), right = self(self, node.right);
      // The two children must cover adjoining ranges; otherwise the joined range would include
      // triangles that belong to neither.
      EXPECT_EQ(left.second, right.first);
      range = {left.first, right.second};
    }
    for (uint64_t i = range.first; i < range.second; ++i) {
      for (const Vec3* p : {&scene.triangles[i].a, &scene.triangles[i].b, &scene.triangles[i].c}) {
        for (uint32_t axis = 0; axis < 3; ++axis) {
          EXPECT_LE(node.low[axis], (*p)[axis]);
          EXPECT_GE(node.high[axis], (*p)[axis]);
        }
      }
    }
    return range;
  };
  // Starting at node 0, the root, the joined ranges must span the whole list.
  EXPECT_EQ(check(check, 0), (std::pair<uint64_t, uint64_t>{0, scene.triangles.size()}));
}

}  // namespace
}  // namespace zorvane::render::shadows
