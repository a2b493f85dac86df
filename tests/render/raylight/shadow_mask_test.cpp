/*
 * Renders shadow masks of one byte a pixel and compares them with hand-worked values and with a
 * plain reference walk. For a pixel, a ray from the eye finds the nearest receiver, either the
 * ground plane or a caster, and sample rays go from there toward the light. The byte is 160 times
 * the blocked share of the samples, and 0 also stands for a pixel with no receiver. Triangles must
 * be added first and the scene built before rendering, or nothing blocks the light.
 */
#include "render/raylight/shadow_mask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "render/workers/row_workers.h"
#include "tests/render/raylight/ray_scenes.h"

namespace zorvane::render::shadows {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The ground 10 units below the eye.
const ReceiverPlane kGround{{0, 10, 0}, {0, -1, 0}};
// The y axis grows downwards, so up is negative y.
const Vec3 kUp{0, -1, 0};  // toward a light straight overhead

// 8 x 8 pixels, focal 4: row y looks down with slope (y - 3.5) / 4, so rows 4 to 7 meet the
// ground at depths 80, 26.7, 16 and 11.4.
Camera small_camera(uint32_t softness = 0, uint32_t quality = 0) {
  // This helper takes softness first, but Camera holds quality before softness. The 0 after the
  // centre is the vertical focal length; left at 0, the horizontal one serves both axes.
  return {8, 8, 4, 4, 4, 0, quality, softness};
}

// A roof 5 units below the eye over x >= 0 and depths 20 to 50.
Scene roof_scene() {
  Scene scene;
  testing::add_roof(scene, 5, 0, 100, 20, 50);
  scene.build();
  return scene;
}

std::vector<uint8_t> mask_of(const Scene& scene, const Camera& camera, const Vec3& light,
                             std::optional<ReceiverPlane> plane = kGround,
                             std::optional<PrimaryRayRange> range = std::nullopt,
                             bool receiver_only = false, RowWorkers* workers = nullptr) {
  std::vector<uint8_t> mask(3, 7);  // the wrong size and not zero: the pass must replace it
  // The two flags are float directions, then receiver-only. Both are bool, so a swap would still
  // compile.
  render_mask(scene, camera, light, plane, mask, workers, false, receiver_only, range);
  return mask;
}

TEST(ShadowMask, HardShadowOfARoofOnTheGround) {
  // Row 4 sees the roof itself (lit from above) where x >= 0; row 5 sees the ground under it.
  const std::vector<uint8_t> expected = {
      0, 0, 0, 0, 0,   0,   0,   0,    //
      0, 0, 0, 0, 0,   0,   0,   0,    //
      0, 0, 0, 0, 0,   0,   0,   0,    //
      0, 0, 0, 0, 0,   0,   0,   0,    //
      0, 0, 0, 0, 0,   0,   0,   0,    //
      0, 0, 0, 0, 160, 160, 160, 160,  //
      0, 0, 0, 0, 0,   0,   0,   0,    //
      0, 0, 0, 0, 0,   0,   0,   0,    //
  };
  // Row 5 has slope 0.375: it passes the roof's height at depth 13.3, before the roof begins at
  // 20, and meets the ground under it at 26.7. Row 6 meets the ground at 16, in front of the
  // shadow. Columns 0 to 3 look toward x < 0, where there is no roof.
  EXPECT_EQ(mask_of(roof_scene(), small_camera(), kUp), expected);
}

TEST(ShadowMask, ReceiverOnlyIgnoresCastersAsReceivers) {
  // Casters are skipped when looking for the receiver but still block the light.
  const std::vector<uint8_t> mask =
      mask_of(roof_scene(), small_camera(), kUp, kGround, std::nullopt, true);
  // Row 4 now reaches the ground at depth 80, beyond the roof: lit. Row 5 is still shadowed.
  EXPECT_EQ(std::count(mask.begin(), mask.end(), 160), 4);
  EXPECT_EQ(mask[5 * 8 + 4], 160);
}

// One pixel looking down at 45 degrees meets the ground at depth 10, point (0, 10, 10).
Camera one_pixel_camera(uint32_t softness, uint32_t quality) {
  // The pixel centre is at 0.5, so the slopes are (0.5 - 0.5) / 1 = 0 across and (0.5 + 0.5) / 1 =
  // 1 down.
  return {1, 1, 1, 0.5, -0.5, 0, quality, softness};
}

TEST(ShadowMask, SixteenSamplesWithFiveBlockedGive50) {
  const std::vector<Vec3> directions = light_sample_directions(kUp, light_cone(3, 3), false);
  ASSERT_EQ(directions.size(), 16U);
  // Where each sample ray crosses a roof 5 units above the receiver, in x.
  std::vector<double> crossings;
  // From the ground at y = 10 a ray climbs 5 units to the roof's height, moving d.x / -d.y
  // sideways for each unit.
  for (const Vec3& d : directions) crossings.push_back(d.x / -d.y * 5);
  std::vector<double> sorted = crossings;
  std::sort(sorted.begin(), sorted.end());
  // Without a clear gap between the fifth and sixth crossing, rounding could decide which side of
  // the edge a ray falls on.
  ASSERT_GT(sorted[5] - sorted[4], 1e-4);
  // The edge has to lie left of x = 0, where the pixel's own ray crosses the roof's height;
  // otherwise the roof would be the receiver.
  const double edge = (sorted[4] + sorted[5]) / 2;

  Scene scene;
  testing::add_roof(scene, 5, -100, edge, -100, 100);  // blocks the five leftmost samples
  scene.build();
  // Five of 16 blocked samples give 160 * 5 / 16 = 50.
  EXPECT_EQ(mask_of(scene, one_pixel_camera(3, 3), kUp), std::vector<uint8_t>{50});
}

TEST(ShadowMask, SampleCountsAndConesFollowSoftnessAndQuality) {
  struct Case {
    uint32_t softness, quality, samples;
    double radius;
  };
  // Quality 1, 2 and 3 give 4, 8 and 16 samples, but softness 0 makes a single ray whatever the
  // quality. Quality 0 gets the sample count of quality 2, and softness 7 the radius of softness
  // 2.
  const Case cases[] = {
      {0, 3, 1, 0},     {1, 1, 4, 0.0075}, {1, 3, 16, 0.0075},
      {2, 2, 8, 0.015}, {3, 0, 8, 0.03},   {7, 1, 4, 0.015},
  };
  for (const Case& c : cases) {
    const LightCone cone = light_cone(c.quality, c.softness);
    EXPECT_EQ(cone.samples, c.samples) << c.softness << " " << c.quality;
    EXPECT_EQ(cone.radius, c.radius) << c.softness << " " << c.quality;
  }
}

TEST(ShadowMask, SamplesStayInsideTheConeForAnyLight) {
  // The second light is nearly vertical, so its frame is built from the x axis.
  for (const Vec3& light : {Vec3{0.3, -0.5, 0.8}, Vec3{0.05, -1, 0.02}}) {
    const Vec3 l = light * (1 / length(light));
    for (const Vec3& d : light_sample_directions(light, light_cone(3, 3), false)) {
      EXPECT_NEAR(length(d), 1, 1e-12);
      // For unit vectors the length of the cross product is the sine of the angle between them,
      // which bounds the cone. An opposite direction would pass this as well, so the dot product
      // below rules it out.
      EXPECT_LE(length(cross(d, l)), 0.03 + 1e-9);
      EXPECT_GT(dot(d, l), 0.999);
    }
  }
}

TEST(ShadowMask, FloatDirectionsAreSinglePrecisionValues) {
  for (const Vec3& d : light_sample_directions({0.3, -0.5, 0.8}, light_cone(1, 1), true)) {
    // A double comes back unchanged from a cast to float only when single precision can hold it
    // exactly.
    EXPECT_EQ(d.x, static_cast<float>(d.x));
    EXPECT_EQ(d.y, static_cast<float>(d.y));
    EXPECT_EQ(d.z, static_cast<float>(d.z));
  }
}

TEST(ShadowMask, PlaneHitExactlyAtNearOrFarIsNoReceiver) {
  // The one pixel's ray meets the ground at exactly depth 10; a roof above shadows it.
  Scene scene;
  // The ray passes the roof's height at depth 5, before the roof begins at 8, so it reaches the
  // ground and the roof only casts the shadow.
  testing::add_roof(scene, 5, -100, 100, 8, 100);
  scene.build();
  const Camera camera = one_pixel_camera(0, 0);
  struct Case {
    double near, far;
    uint8_t expected;
  };
  // Both ends of the range are open: a hit at 10 fails 10 > 10 as well as 10 < 10.
  const Case cases[] = {
      {9.99, 100, 160},
      {10, 100, 0},
      {1, 10, 0},
      {1, 10.01, 160},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mask_of(scene, camera, kUp, kGround, PrimaryRayRange{c.near, c.far}),
              std::vector<uint8_t>{c.expected})
        << c.near << " " << c.far;
  }
}

TEST(ShadowMask, InvalidInputGivesAnAllZeroMask) {
  struct Case {
    std::string name;
    Camera camera = small_camera();
    Vec3 light = kUp;
    std::optional<PrimaryRayRange> range = std::nullopt;
    bool receiver_only = false;
    std::optional<ReceiverPlane> plane = kGround;
  };
  Camera zero_focal = small_camera(), negative_focal = small_camera(), nan_focal = small_camera(),
         bad_focal_y = small_camera(), nan_centre = small_camera(), inf_centre = small_camera();
  zero_focal.focal_x = 0;
  negative_focal.focal_x = -4;
  nan_focal.focal_x = kNaN;
  bad_focal_y.focal_y = kInf;
  nan_centre.center_x = kNaN;
  inf_centre.center_y = -kInf;
  // Each case changes one input of a call that gives shadows, apart from the last, which needs
  // two. 3.5e38 is finite as a double but above the largest float, about 3.4e38.
  const Case cases[] = {
      {.name = "light of length 1e-10", .light = {0, -1e-10, 0}},
      {.name = "NaN light", .light = {kNaN, -1, 0}},
      {.name = "infinite light", .light = {0, -kInf, 0}},
      {.name = "zero focal length", .camera = zero_focal},
      {.name = "negative focal length", .camera = negative_focal},
      {.name = "NaN focal length", .camera = nan_focal},
      {.name = "infinite vertical focal length", .camera = bad_focal_y},
      {.name = "NaN centre", .camera = nan_centre},
      {.name = "infinite centre", .camera = inf_centre},
      {.name = "far equal to near", .range = PrimaryRayRange{10, 10}},
      {.name = "negative near", .range = PrimaryRayRange{-1, 100}},
      {.name = "NaN near", .range = PrimaryRayRange{kNaN, 100}},
      {.name = "far beyond the largest float", .range = PrimaryRayRange{1, 3.5e38}},
      {.name = "receiver-only without a plane", .receiver_only = true, .plane = std::nullopt},
  };
  const Scene scene = roof_scene();
  const std::vector<uint8_t> valid = mask_of(scene, small_camera(), kUp);
  // Makes sure that the unchanged input does give shadows; otherwise the zero masks below would
  // prove nothing.
  ASSERT_EQ(std::count(valid.begin(), valid.end(), 160), 4);
  for (const Case& c : cases) {
    EXPECT_EQ(mask_of(scene, c.camera, c.light, c.plane, c.range, c.receiver_only),
              std::vector<uint8_t>(64, 0))
        << c.name;
  }
}

TEST(ShadowMask, UnbuiltSceneShadowsNothing) {
  Scene scene;
  testing::add_roof(scene, 5, 0, 100, 20, 50);
  // These are the triangles of roof_scene without the build step. The result still has full size,
  // with 0 where row 5 would be shadowed.
  EXPECT_EQ(mask_of(scene, small_camera(), kUp), std::vector<uint8_t>(64, 0));
}

TEST(ShadowMask, EmptyCameraGivesAnEmptyMask) {
  Camera camera = small_camera();
  camera.width = 0;
  // mask_of starts with three bytes, so an empty result shows that the pass resized the mask to 0
  // x 8.
  EXPECT_TRUE(mask_of(roof_scene(), camera, kUp).empty());
}

TEST(ShadowMask, WorkersGiveTheSameBytes) {
  Scene scene;
  testing::add_random_casters(scene, 600, 11);
  scene.build();
  const Camera camera{96, 72, 60, 48, 30, 0, 3, 2};
  const Vec3 light{0.4, -1, 0.3};
  const std::vector<uint8_t> serial = mask_of(scene, camera, light);
  RowWorkers workers;
  workers.set_worker_count(4);
  const std::vector<uint8_t> parallel =
      mask_of(scene, camera, light, kGround, std::nullopt, false, &workers);
  EXPECT_EQ(serial, parallel);
  // The scene is busy enough that the comparison means something.
  EXPECT_GT(std::count_if(serial.begin(), serial.end(), [](uint8_t v) { return v > 0; }), 200);
  // Values strictly between 0 and 160 are soft edges, where some of the 16 samples are blocked.
  // Enough of them are needed for the comparison to cover partial counts.
  EXPECT_GT(std::count_if(serial.begin(), serial.end(), [](uint8_t v) { return v > 0 && v < 160; }),
            10);
}

// The mask as the plain per-pixel walk of the scene makes it: the reference of the binned pass.
std::vector<uint8_t> reference_mask(const Scene& scene, const Camera& camera, const Vec3& light,
                                    const std::optional<ReceiverPlane>& plane,
                                    const PrimaryRayRange& range, bool float_directions,
                                    bool receiver_only) {
  std::vector<Scene::DirectionQuery> samples;
  for (const Vec3& d : light_sample_directions(light, light_cone(camera.quality, camera.softness),
                                               float_directions)) {
    // The light's directions are the same for the whole frame, so their queries are prepared once,
    // outside the pixel loops.
    samples.push_back(scene.prepare_direction(d));
  }
  std::vector<uint8_t> mask(size_t{camera.width} * camera.height, 0);
  for (uint32_t y = 0; y < camera.height; ++y) {
    for (uint32_t x = 0; x < camera.width; ++x) {
      const Vec3 d = camera.primary_direction(x, y);
      std::optional<double> depth;
      if (plane) {
        const std::optional<double> t = plane->distance(d);
        // Both comparisons are strict, which is the open range that the near and far test checks.
        if (t && *t > range.near && *t < range.far) depth = t;
      }
      if (!receiver_only) {
        // The search ends at the plane's depth when there is one, so a caster replaces the ground
        // only when it is nearer.
        if (const auto hit = scene.nearest_hit({}, d, range.near, depth.value_or(range.far), false))
          depth = hit->distance;
      }
      if (!depth) continue;
      // The direction is not of length 1: for the one-pixel camera (0, 1, 1) * 10 is (0, 10, 10).
      // The parameter is thus a depth along z, not a distance from the eye.
      const Vec3 p = d * *depth;
      // Shadow rays start this far from the receiver so that a surface does not block its own
      // light. The floor of 0.1 applies up to depth 10,000.
      const double bias = std::max(*depth * 1e-5, 0.1);
      uint32_t blocked = 0;
      for (const Scene::DirectionQuery& sample : samples)
        blocked += scene.occluded(p, sample.direction, bias, 65536, nullptr, &sample);
      // 160 is a multiple of 1, 4, 8 and 16, the possible sample counts, so the integer division
      // loses nothing.
      mask[size_t{y} * camera.width + x] =
          static_cast<uint8_t>(160 * blocked / static_cast<uint32_t>(samples.size()));
    }
  }
  return mask;
}

TEST(ShadowMask, MatchesThePlainWalkOfTheScene) {
  Scene field;
  testing::add_random_casters(field, 900, 21);
  testing::add_roof(field, 8, -30, 30, 40, 90);
  field.build();
  // Quads on a grid: rays through their shared edges and corners, lights along their faces.
  Scene grid;
  for (int i = -3; i < 3; ++i) {
    // The sum i + j + 6 is at least 1, so the remainder cannot be negative. The quads get depths
    // 20, 25 or 30, and neighbours in the grid differ in depth.
    for (int j = -2; j < 2; ++j)
      testing::add_screen(grid, 20 + (i + j + 6) % 3 * 5, i * 4, i * 4 + 4, j * 4, j * 4 + 4);
  }
  testing::add_roof(grid, 6, -12, 12, 10, 40);
  grid.build();
  struct Case {
    std::string name;
    const Scene* scene;
    Camera camera;
    Vec3 light;
    PrimaryRayRange range{};
    bool float_directions = false;
    bool receiver_only = false;
  };
  // The last two camera numbers are quality and softness: 2, 0 traces one ray, 1, 1 four, 2, 2
  // eight and 3, 3 sixteen. The case with floats also sets its own vertical focal length, 45
  // against 40.
  const Case cases[] = {
      {.name = "field hard",
       .scene = &field,
       .camera = {96, 72, 60, 48, 30, 0, 2, 0},
       .light = {0.4, -1, 0.3}},
      {.name = "field soft 8",
       .scene = &field,
       .camera = {96, 72, 60, 48, 30, 0, 2, 2},
       .light = {0.4, -1, 0.3}},
      {.name = "field soft 16 floats",
       .scene = &field,
       .camera = {64, 48, 40, 32, 20, 45, 3, 3},
       .light = {-0.2, -1, 0.6},
       .float_directions = true},
      {.name = "field soft 4 near range",
       .scene = &field,
       .camera = {64, 48, 40, 32, 20, 0, 1, 1},
       .light = {0.1, -1, -0.1},
       .range = {60, 200}},
      {.name = "field receiver only",
       .scene = &field,
       .camera = {64, 48, 40, 32, 20, 0, 2, 2},
       .light = {0.4, -1, 0.3},
       .receiver_only = true},
      {.name = "grid overhead",
       .scene = &grid,
       .camera = {64, 48, 8, 32, 24, 0, 0, 0},
       .light = {0, -1, 0}},
      {.name = "grid along z",
       .scene = &grid,
       .camera = {64, 48, 8, 32, 24, 0, 3, 3},
       .light = {0, -1, -1}},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> expected = reference_mask(
        *c.scene, c.camera, c.light, kGround, c.range, c.float_directions, c.receiver_only);
    RowWorkers workers;
    workers.set_worker_count(3);
    // The cast gives both list entries one type, which the braces need to form a list. The null
    // pointer runs the pass without workers.
    for (RowWorkers* pool : {static_cast<RowWorkers*>(nullptr), &workers}) {
      std::vector<uint8_t> mask;
      render_mask(*c.scene, c.camera, c.light, kGround, mask, pool, c.float_directions,
                  c.receiver_only, c.range);
      // The bytes must match exactly, so the pass has to settle ties at shared edges and range
      // ends as the plain walk does.
      EXPECT_EQ(mask, expected) << c.name;
    }
    // Guards against a case in which both masks agree only because hardly anything is shadowed.
    EXPECT_GT(std::count_if(expected.begin(), expected.end(), [](uint8_t v) { return v > 0; }), 20)
        << c.name;
  }
}

}  // namespace
}  // namespace zorvane::render::shadows
