// The generated meshes must have the properties the renderer and the Part's data rely on:
// closed sphere-topology meshes wound outwards, normals following from the vertices, radii and
// coordinates in range, colours naming the built shapes' entries.
#include "render/asteroids/asteroid_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace zorvane::render::asteroid_data {
namespace {

// Labels for failure messages, in the order of `models`; for_each_level indexes this array by
// model, so it needs a name for each.
const char* const kNames[4] = {"grey", "orange", "face", "crater"};
// The two tables agree with each other: a closed triangle mesh of sphere topology has 2V - 4
// faces, so 240 vertices give 476, 82 give 160 and 32 give 60.
constexpr size_t kVertices[3] = {240, 82, 32};
constexpr size_t kFaces[3] = {476, 160, 60};

using Point = std::array<int64_t, 3>;

// Widens the 16-bit coordinates to 64 bits, so that the products in cross and dot, and the volume
// sum built from them, stay exact integers.
Point point(const Level& level, uint8_t index) {
  const auto& v = level.vertices[index];
  return {v[0], v[1], v[2]};
}
Point minus(const Point& a, const Point& b) {
  return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Point cross(const Point& a, const Point& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
int64_t dot(const Point& a, const Point& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Runs `check` on every level of every model with a label for failures.
template <typename Check>
void for_each_level(Check&& check) {
  for (size_t m = 0; m < models.size(); ++m) {
    for (size_t l = 0; l < 3; ++l) {
      // The check gets the model and level indices as well as the label, because some limits
      // depend on them. A fatal ASSERT inside a check returns from that call only, and the
      // remaining levels are still examined.
      check(models[m].levels[l], m, l, std::string(kNames[m]) + " level " + std::to_string(l));
    }
  }
}

TEST(AsteroidData, CountsOfTheThreeLevels) {
  for_each_level([](const Level& level, size_t, size_t l, const std::string& name) {
    EXPECT_EQ(level.vertices.size(), kVertices[l]) << name;
    EXPECT_EQ(level.faces.size(), kFaces[l]) << name;
    EXPECT_EQ(level.normals.size(), kFaces[l]) << name;
    EXPECT_EQ(level.colours.size(), kFaces[l]) << name;
  });
}

// Edges are counted with their direction: face (a, b, c) adds a-b, b-c and c-a. Two neighbours
// wound the same way run along their common edge in opposite directions. So each directed edge
// must occur once and its reverse must exist; a hole leaves an edge without a twin, and a flipped
// face repeats a direction.
TEST(AsteroidData, EveryEdgeIsSharedByTwoFacesRunningOppositeWays) {
  for_each_level([](const Level& level, size_t, size_t, const std::string& name) {
    std::map<std::pair<uint8_t, uint8_t>, int> edges;
    std::set<uint8_t> used;
    for (const auto& f : level.faces) {
      for (int e = 0; e < 3; ++e) {
        // Checked before the index is used further, since the other tests read vertices through
        // these indices without a range check.
        ASSERT_LT(f[e], level.vertices.size()) << name;
        ++edges[{f[e], f[(e + 1) % 3]}];
        used.insert(f[e]);
      }
    }
    for (const auto& [edge, count] : edges) {
      EXPECT_EQ(count, 1) << name << ": edge " << int(edge.first) << "-" << int(edge.second);
      EXPECT_EQ(edges.count({edge.second, edge.first}), 1U)
          << name << ": edge " << int(edge.first) << "-" << int(edge.second) << " has no twin";
    }
    // A vertex that no face names would still count towards V and upset the topology sum below.
    EXPECT_EQ(used.size(), level.vertices.size()) << name << ": every vertex used";
    // Sphere topology: V - E + F = 2.
    const auto v = static_cast<int64_t>(level.vertices.size());
    const auto f = static_cast<int64_t>(level.faces.size());
    // The map holds both directions of an edge, hence the halving. On the finest level 476 faces
    // give 1428 directed edges, so 240 - 714 + 476 = 2.
    EXPECT_EQ(v - static_cast<int64_t>(edges.size()) / 2 + f, 2) << name;
  });
}

TEST(AsteroidData, FacesWindOutwardsAndNormalsFollowFromThem) {
  for_each_level([](const Level& level, size_t, size_t, const std::string& name) {
    int64_t volume = 0;
    for (size_t i = 0; i < level.faces.size(); ++i) {
      const auto& f = level.faces[i];
      const Point a = point(level, f[0]), b = point(level, f[1]), c = point(level, f[2]);
      // The cross product of two sides is perpendicular to the face, and its sign follows the
      // order of the vertices.
      const Point n = cross(minus(b, a), minus(c, a));
      // Three times the centroid; only the sign of the dot product matters, so the division is
      // left out and the test stays in integers. It takes the origin to lie inside the body.
      const Point centroid3 = {a[0] + b[0] + c[0], a[1] + b[1] + c[1], a[2] + b[2] + c[2]};
      EXPECT_GT(dot(n, centroid3), 0) << name << ": face " << i << " points inwards";
      // Each term is six times the signed volume of the tetrahedron from the origin to the face.
      // The sum is positive for a closed mesh that winds outwards as a whole.
      volume += dot(a, cross(b, c));
      const double length = std::sqrt(static_cast<double>(dot(n, n)));
      // A face without area has a zero cross product, and the scaling below would divide by zero.
      ASSERT_GT(length, 0) << name << ": face " << i;
      for (int k = 0; k < 3; ++k) {
        // Stored normals have length 127 and point against the winding's cross product, into the
        // body. For n = (0, 0, 500) the stored normal is (0, 0, -127).
        EXPECT_EQ(level.normals[i][k],
                  static_cast<int8_t>(std::round(-127 * static_cast<double>(n[k]) / length)))
            << name << ": face " << i << " normal " << k;
      }
    }
    EXPECT_GT(volume, 0) << name;
  });
}

TEST(AsteroidData, ALumpyBodyWithinTheRadiiAndCoordinates) {
  for_each_level([](const Level& level, size_t, size_t, const std::string& name) {
    double total = 0, smallest = 1e9, largest = 0;
    for (const auto& v : level.vertices) {
      const double r = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
      total += r;
      smallest = std::min(smallest, r);
      largest = std::max(largest, r);
      for (const int16_t c : v) {
        EXPECT_GE(c, -285) << name;
        EXPECT_LE(c, 278) << name;
      }
    }
    const double mean = total / static_cast<double>(level.vertices.size());
    EXPECT_GE(smallest, 165) << name;
    EXPECT_LE(largest, 308) << name;
    EXPECT_GE(mean, 230) << name;
    EXPECT_LE(mean, 250) << name;
    // The spread between nearest and farthest vertex is what rules out a plain sphere, which would
    // pass the radius limits above.
    EXPECT_GT(largest - smallest, 40) << name << ": lumpy, not a ball";
  });
}

TEST(AsteroidData, FaceColoursNameShadeRowsOrTheFaceModelsFlatColours) {
  for_each_level([](const Level& level, size_t m, size_t, const std::string& name) {
    const Model& model = models[m];
    std::set<uint8_t> seen(level.colours.begin(), level.colours.end());
    // The set is sorted, so its last element is the highest colour index. Indices below
    // ramp_length are shade rows and the flat colours follow: with six rows and four flats, 0 to 5
    // are shades and 6 to 9 flats.
    EXPECT_LT(*seen.rbegin(), model.ramp_length + model.flat_count) << name;
    if (model.flat_count > 0) {
      EXPECT_GE(*seen.rbegin(), model.ramp_length) << name << ": the face shows on every level";
    }
    EXPECT_GE(seen.size(), 3U) << name << ": more than one shade";
  });
}

TEST(AsteroidData, GreyAndOrangeShareTheirGeometryAndLevelsAreSeparateSimplifications) {
  for (size_t l = 0; l < 3; ++l) {
    // Comparing data pointers asks for the same storage, not just equal values; the two models
    // differ in their ramps.
    EXPECT_EQ(models[0].levels[l].vertices.data(), models[1].levels[l].vertices.data());
    EXPECT_EQ(models[0].levels[l].colours.data(), models[1].levels[l].colours.data());
  }
  // Only six values are listed, so the other six of the twelve must be zero.
  EXPECT_EQ(models[0].ramp, (std::array<uint8_t, 12>{9, 10, 11, 12, 13, 14}));
  EXPECT_EQ(models[1].ramp, (std::array<uint8_t, 12>{9, 1, 2, 3, 4, 14}));
  for (size_t m = 0; m < models.size(); ++m) {
    const Level& finest = models[m].levels[0];
    const std::set<std::array<int16_t, 3>> fine(finest.vertices.begin(), finest.vertices.end());
    for (size_t l = 1; l < 3; ++l) {
      size_t shared = 0;
      // Each count is 0 or 1, so this adds up the vertices that also occur at the same place in
      // the finest level. Fewer than half may: at most 40 of 82 and 15 of 32.
      for (const auto& v : models[m].levels[l].vertices) shared += fine.count(v);
      EXPECT_LT(shared, models[m].levels[l].vertices.size() / 2) << kNames[m] << " level " << l;
    }
  }
}

}  // namespace
}  // namespace zorvane::render::asteroid_data
