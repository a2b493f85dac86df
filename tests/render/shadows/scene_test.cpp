/*
 * Pins the scene's rules on small, hand-placed triangles whose answers can be worked out on paper.
 * Triangles go in through add, and build must follow before queries or pack_gpu give results; an
 * accepted add clears built again and raises generation. Generation is also one of the things that
 * tell a prepared direction made earlier from a current one. The last test checks the camera's
 * rays and the receiver plane without a scene.
 */
#include "render/shadows/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <random>
#include <vector>

namespace zorvane::render::shadows {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A right triangle in the plane z = depth, legs of `size` along x and y from (x, y).
Triangle facing(double x, double y, double depth, double size = 1, bool coloured = false) {
  // The triangle covers points whose x and y offsets from its corner are at least 0 and add up to
  // at most size. So (0.25, 0.25) lies inside facing(0, 0, 5).
  return {{x, y, depth}, {x + size, y, depth}, {x, y + size, depth}, 7, 7, coloured};
}

Scene built_with(const std::vector<Triangle>& triangles) {
  Scene scene;
  for (const Triangle& t : triangles) scene.add(t);
  scene.build();
  return scene;
}

TEST(Scene, AddIgnoresNonFiniteAndFlatTriangles) {
  Scene scene = built_with({facing(0, 0, 5)});
  const uint64_t generation = scene.generation;
  const Triangle rejected[] = {
      {{kNaN, 0, 5}, {1, 0, 5}, {0, 1, 5}},      {{0, 0, 5}, {kInf, 0, 5}, {0, 1, 5}},
      {{0, 0, 5}, {1, 0, 5}, {0, 1, -kInf}},     {{0, 0, 5}, {1, 1, 5}, {2, 2, 5}},  // collinear
      {{0, 0, 5}, {1e-11, 0, 5}, {0, 1e-11, 5}},  // squared normal length 1e-44
  };
  // These are added to a scene that is already built. A rejected triangle must leave built and
  // generation alone, or it would needlessly disable the tree and queries prepared for it.
  for (const Triangle& t : rejected) scene.add(t);
  EXPECT_EQ(scene.triangles.size(), 1U);
  EXPECT_TRUE(scene.built);
  EXPECT_EQ(scene.generation, generation);

  scene.add(facing(3, 3, 5));
  EXPECT_FALSE(scene.built);
  EXPECT_EQ(scene.generation, generation + 1);
}

TEST(Scene, AnUnbuiltSceneAnswersNothing) {
  Scene scene;
  scene.add(facing(0, 0, 5));
  EXPECT_FALSE(scene.nearest_hit({0.2, 0.2, 0}, {0, 0, 1}, 0, 100, false));
  // Starts at a value the call cannot return here, so the 0 below proves that the counter is
  // written even when there is nothing to search.
  uint64_t tests = 99;
  EXPECT_FALSE(scene.occluded({0.2, 0.2, 0}, {0, 0, 1}, 0, 100, &tests));
  EXPECT_EQ(tests, 0U);
  EXPECT_TRUE(scene.prepare_direction({0, 0, 1}).entries.empty());
  // Filled beforehand to show that a failed pack leaves the caller's vectors as they were.
  std::vector<Scene::GpuNode> nodes(1);
  std::vector<Scene::GpuTriangle> triangles(2);
  EXPECT_FALSE(scene.pack_gpu(nodes, triangles));
  EXPECT_EQ(nodes.size(), 1U);  // untouched
  EXPECT_EQ(triangles.size(), 2U);
}

TEST(Scene, ABuiltEmptySceneHasNoHitsAndPacksEmpty) {
  Scene scene;
  scene.build();
  EXPECT_TRUE(scene.built);
  EXPECT_TRUE(scene.nodes.empty());
  EXPECT_FALSE(scene.nearest_hit({0, 0, 0}, {0, 0, 1}, 0, 100, false));
  EXPECT_FALSE(scene.occluded({0, 0, 0}, {0, 0, 1}, 0, 100));
  // Unlike an unbuilt scene, a built empty one packs successfully, so old contents must be
  // cleared.
  std::vector<Scene::GpuNode> nodes(3);
  std::vector<Scene::GpuTriangle> triangles(3);
  EXPECT_TRUE(scene.pack_gpu(nodes, triangles));
  EXPECT_TRUE(nodes.empty());
  EXPECT_TRUE(triangles.empty());
}

TEST(Scene, FourTrianglesMakeOneLeafAndFiveSplitTwoThree) {
  std::vector<Triangle> row;
  for (int i = 0; i < 5; ++i) row.push_back(facing(10.0 * i, 0, 5));
  // Four is the largest leaf, so these stay in a single node, which is also the root.
  const Scene four = built_with({row.begin(), row.begin() + 4});
  ASSERT_EQ(four.nodes.size(), 1U);
  EXPECT_EQ(four.nodes[0].count, 4U);

  const Scene five = built_with(row);
  ASSERT_EQ(five.nodes.size(), 3U);
  // Five triangles split at 5 / 2 = 2, which gives leaves of 2 and 3, with the right one beginning
  // at index 2.
  const Scene::Node& root = five.nodes[0];
  EXPECT_EQ(root.count, 0U);
  EXPECT_EQ(root.axis, 0U);  // spread along x
  EXPECT_EQ(five.nodes[root.left].count, 2U);
  EXPECT_EQ(five.nodes[root.right].count, 3U);
  EXPECT_EQ(five.nodes[root.right].begin, 2U);
  // The split is a median along x: the left leaf holds the two leftmost triangles.
  EXPECT_LT(five.nodes[root.left].high.x, five.nodes[root.right].low.x);
}

TEST(Scene, SplitAxisTiesGoToTheLaterAxis) {
  // Equal extents in x and y (and a flat z): y wins over x.
  std::vector<Triangle> grid;
  // Each step moves x and y by the same 10, so their extents are equal and only the tie rule
  // decides.
  for (int i = 0; i < 6; ++i) grid.push_back(facing(10.0 * i, 10.0 * i, 5));
  EXPECT_EQ(built_with(grid).nodes[0].axis, 1U);
}

TEST(Scene, ARayAlongAnAxisEntersOnlyFromInsideTheSlab) {
  // The ray runs along z; its x lies on, just inside and just outside the box's x range. Box
  // rejection shows as zero ray-triangle tests.
  const Scene scene = built_with({facing(0, 0, 5)});
  // The box spans 0 to 1 in x. Both faces count as inside, while 1e-9 beyond either one is already
  // outside. The ray's y = 0 lies on a face as well, so the same rule is needed there.
  const struct {
    double x;
    uint64_t tests;
  } cases[] = {{0, 1}, {1, 1}, {0.5, 1}, {-1e-9, 0}, {1 + 1e-9, 0}};
  for (const auto& c : cases) {
    uint64_t tests = 99;
    scene.occluded({c.x, 0, 0}, {0, 0, 1}, 0, 100, &tests);
    EXPECT_EQ(tests, c.tests) << "x = " << c.x;
  }
}

TEST(Scene, AHitAtTminIsExcludedAndAtTmaxIncluded) {
  const Scene scene = built_with({facing(0, 0, 5)});
  // The direction has length 1 along z, so t equals the depth and the triangle is hit at exactly t
  // = 5.
  const Vec3 origin{0.25, 0.25, 0}, down_z{0, 0, 1};
  EXPECT_FALSE(scene.occluded(origin, down_z, 5, 10));
  EXPECT_TRUE(scene.occluded(origin, down_z, 0, 5));
  // This is the largest double below 5, the tightest range end that must still miss.
  EXPECT_FALSE(scene.occluded(origin, down_z, 0, std::nextafter(5.0, 0.0)));
  EXPECT_FALSE(scene.nearest_hit(origin, down_z, 5, 10, false));
  const std::optional<Scene::Hit> hit = scene.nearest_hit(origin, down_z, 0, 5, false);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->distance, 5);
  EXPECT_EQ(hit->triangle, 0U);
}

TEST(Scene, ColouredOnlyLooksPastUncolouredCasters) {
  // The uncoloured triangle is the nearer one. If its hit at 3 shortened the search before the
  // colour check, the coloured one at 8 would be lost.
  const Scene scene = built_with({facing(0, 0, 3, 1, false), facing(0, 0, 8, 1, true)});
  const Vec3 origin{0.25, 0.25, 0}, down_z{0, 0, 1};
  const std::optional<Scene::Hit> any = scene.nearest_hit(origin, down_z, 0, 100, false);
  const std::optional<Scene::Hit> coloured = scene.nearest_hit(origin, down_z, 0, 100, true);
  ASSERT_TRUE(any && coloured);
  EXPECT_EQ(any->distance, 3);
  EXPECT_EQ(coloured->distance, 8);
  EXPECT_TRUE(scene.triangles[coloured->triangle].coloured);
}

TEST(Scene, EqualDistancesGoToTheTriangleTestedLast) {
  // Two triangles sharing the hit point's plane: both hit at t = 5.
  const Scene scene = built_with({facing(0, 0, 5, 2), facing(-1, -1, 5, 3)});
  const std::optional<Scene::Hit> hit =
      scene.nearest_hit({0.25, 0.25, 0}, {0, 0, 1}, 0, 100, false);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->triangle, 1U);  // one leaf, tested in index order
}

TEST(Scene, AStaleOrForeignDirectionQueryIsNotTrusted) {
  Scene scene = built_with({facing(0, 0, 5)});
  const Vec3 origin{0.25, 0.25, 0}, down_z{0, 0, 1};
  // A query whose entries all claim "no hit": when it is used, the answer shows it.
  const auto poisoned = [&](const Scene& for_scene, Vec3 direction) {
    Scene::DirectionQuery query = for_scene.prepare_direction(direction);
    // Clearing valid makes each triangle read as a miss, so a false answer means the query was
    // used and a true one that it was ignored.
    for (Scene::PreparedDirection& entry : query.entries) entry.valid = false;
    return query;
  };
  Scene::DirectionQuery current = poisoned(scene, down_z);
  EXPECT_FALSE(scene.occluded(origin, down_z, 0, 100, nullptr, &current));  // trusted

  Scene::DirectionQuery stale = current;
  // Only the generation differs from the accepted query, so that field alone must cause the
  // refusal.
  --stale.generation;
  // The next double after 1: even the smallest change of direction must not match.
  const Scene::DirectionQuery other_direction = poisoned(scene, {0, 0, std::nextafter(1.0, 2.0)});
  // The twin holds the same triangle, so equal contents are not enough; a query belongs to the
  // scene that prepared it.
  const Scene twin = built_with({facing(0, 0, 5)});
  Scene::DirectionQuery foreign = poisoned(twin, down_z);
  for (const Scene::DirectionQuery* query :
       std::initializer_list<const Scene::DirectionQuery*>{&stale, &other_direction, &foreign}) {
    EXPECT_TRUE(scene.occluded(origin, down_z, 0, 100, nullptr, query));
  }

  // Made before an add: the rebuilt scene has another generation and more triangles.
  Scene::DirectionQuery before = poisoned(scene, down_z);
  // The new triangle lies off the ray, so the hit below still comes from the first one.
  scene.add(facing(5, 5, 9));
  scene.build();
  EXPECT_TRUE(scene.occluded(origin, down_z, 0, 100, nullptr, &before));
}

TEST(Scene, PackedBoundsEncloseTheDoubleBounds) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> coordinate(-1000, 1000);
  std::vector<Triangle> triangles;
  for (int i = 0; i < 50; ++i) {
    const Vec3 a{coordinate(random), coordinate(random), coordinate(random)};
    triangles.push_back({a, a + Vec3{0.1, 0.3, 0.7}, a + Vec3{0.9, -0.2, 0.4}});
  }
  const Scene scene = built_with(triangles);
  std::vector<Scene::GpuNode> nodes;
  std::vector<Scene::GpuTriangle> packed;
  ASSERT_TRUE(scene.pack_gpu(nodes, packed));
  ASSERT_EQ(nodes.size(), scene.nodes.size());
  ASSERT_EQ(packed.size(), scene.prepared.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    const Scene::Node& n = scene.nodes[i];
    for (uint32_t axis = 0; axis < 3; ++axis) {
      // Rounding a double to the nearest float can move a bound inwards and lose hits at the edge.
      // The packed box must therefore be strictly larger on every side, even where the float would
      // be exact.
      EXPECT_LT(nodes[i].low[axis], n.low[axis]) << "node " << i;
      EXPECT_GT(nodes[i].high[axis], n.high[axis]) << "node " << i;
    }
    EXPECT_EQ(nodes[i].count, n.count);
    // Child and triangle indices are copied unchanged, so the packed arrays must keep the order of
    // nodes and prepared.
    EXPECT_EQ(nodes[i].left, n.left);
    EXPECT_EQ(nodes[i].right, n.right);
    EXPECT_EQ(nodes[i].begin, n.begin);
    EXPECT_EQ(nodes[i].reserved, 0U);
  }
  // The fourth float of origin carries edge_product, while that of edge1 is plain padding and
  // stays 0.
  EXPECT_EQ(packed[3].origin[3], static_cast<float>(scene.prepared[3].edge_product));
  EXPECT_EQ(packed[3].edge2[0], static_cast<float>(scene.prepared[3].edge2.x));
  EXPECT_EQ(packed[3].edge1[3], 0.0F);
}

TEST(Scene, ResetForFrameEmptiesAndAdvances) {
  Scene scene = built_with({facing(0, 0, 5)});
  const uint64_t generation = scene.generation;
  scene.reset_for_frame(true);
  EXPECT_TRUE(scene.triangles.empty() && scene.prepared.empty() && scene.nodes.empty());
  EXPECT_FALSE(scene.built);
  EXPECT_TRUE(scene.capture_colours);
  // The generation moves on and does not restart, so a query prepared before the reset cannot
  // match the next frame's scene.
  EXPECT_EQ(scene.generation, generation + 1);
}

TEST(SceneRecords, PrimaryRaysAndTheReceiverPlane) {
  const Camera camera{.width = 8, .height = 4, .focal_x = 4, .center_x = 4, .center_y = 2};
  // Half a pixel is added before the centre is subtracted: (3.5 + 0.5 - 4) / 4 = 0. For the next
  // ray, x is (7.5 + 0.5 - 4) / 4 = 1 and y is (3.5 + 0.5 - 2) / 4 = 0.5.
  EXPECT_EQ(camera.primary_direction(3.5, 1.5), (Vec3{0, 0, 1}));
  EXPECT_EQ(camera.primary_direction(7.5, 3.5), (Vec3{1, 0.5, 1}));  // focal_y 0: focal_x
  Camera tall = camera;
  tall.focal_y = 2;
  EXPECT_EQ(tall.primary_direction(7.5, 3.5), (Vec3{1, 1, 1}));

  // For the ray (0, 0.5, 1) from the eye, the plane gives -100 / -0.5 = 200. A slope of 1e-11 is
  // too close to parallel and returns no distance.
  const ReceiverPlane ground{{0, 100, 0}, {0, -1, 0}};
  EXPECT_EQ(ground.distance({0, 0.5, 1}), 200);
  EXPECT_FALSE(ground.distance({1, 1e-11, 1}));  // running along the ground
}

}  // namespace
}  // namespace zorvane::render::shadows
