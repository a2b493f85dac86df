// The continuous road through the chain: every demo shape of both editions at sub-pixel matrix
// poses and Euler poses, projected on the CPU into the continuous clip's points (camera doubles
// in their residual records), ordered, clipped in doubles, turned into spans at render scales 1-4
// and drawn by the row-span rasteriser, equals the software fills
// (render/software/span_fill.cpp, screen_clip.cpp:draw_line, model_sprites.cpp) of the same
// clipped faces in the same order. Tolerance: none.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/render/gpu/geometry/projection_kit.h"
#include "tests/render/gpu/geometry/span_chain_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using testing::SpanRaster;
using testing::SpanScene;

// Pose n of the table: a sub-pixel matrix pose (even n) or an Euler pose, every fifth crossing
// the eye plane.
RenderPose continuous_chain_pose(uint32_t n, const SpanRaster& raster) {
  std::mt19937 random(277 + n);
  std::uniform_int_distribution<int> entry(-32768, 32767);
  std::uniform_real_distribution<double> angle(0, 65536);
  std::uniform_real_distribution<double> offset(-160, 160);
  std::uniform_real_distribution<double> scale(0.6, 1.6);
  RenderPose pose;
  pose.continuous = true;
  pose.matrix = n % 2 == 0;
  if (pose.matrix) {
    for (int16_t& value : pose.rotation) value = static_cast<int16_t>(entry(random));
  } else {
    for (double& value : pose.angles) value = angle(random);
  }
  pose.x = offset(random);
  pose.y = offset(random) / 2;
  pose.z = n % 5 == 4 ? 40.375 : 500.5 + 150.25 * (n % 4) + offset(random);  // some cross the eye
  pose.scale = n % 3 == 0 ? 1.0 : scale(random);
  // The vanishing point travels as a float: quarter pixels keep the CPU's.
  pose.vanish = {raster.width / 2 + 0.25 * (n % 4), raster.height / 2 - 0.5 * (n % 3)};
  pose.frame = n;
  pose.sine_offset = static_cast<int16_t>(n * 5);
  return pose;
}

// The surface modes met over the table: plain, both outline modes, the interior rule, the
// left-edge band, the wave and coverage masks, each with the line thickness drawn with it.
struct ContinuousChainMode {
  uint8_t wire = 0;
  bool cel = false;
  uint8_t wobble = 0;
  bool wabble = false;
  uint32_t thickness = 1;
};

constexpr ContinuousChainMode kContinuousChainModes[] = {
    {},
    {.wire = 1, .thickness = 2},
    {.wire = 2, .thickness = 3},
    {.cel = true, .thickness = 4},
    {.wobble = 2},
    {.wabble = true, .thickness = 2},
    {.wobble = 1, .thickness = 3},
};

class ContinuousSpanChain : public zorvane::testing::GpuDeviceTest,
                            public ::testing::WithParamInterface<bool> {};

// One scene per shape (a continuous clip costs the software device about half a second), the
// rasters, poses and modes turning over the shapes.
TEST_P(ContinuousSpanChain, EveryDemoShapeDrawsTheSoftwareFills) {
  const std::vector<assets::Shape>& shapes = testing::demo_edition_shapes(GetParam());
  ASSERT_GE(shapes.size(), 8u);
  const std::vector<SpanRaster>& rasters = testing::span_rasters();
  size_t drawn = 0, scenes = 0, cut = 0, euler = 0;
  for (size_t i = 0; i < shapes.size(); ++i) {
    SpanRaster raster = rasters[(i + (GetParam() ? 3 : 0)) % rasters.size()];
    const auto n = static_cast<uint32_t>(i + (GetParam() ? 1 : 0));
    RenderPose pose = continuous_chain_pose(n, raster);
    const size_t m = i % std::size(kContinuousChainModes);
    const ContinuousChainMode& mode = kContinuousChainModes[m];
    pose.wire_mode = mode.wire;
    pose.cel = mode.cel;
    pose.wobble_mode = mode.wobble;
    pose.wabble = mode.wabble;
    raster.line_thickness = mode.thickness;
    SpanScene scene;
    if (!testing::span_scene(shapes[i], pose, scene)) continue;
    SCOPED_TRACE(shapes[i].name + (pose.matrix ? ", matrix pose " : ", Euler pose ") +
                 std::to_string(n) + ", mode " + std::to_string(m) + ", " +
                 testing::span_raster_name(raster));
    ++scenes;
    cut += pose.z < 100 ? 1 : 0;
    euler += pose.matrix ? 0 : 1;
    drawn += testing::expect_software_fills(device(), scene, raster);
    if (HasFailure()) return;
  }
  EXPECT_GE(scenes, shapes.size() - 1);
  EXPECT_GT(cut, 0u);
  EXPECT_GT(euler, 2u);
  EXPECT_GT(drawn, scenes * 2);
}

INSTANTIATE_TEST_SUITE_P(Editions, ContinuousSpanChain, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ov" : "retail"; });

// A hand-built continuous triangle whose right corner's stored x, times render scale 3, lies
// just below a half (128.5 - 2^-18) while the single-precision product rounds onto 128.5: the
// corner must round to 128 as the software fill rounds it, not to 129.
class ContinuousSpanCorner : public zorvane::testing::GpuDeviceTest {};

TEST_F(ContinuousSpanCorner, ScaledJustBelowAHalfRoundsDown) {
  const SpanRaster raster{75, 54, 3};
  SpanScene scene;
  scene.continuous = true;
  scene.pose.continuous = true;
  scene.visibility = {1};
  const double below_half = std::ldexp(11228501.0, -18);  // x 3 = 128.5 - 2^-18
  ASSERT_EQ(static_cast<float>(below_half) * 3.0F, 128.5F);
  const std::vector<Vec3> corners = {{10, 5, 256}, {below_half, 10, 256}, {10, 40, 256}};
  assets::Face face;
  for (const Vec3& at : corners) {
    const auto index = static_cast<uint8_t>(scene.rotated.size());
    const ScreenPoint p = project_point(at, scene.settings.focal_length, false, 0, 0, true);
    scene.rotated.push_back(at);
    scene.projected.push_back(p);
    scene.points.push_back({});
    testing::add_continuous_point(scene, at, p);
    face.vertices.push_back(index);
    scene.faces.corners.push_back({index, 0, 0, 0});
  }
  scene.polygons.push_back({0, 3, 0, 0});
  scene.projections.push_back({0, 0, static_cast<float>(scene.settings.focal_length), 0});
  RasterCommand colour;
  colour.even = 21;
  colour.odd = 21;
  scene.faces.materials.push_back(colour);
  scene.shape.faces.push_back(face);
  scene.bsp = pack_bsp(scene.shape, true);
  EXPECT_EQ(testing::expect_software_fills(device(), scene, raster), 1u);
}

}  // namespace
}  // namespace zorvane::render
