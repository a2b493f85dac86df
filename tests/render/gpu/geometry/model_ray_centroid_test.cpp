// The material records a model draw hands its ray source against the picture the software
// renderer draws: each triangle's record, decoded with the cut-out rule (indexed_source_index) at
// the triangle's centroid, gives the palette index drawn at the pixel holding that centroid.
// Centroids within 1.5 pixels of a triangle edge (a neighbour's pixels), on a texel edge, or
// covered by a later face (another plane or depth in the software surface samples) are skipped.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "render/gpu/geometry/gpu_model.h"
#include "render/gpu/geometry/projection_records.h"
#include "render/shadows/ray_material.h"
#include "render/software/model_points.h"
#include "tests/render/gpu/geometry/model_driver_kit.h"
#include "tests/render/gpu/geometry/projection_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

// A ray point: camera position and logical screen position.
struct CentroidPoint {
  std::array<double, 3> camera{};
  std::array<double, 2> screen{};
};

// Both kinds of point buffer end up in one layout here. Mode 0 holds SourcePoint words, which
// carry only a camera position and a vanishing point and must be projected on the CPU; the other
// modes hold ContinuousPoint, whose screen position is read as it stands. The result keeps the
// buffer's order, because the corners a, b and c of a ray triangle index it directly.
std::vector<CentroidPoint> centroid_points(SDL_GPUDevice* device, const GpuModelRaySource& rays,
                                           const GpuModelRequest& draw) {
  std::vector<CentroidPoint> points(rays.point_count);
  if (rays.mode == 0) {
    const auto words =
        zorvane::testing::read_gpu_words<SourcePoint>(device, rays.points, rays.point_count);
    for (size_t i = 0; i < words.size(); ++i) {
      const Vec3 camera{static_cast<double>(words[i].coordinate[0]),
                        static_cast<double>(words[i].coordinate[1]),
                        static_cast<double>(words[i].coordinate[2])};
      // The projection takes the draw's own focal length and subpixel flag and the vanishing point
      // stored with each point. With other values the centroids would land on other pixels than
      // the ones the picture is read at.
      const ScreenPoint screen =
          project_point(camera, draw.settings.focal_length, true, words[i].vanish[0],
                        words[i].vanish[1], draw.pose.subpixel);
      points[i] = {{camera.x, camera.y, camera.z}, {screen.x, screen.y}};
    }
    return points;
  }
  const auto floats =
      zorvane::testing::read_gpu_words<ContinuousPoint>(device, rays.points, rays.point_count);
  for (size_t i = 0; i < floats.size(); ++i) {
    const ContinuousPoint& p = floats[i];
    points[i] = {{p.camera[0], p.camera[1], p.camera[2]}, {p.screen[0], p.screen[1]}};
  }
  return points;
}

// Distance from `at` to the line through a and b, in pixels.
double centroid_edge_distance(const std::array<double, 2>& at, const std::array<double, 2>& a,
                              const std::array<double, 2>& b) {
  const double dx = b[0] - a[0];
  const double dy = b[1] - a[1];
  const double length = std::hypot(dx, dy);
  // Two coincident corners define no line. The 0 falls below the 1.5 pixel limit in
  // compare_centroids, so such a triangle is skipped before centroid_barycentrics could divide by
  // its zero area.
  if (length == 0) return 0;
  return std::abs((at[0] - a[0]) * dy - (at[1] - a[1]) * dx) / length;
}

// Screen barycentrics (b1, b2) of `at` in the triangle a, b, c.
std::array<float, 2> centroid_barycentrics(const std::array<double, 2>& at,
                                           const std::array<double, 2>& a,
                                           const std::array<double, 2>& b,
                                           const std::array<double, 2>& c) {
  // This is twice the signed area. Both numerators change sign with the winding just as it does,
  // so the quotients hold for either winding. With a (0, 0), b (6, 0), c (0, 6) and the point (2,
  // 2), area is 36 and both numerators are 12, which gives 1/3 and 1/3.
  const double area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
  const double b1 = ((at[0] - a[0]) * (c[1] - a[1]) - (at[1] - a[1]) * (c[0] - a[0])) / area;
  const double b2 = ((b[0] - a[0]) * (at[1] - a[1]) - (b[1] - a[1]) * (at[0] - a[0])) / area;
  return {static_cast<float>(b1), static_cast<float>(b2)};
}

// The drawn sample at the pixel shows this triangle's plane at about its depth.
bool centroid_sample_is_the_triangle(const SurfaceSample& sample,
                                     const std::array<const CentroidPoint*, 3>& corners) {
  if (sample.written == 0) return false;
  const auto& a = corners[0]->camera;
  const auto& b = corners[1]->camera;
  const auto& c = corners[2]->camera;
  const std::array<double, 3> u{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const std::array<double, 3> v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  // The cross product of two edges is the plane's normal. Its sign depends on the order of the
  // corners, which is why only the absolute value of the dot product is tested below.
  const std::array<double, 3> n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                                u[0] * v[1] - u[1] * v[0]};
  const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // Corners on one line in camera space have no plane, and dividing by this length would give no
  // usable number.
  if (length == 0) return false;
  const double dot =
      (n[0] * sample.attributes[0] + n[1] * sample.attributes[1] + n[2] * sample.attributes[2]) /
      length;
  // The mean corner depth stands for the depth at the centroid. The screen centroid is not exactly
  // the projected centroid of the camera triangle, so 5 percent is allowed: a mean of 400 accepts
  // 380 to 420. A negative mean makes the limit negative, and nothing matches.
  const double depth = (a[2] + b[2] + c[2]) / 3;
  return std::abs(dot) > 0.99 && std::abs(sample.attributes[3] - depth) <= 0.05 * depth;
}

struct CentroidTally {
  size_t compared = 0;
  size_t skipped = 0;
};

// Compares every triangle of one draw; returns the count compared and skipped.
CentroidTally compare_centroids(SDL_GPUDevice* device, const GpuModelRequest& draw,
                                const GpuModelRaySource& rays) {
  CentroidTally tally;
  const testing::Picture want = testing::software_model_picture(draw);
  const std::vector<CentroidPoint> points = centroid_points(device, rays, draw);
  const uint32_t width = want.frame.width;
  for (size_t t = 0; t < rays.triangles.size(); ++t) {
    const RayTriangle& triangle = rays.triangles[t];
    // A corner index past the point list makes at() throw instead of reading outside the vector.
    const std::array<const CentroidPoint*, 3> corners{
        &points.at(triangle.a), &points.at(triangle.b), &points.at(triangle.c)};
    const auto& a = corners[0]->screen;
    const auto& b = corners[1]->screen;
    const auto& c = corners[2]->screen;
    // The mean of the screen corners has screen barycentrics of 1/3 each, which are the two values
    // given to indexed_source_index below.
    const std::array<double, 2> centre{(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3};
    // Rounding down before the conversion keeps a centroid at -0.5 on pixel -1, which fails the
    // test for inside. A plain cast would cut it to 0 and take it for a pixel on the screen.
    const double x = std::floor(centre[0]);
    const double y = std::floor(centre[1]);
    const bool inside = x >= 0 && y >= 0 && x < width && y < want.frame.height;
    // The centroid's distance from an edge is a third of the triangle's height over that edge, so
    // only triangles at least 4.5 pixels high over each edge are compared.
    const bool clear_of_edges = centroid_edge_distance(centre, a, b) >= 1.5 &&
                                centroid_edge_distance(centre, b, c) >= 1.5 &&
                                centroid_edge_distance(centre, c, a) >= 1.5;
    const RayMaterial& material = rays.materials.records[t];
    // A centroid off the screen gets pixel 0, since converting a negative double to an unsigned
    // integer is undefined. That pixel is not looked at: the condition below stops at !inside
    // before it reads the sample.
    const auto px = static_cast<uint32_t>(inside ? x : 0);
    const auto py = static_cast<uint32_t>(inside ? y : 0);
    const size_t at = static_cast<size_t>(py) * width + px;
    if (!inside || !clear_of_edges || material.reserved != 0 ||
        !centroid_sample_is_the_triangle(want.surfaces.samples[at], corners)) {
      ++tally.skipped;
      continue;
    }
    const uint32_t index =
        indexed_source_index(material, 1.0F / 3, 1.0F / 3, px, py, rays.materials.texels);
    // The four corners of the pixel are decoded with the same px and py, so only the barycentrics
    // vary. If one of them gives another index, the pixel spans a texel boundary and a small
    // rounding difference could pick either side.
    bool texel_edge = false;
    for (const std::array<double, 2> corner :
         {std::array<double, 2>{x, y}, {x + 1, y}, {x, y + 1}, {x + 1, y + 1}}) {
      const auto [b1, b2] = centroid_barycentrics(corner, a, b, c);
      texel_edge |= indexed_source_index(material, b1, b2, px, py, rays.materials.texels) != index;
    }
    if (texel_edge) {
      ++tally.skipped;
      continue;
    }
    ++tally.compared;
    // An EXPECT lets the loop go on, so one run lists each mismatching triangle of the draw.
    EXPECT_EQ(index, uint32_t{want.frame.pixels[at]})
        << "triangle " << t << " (polygon " << triangle.polygon << ") at (" << px << ", " << py
        << ")";
  }
  return tally;
}

class ModelRayCentroids : public zorvane::testing::GpuDeviceTest {};

TEST_F(ModelRayCentroids, MaterialsDecodeToTheSoftwarePixelAtEachCentroid) {
  CentroidTally total;
  for (const bool continuous : {false, true}) {
    for (const bool ov : {false, true}) {
      for (const assets::Shape& shape : testing::demo_edition_shapes(ov)) {
        SCOPED_TRACE(shape.name + (ov ? " (OV)" : "") + (continuous ? " continuous" : " native"));
        GpuModelRequest draw = testing::driver_draw(shape);
        draw.pose.z = 400;
        draw.pose.continuous = continuous;
        draw.pose.subpixel = continuous;
        // The source is declared inside the loop, so no triangles or records of the previous shape
        // remain. Both flags must be set before the draw runs: the comparison decodes the records
        // on the CPU and needs them in rays.materials.
        GpuModelRaySource rays;
        rays.want_materials = true;
        rays.cpu_materials = true;
        // The draw keeps a pointer to rays and fills it while it runs, so rays has to outlive the
        // call to run_model_draw.
        draw.ray_source = &rays;
        const testing::ModelDrawResult result =
            testing::run_model_draw(device(), testing::first_model(), draw);
        // A shape that leaves nothing to draw reports this status and is passed over. Any status
        // other than the two named here fails the test.
        if (result.status == "Empty GPU model cleared resident") continue;
        ASSERT_EQ(result.status, "Packed model geometry GPU resident");
        if (rays.triangles.empty()) continue;
        ASSERT_TRUE(rays.materials_ready);
        // compare_centroids takes the record at the triangle's own number, so the two lists must
        // have the same length.
        ASSERT_EQ(rays.materials.records.size(), rays.triangles.size());
        const CentroidTally tally = compare_centroids(device(), draw, rays);
        total.compared += tally.compared;
        total.skipped += tally.skipped;
      }
    }
  }
  RecordProperty("compared", static_cast<int>(total.compared));
  RecordProperty("skipped", static_cast<int>(total.skipped));
  // Skipping is silent within a draw, so a wrong projection or depth could drop every triangle and
  // leave no mismatch. This minimum makes such a run fail.
  EXPECT_GT(total.compared, 50u) << total.skipped << " skipped";
}

}  // namespace
}  // namespace zorvane::render
