// The accelerated queries (the faster hierarchy walk, the eye's slope bins and the bins along a
// shared direction) must give the Scene's own answers exactly, on random fields and on
// grid-aligned scenes whose rays run through shared edges and corners and along box faces.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "render/shadows/direction_bins.h"
#include "render/shadows/eye_ray_bins.h"
#include "render/shadows/eye_visibility.h"
#include "render/shadows/hierarchy_walker.h"
#include "render/shadows/quad_walker.h"
#include "render/shadows/scene.h"

namespace zorvane::render::shadows {
namespace {

// A quad of two triangles facing the eye at depth z over [x0, x1] x [y0, y1].
void add_panel(Scene& scene, double z, double x0, double x1, double y0, double y1,
               bool coloured = true) {
  scene.add({{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, 1, 1, coloured});
  scene.add({{x0, y0, z}, {x1, y1, z}, {x0, y1, z}, 2, 2, coloured});
}

// A horizontal quad at height y over [x0, x1] x [z0, z1].
void add_floor(Scene& scene, double y, double x0, double x1, double z0, double z1) {
  scene.add({{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, 3, 3, true});
  scene.add({{x0, y, z0}, {x1, y, z1}, {x0, y, z1}, 4, 4, false});
}

Scene random_field(uint32_t seed, int count) {
  Scene scene;
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> across(-60, 60), deep(10, 300), size(-9, 9);
  for (int i = 0; i < count; ++i) {
    const Vec3 a{across(random), across(random) * 0.5, deep(random)};
    scene.add({a, a + Vec3{size(random), size(random), size(random)},
               a + Vec3{size(random), size(random), size(random)}, 5, 6, random() % 3 != 0});
  }
  scene.build();
  return scene;
}

// Needles: long thin triangles whose determinants fall near the test's threshold, among wide
// ones, so that the screens and the determinant check decide many rays.
Scene needle_field(uint32_t seed, int count) {
  Scene scene;
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> across(-40, 40), deep(5, 80), reach(-30, 30);
  std::uniform_real_distribution<double> thin(-1e-4, 1e-4);
  for (int i = 0; i < count; ++i) {
    const Vec3 a{across(random), across(random), deep(random)};
    const Vec3 b = a + Vec3{reach(random), reach(random), reach(random)};
    const Vec3 c =
        i % 4 == 0 ? a + Vec3{reach(random), reach(random), reach(random)}
                   : b + Vec3{thin(random), thin(random), thin(random)} * (i % 2 == 0 ? 1 : 1e-3);
    scene.add({a, b, c, 5, 6, i % 5 != 0});
  }
  scene.build();
  return scene;
}

// Panels on a unit grid, a floor and a wall: eye rays of slope k / 8 meet their shared edges and
// corners exactly, and the axis lights run along their faces.
Scene grid_scene() {
  Scene scene;
  for (int i = -4; i < 4; ++i) {
    for (int j = -3; j < 3; ++j)
      add_panel(scene, 16 + (i + j + 8) % 3 * 8, i * 2, i * 2 + 2, j * 2, j * 2 + 2);
  }
  add_panel(scene, 16, -1, 1, -1, 1);  // coincides with parts of the first layer: equal distances
  add_floor(scene, 6, -20, 20, 4, 60);
  scene.add({{3, -8, 20}, {3, 8, 20}, {3, 8, 40}, 7, 7, true});  // a wall along the z axis
  scene.add({{-2, -1, -5}, {2, -1, 5}, {0, 3, 5}, 8, 8, true});  // reaches behind the eye
  scene.build();
  return scene;
}

struct Case {
  std::string name;
  Scene scene;
};

std::vector<Case> cases() {
  std::vector<Case> out;
  out.push_back({"random 1", random_field(1, 400)});
  out.push_back({"random 2", random_field(2, 1500)});
  out.push_back({"grid", grid_scene()});
  out.push_back({"needles", needle_field(3, 601)});
  out.push_back({"empty", Scene{}});
  out.back().scene.build();
  return out;
}

void expect_same_hit(const std::optional<Scene::Hit>& actual,
                     const std::optional<Scene::Hit>& expected, const std::string& where) {
  ASSERT_EQ(actual.has_value(), expected.has_value()) << where;
  if (!expected) return;
  EXPECT_EQ(actual->distance, expected->distance) << where;
  EXPECT_EQ(actual->triangle, expected->triangle) << where;
}

// Eye rays of a 64 x 48 grid with slopes in steps of 1/16 (through edges and corners of the grid
// scene), plus rays outside the bins' window.
std::vector<Vec3> eye_rays() {
  std::vector<Vec3> rays;
  for (int y = -24; y < 24; ++y) {
    for (int x = -32; x < 32; ++x) rays.push_back({x / 16.0, y / 16.0, 1});
  }
  rays.push_back({3, 0, 1});
  rays.push_back({0, -2.5, 1});
  rays.push_back({0.1, 0.1, 2});  // not the eye's form: walked
  return rays;
}

// Rays from the eye and from scattered origins, some along the slabs of two axes.
std::vector<std::pair<Vec3, Vec3>> scattered_rays() {
  std::vector<std::pair<Vec3, Vec3>> rays;
  std::mt19937 random(9);
  std::uniform_real_distribution<double> spread(-40, 40);
  for (int i = 0; i < 2000; ++i) {
    const Vec3 origin = i % 3 == 0 ? Vec3{} : Vec3{spread(random), spread(random), spread(random)};
    Vec3 d{spread(random), spread(random), spread(random)};
    if (i % 7 == 0) d = {0, i % 2 == 0 ? 1.0 : -1.0, 0};
    rays.push_back({origin, d});
  }
  return rays;
}

TEST(BinnedQueries, TheWalkerAnswersAsTheScene) {
  const std::vector<std::pair<Vec3, Vec3>> rays = scattered_rays();
  for (const Case& c : cases()) {
    const HierarchyWalker walker(c.scene);
    for (size_t i = 0; i < rays.size(); ++i) {
      const auto& [origin, d] = rays[i];
      const std::string where = c.name + " ray " + std::to_string(i);
      for (const bool coloured : {false, true}) {
        expect_same_hit(walker.nearest_hit(origin, d, 0.5, 90, coloured),
                        c.scene.nearest_hit(origin, d, 0.5, 90, coloured), where);
      }
      const Scene::DirectionQuery query = c.scene.prepare_direction(d);
      EXPECT_EQ(walker.occluded(origin, d, 0.5, 90, &query),
                c.scene.occluded(origin, d, 0.5, 90, nullptr, &query))
          << where;
      EXPECT_EQ(walker.occluded(origin, d, 0.5, 90, nullptr), c.scene.occluded(origin, d, 0.5, 90))
          << where;
    }
  }
}

// Rays that graze each triangle: along one of its edges or across its face, raised above its
// plane by nothing or by a hair, so that the determinant lies near the test's threshold and the
// solved hit can fall outside the triangle's box by more than plain rounding.
std::vector<std::pair<Vec3, Vec3>> grazing_rays(const Scene& scene) {
  std::vector<std::pair<Vec3, Vec3>> rays;
  for (size_t i = 0; i < scene.prepared.size(); i += 3) {
    const Scene::PreparedTriangle& p = scene.prepared[i];
    const Vec3 n = unit_or_zero(cross(p.edge1, p.edge2));
    const Vec3 inside = p.origin + p.edge1 * 0.3 + p.edge2 * 0.3;
    const Vec3 along[] = {unit_or_zero(p.edge1), unit_or_zero(p.edge2 - p.edge1),
                          unit_or_zero(p.edge1 * 0.5 + p.edge2)};
    for (const Vec3& w : along) {
      for (const double lift : {0.0, 1e-12, -1e-9, 1e-7}) {
        const Vec3 d = w + n * lift;
        rays.push_back({inside - d * (10 + static_cast<double>(i % 40)), d});
      }
    }
  }
  return rays;
}

// Rays aimed at the corners and edge midpoints of triangles from scattered origins: where the box
// and triangle tests round differently, a hit found may be one the walk never reaches.
std::vector<std::pair<Vec3, Vec3>> corner_rays(const Scene& scene) {
  std::vector<std::pair<Vec3, Vec3>> rays;
  const Vec3 origins[] = {{0, 0, 0}, {7, -3, 2}, {-11, 5, -4}, {0.5, 0.25, 60}};
  for (size_t i = 0; i < scene.triangles.size(); i += 2) {
    const Triangle& t = scene.triangles[i];
    for (const Vec3& target : {t.a, t.b, t.c, (t.a + t.b) * 0.5, (t.b + t.c) * 0.5}) {
      const Vec3& origin = origins[i % 4];
      rays.push_back({origin, target - origin});
    }
  }
  return rays;
}

// Reflected rays as the reflections trace them: from the visible surfaces, a little off them
// along their normals, mirrored about them.
std::vector<std::pair<Vec3, Vec3>> mirrored_rays(const Scene& scene) {
  std::vector<std::pair<Vec3, Vec3>> rays;
  for (const Vec3& d : eye_rays()) {
    const auto hit = scene.nearest_hit({}, d, 1, 65536, false);
    if (!hit) continue;
    const Triangle& t = scene.triangles[hit->triangle];
    Vec3 m = unit_or_zero(cross(t.b - t.a, t.c - t.a));
    const Vec3 u = unit_or_zero(d);
    if (dot(m, u) > 0) m = m * -1;
    rays.push_back(
        {d * hit->distance + m * std::max(hit->distance * 1e-5, 0.1), u - m * (2 * dot(u, m))});
  }
  return rays;
}

TEST(BinnedQueries, TheQuadWalkAnswersAsTheScene) {
  int hits = 0;
  for (const Case& c : cases()) {
    const HierarchyWalker walker(c.scene);
    const QuadWalker quads(walker);
    std::vector<std::pair<Vec3, Vec3>> rays = grazing_rays(c.scene);
    const std::vector<std::pair<Vec3, Vec3>> mirrored = mirrored_rays(c.scene);
    rays.insert(rays.end(), mirrored.begin(), mirrored.end());
    const std::vector<std::pair<Vec3, Vec3>> scattered = scattered_rays();
    rays.insert(rays.end(), scattered.begin(), scattered.end());
    const std::vector<std::pair<Vec3, Vec3>> corners = corner_rays(c.scene);
    rays.insert(rays.end(), corners.begin(), corners.end());
    rays.push_back({{3, -2, 1}, {1e-16, 1, 0.5}});  // too close to an axis: walked
    rays.push_back({{1e30, 0, 0}, {-1, 0, 0}});     // beyond the widening's reach: walked
    rays.push_back({{0, 0, -5}, {3e6, 1e6, 2e7}});  // too long for the f32 test: walked
    for (size_t i = 0; i < rays.size(); ++i) {
      const auto& [origin, d] = rays[i];
      for (const double tmin : {0.1, 0.5}) {
        for (const double tmax : {90.0, 65536.0}) {
          for (const bool coloured : {false, true}) {
            const std::string where = c.name + " ray " + std::to_string(i) + " tmin " +
                                      std::to_string(tmin) + " tmax " + std::to_string(tmax);
            const auto expected = c.scene.nearest_hit(origin, d, tmin, tmax, coloured);
            hits += expected.has_value();
            expect_same_hit(quads.nearest_hit(origin, d, tmin, tmax, coloured), expected, where);
          }
        }
      }
    }
  }
  EXPECT_GT(hits, 20000);  // the rays must actually meet triangles
}

TEST(BinnedQueries, EyeBinsAnswerAsTheScene) {
  int hits = 0;
  for (const Case& c : cases()) {
    const HierarchyWalker walker(c.scene);
    for (const double near : {0.0, 1.0}) {
      const EyeRayBins bins(walker, {-2, -1.5, 2, 1.5}, near);
      for (const Vec3& d : eye_rays()) {
        for (const double far : {65536.0, 30.0, 16.0}) {
          for (const bool coloured : {false, true}) {
            const std::string where = c.name + " near " + std::to_string(near) + " far " +
                                      std::to_string(far) + " ray (" + std::to_string(d.x) + ", " +
                                      std::to_string(d.y) + ")";
            const auto expected = c.scene.nearest_hit({}, d, near, far, coloured);
            hits += expected.has_value();
            expect_same_hit(bins.nearest_hit(d, near, far, coloured), expected, where);
          }
        }
      }
    }
  }
  EXPECT_GT(hits, 5000);  // the rays must actually meet triangles
}

TEST(BinnedQueries, TheEyeDepthBufferAnswersAsTheScene) {
  // Pixel grids whose rays have slopes in steps of 1/16 (through the grid scene's edges and
  // corners), one with offsets, one with a fine grid.
  const PixelRays grids[] = {{64, 48, 16, 16, 32, 24, 0, 0},
                             {40, 30, 16, 16, 20, 15, 3, -2},
                             {80, 60, 36, 40, 41.5, 28, 0, 0}};
  int hits = 0;
  for (const Case& c : cases()) {
    const HierarchyWalker walker(c.scene);
    for (const PixelRays& rays : grids) {
      for (const double near : {0.0, 1.0}) {
        for (const bool coloured : {false, true}) {
          const EyeVisibility eye(walker, rays, near, 65536, coloured);
          eye.rows(0, rays.height, [&](uint32_t x, uint32_t y, const EyeVisibility::Sample& s) {
            ASSERT_EQ(s.direction.x, rays.slope_x(x));
            ASSERT_EQ(s.direction.y, rays.slope_y(y));
            for (const double far : {65536.0, 24.0, 1e9}) {
              const auto expected = c.scene.nearest_hit({}, s.direction, near, far, coloured);
              hits += expected.has_value();
              expect_same_hit(eye.resolve(x, y, s, far), expected,
                              c.name + " pixel " + std::to_string(x) + "," + std::to_string(y) +
                                  " far " + std::to_string(far));
            }
          });
        }
      }
    }
  }
  EXPECT_GT(hits, 10000);
}

TEST(BinnedQueries, DirectionBinsAnswerAsTheScene) {
  const Vec3 lights[] = {{0.35, -1, 0.25}, {0, -1, 0}, {0, 0, -1}, {0.001, -1, 0.0005}, {1, 0, 0}};
  int blocked = 0;
  for (const Case& c : cases()) {
    const HierarchyWalker walker(c.scene);
    const EyeRayBins eye(walker, {-2, -1.5, 2, 1.5}, 0);
    // The masks' grid, the fog's finer one (also with cells trimmed to the triangles), and a
    // coarse one of a single cell.
    for (const DirectionBinDensity density :
         {DirectionBinDensity{}, DirectionBinDensity{3, 512}, DirectionBinDensity{3, 512, true},
          DirectionBinDensity{0.1, 1}}) {
      for (const Vec3& light : lights) {
        const Scene::DirectionQuery query = c.scene.prepare_direction(unit_or_zero(light));
        const DirectionBins bins(walker, query, 500, 65536, density);
        // Origins on the visible surfaces (where shadow rays start), and scattered ones, some out
        // of reach.
        std::vector<Vec3> origins;
        for (const Vec3& d : eye_rays()) {
          if (const auto hit = c.scene.nearest_hit({}, d, 0, 65536, false)) {
            origins.push_back(d * hit->distance);
          }
        }
        std::mt19937 random(4);
        std::uniform_real_distribution<double> spread(-80, 80);
        for (int i = 0; i < 500; ++i)
          origins.push_back({spread(random), spread(random), spread(random) + 80});
        origins.push_back({900, 0, 0});
        for (size_t i = 0; i < origins.size(); ++i) {
          for (const double tmin : {0.0, 0.1, 5.0}) {
            const bool expected =
                c.scene.occluded(origins[i], query.direction, tmin, 65536, nullptr, &query);
            blocked += expected;
            EXPECT_EQ(bins.occluded(origins[i], tmin, 65536), expected)
                << c.name << " light (" << light.x << ", " << light.y << ", " << light.z
                << ") origin " << i << " tmin " << tmin;
          }
        }
        // The same answers for the origins as one run: counted together, and one by one with the
        // last occluder tried first.
        std::vector<double> tmins(origins.size());
        for (size_t i = 0; i < tmins.size(); ++i)
          tmins[i] = i % 3 == 0 ? 0.0 : i % 3 == 1 ? 0.1 : 5.0;
        std::vector<uint32_t> counts(origins.size(), 1);
        bins.count_occluded(origins, tmins, 65536, counts);
        uint32_t last = DirectionBins::kNoOccluder;
        for (size_t i = 0; i < origins.size(); ++i) {
          const bool expected =
              c.scene.occluded(origins[i], query.direction, tmins[i], 65536, nullptr, &query);
          const std::string where = c.name + " light (" + std::to_string(light.x) + ", " +
                                    std::to_string(light.y) + ", " + std::to_string(light.z) +
                                    ") run origin " + std::to_string(i);
          EXPECT_EQ(counts[i], expected ? 2U : 1U) << where;
          EXPECT_EQ(bins.occluded(origins[i], tmins[i], 65536, last), expected) << where;
        }
      }
    }
  }
  EXPECT_GT(blocked, 6000);
}

TEST(BinnedQueries, LineScreensClearOnlyUnblockedOrigins) {
  const Vec3 lights[] = {{0.35, -1, 0.25}, {0, -1, 0}, {0, 0, -1}, {1, 0, 0}, {-0.5, -0.4, -1}};
  int cleared = 0, asked = 0;
  for (const Case& c : cases()) {
    const HierarchyWalker walker(c.scene);
    for (const Vec3& light : lights) {
      const Scene::DirectionQuery query = c.scene.prepare_direction(unit_or_zero(light));
      const DirectionBins bins(walker, query, 500, 65536, DirectionBinDensity{3, 512});
      const DirectionBins::LineScreen screen = bins.line_screen(0.01, 65536);
      const std::vector<Vec3> rays = eye_rays();
      for (size_t r = 0; r < rays.size(); r += 2) {
        const Vec3& d = rays[r];
        const Vec3 ray = unit_or_zero(d);
        // Steps out to the bins' reach, and one line that leaves it (never cleared).
        for (const double longest : {60.0, 495.0, 900.0}) {
          const DirectionBins::LineScreen::Line line = screen.line(ray, longest);
          for (int i = 0; i < 12; ++i) {
            const double s = (i + 0.5) * (longest / 12);
            const Vec3 origin = ray * s;
            const bool expected =
                c.scene.occluded(origin, query.direction, 0.01, 65536, nullptr, &query);
            // The query along the line answers as the scene, cleared or not.
            ASSERT_EQ(bins.occluded(line, origin, 0.01, 65536), expected)
                << c.name << " light (" << light.x << ", " << light.y << ", " << light.z
                << ") ray (" << d.x << ", " << d.y << ") along " << s;
            if (!screen.clear(line, s)) continue;
            ++cleared;
            ASSERT_LE(longest, 500) << c.name;
            ASSERT_FALSE(expected) << c.name << " light (" << light.x << ", " << light.y << ", "
                                   << light.z << ") ray (" << d.x << ", " << d.y << ") along " << s;
          }
          ++asked;
        }
      }
      // Beyond the bins' range nothing is cleared.
      const DirectionBins::LineScreen beyond = bins.line_screen(0.01, 1e6);
      EXPECT_FALSE(beyond.clear(beyond.line({0, 0, 1}, 100), 50)) << c.name;
    }
  }
  // Many origins of these lines lie outside the casters' shadow or above them.
  EXPECT_GT(cleared, asked * 2) << cleared << " of " << asked * 12;
}

}  // namespace
}  // namespace zorvane::render::shadows
