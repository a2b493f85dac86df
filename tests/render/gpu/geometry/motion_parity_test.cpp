// The motion stage per vertex and per pixel against a reference written from the pass's rules
// (no CPU twin draws these vectors), and the bounds of its settings and counts. Tolerance: none
// (single floats in the same order of operations; the shader marks them precise).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tests/render/gpu/geometry/projection_kit.h"
#include "tests/render/gpu/geometry/raster_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using testing::model_projection;
using testing::run_and_read;
using testing::UploadedBuffer;
using MotionSettings = GpuProjection::MotionSurfaceSettings;

// Two motion passes of GpuProjection run on the device, one per vertex and one per pixel, and
// their output is compared exactly with CPU functions that apply the same rules. A vector holds
// the earlier position minus the current one, the current depth and a 1; all zeros means no usable
// motion. Because the comparison is exact, the order of the float operations in the references
// must not change. The later tests check the settings' bounds and the refusals, where an enqueue
// returns null and sets a status.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

bool finite_all(const Float4& v) {
  return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]) && std::isfinite(v[3]);
}

// With good and moved from the test and scales of 2 and 3, x is (141.75 - 140.5) * 2 = 2.5 and y
// is (99.5 - 100.25) * 3 = -2.25, so the result is {2.5, -2.25, 300, 1}.
Float4 vertex_motion_reference(const ContinuousPoint& now, const ContinuousPoint& before,
                               float scale_x, float scale_y, bool reset) {
  if (reset || !finite_all(now.camera) || !finite_all(now.screen) || !finite_all(before.camera) ||
      !finite_all(before.screen)) {
    return {};
  }
  if (!(now.camera[3] > 0 && before.camera[3] > 0 && now.camera[2] > 0 && before.camera[2] > 0 &&
        now.screen[3] > 0 && before.screen[3] > 0)) {
    return {};
  }
  return {(before.screen[0] - now.screen[0]) * scale_x,
          (before.screen[1] - now.screen[1]) * scale_y, now.camera[2], 1};
}

// Adds the terms from left to right in separate steps, since another grouping could round
// differently and break the exact match.
float row_dot_reference(const Float4& row, const Float4& c) {
  float sum = row[0] * c[0] + row[1] * c[1];
  sum = sum + row[2] * c[2];
  return sum + row[3] * c[3];
}

// Takes the pixel back to camera space at its depth, moves it by the previous rows and projects it
// with the previous projection.
Float4 pixel_motion_reference(const MotionSettings& s, const std::vector<float>& depths,
                              uint32_t i) {
  const float d = depths[i];
  if (s.reset != 0 || !std::isfinite(d) || !(d > 0)) return {};
  // The index runs row by row. In a 37-pixel-wide image, i = 38 is column 1 of row 1, and the
  // test's jitter gives px = 1.5 - 0.25 = 1.25 and py = 1.5 + 0.375 = 1.875.
  const float px = static_cast<float>(i % s.width) + 0.5f - s.jitter_x;
  const float py = static_cast<float>(i / s.width) + 0.5f - s.jitter_y;
  const Float4 camera{(px - s.current_projection[2]) / s.current_projection[0] * d,
                      (py - s.current_projection[3]) / s.current_projection[1] * d, d, 1};
  const float x = row_dot_reference(s.previous_row0, camera);
  const float y = row_dot_reference(s.previous_row1, camera);
  const float z = row_dot_reference(s.previous_row2, camera);
  // A depth of 0.25 in the test ends near z = -19.75 because of the -20 in the third row, and is
  // refused here before the division by z.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !(z > s.previous_near)) {
    return {};
  }
  // The jitter is already out of px, so a still point under an unchanged projection gives zero, up
  // to rounding.
  const float mx = x / z * s.previous_projection[0] + s.previous_projection[2] - px;
  const float my = y / z * s.previous_projection[1] + s.previous_projection[3] - py;
  if (!std::isfinite(mx) || !std::isfinite(my)) return {};
  return {mx, my, d, 1};
}

MotionSettings surface_settings(uint32_t width, uint32_t height) {
  MotionSettings s;
  s.width = width;
  s.height = height;
  // The x and y values differ in both projections, so mixed-up axes change the result.
  s.current_projection = {256.5f, 255.25f, 64.125f, 56.5f};
  s.previous_projection = {250.75f, 251.5f, 63.5f, 57.25f};
  s.previous_row0 = {0.9998f, 0.0174f, -0.0052f, 3.5f};
  s.previous_row1 = {-0.0173f, 0.9997f, 0.011f, -1.25f};
  s.previous_row2 = {0.0055f, -0.0109f, 0.9999f, -20.0f};
  s.jitter_x = 0.25f;
  s.jitter_y = -0.375f;
  s.previous_near = 0.5f;
  return s;
}

class Motion : public zorvane::testing::GpuDeviceTest {};

TEST_F(Motion, PerVertexMatchesTheRules) {
  const ContinuousPoint good{{10, -4, 300, 1}, {140.5f, 100.25f, 300, 1}};
  const ContinuousPoint moved{{12, -4, 310, 1}, {141.75f, 99.5f, 310, 1}};
  // Vertex 0 stays intact as the one that must produce a vector; the others each get one broken
  // field.
  std::vector<ContinuousPoint> now = {good, good, good, good, good, good};
  std::vector<ContinuousPoint> before = {moved, moved, moved, moved, moved, moved};
  now[1].camera[2] = -5;       // behind the eye
  before[2].camera[3] = -1;    // no point
  now[3].screen[3] = 0;        // screen behind
  before[4].screen[0] = kNan;  // not finite
  now[5].camera[2] = 0;        // on the eye plane
  const auto count = static_cast<uint32_t>(now.size());
  const UploadedBuffer now_buffer(device(), now.data(), now.size() * sizeof(now[0]));
  const UploadedBuffer before_buffer(device(), before.data(), before.size() * sizeof(before[0]));
  // With reset on, even the intact vertex must come out as zeros.
  for (const bool reset : {false, true}) {
    const std::vector<Float4> motion =
        run_and_read<Float4>(device(), count, [&](SDL_GPUCommandBuffer* commands) {
          return model_projection().enqueue_motion(device(), commands, now_buffer.get(),
                                                   before_buffer.get(), count, 2, 3, reset);
        });
    ASSERT_EQ(motion.size(), count);
    EXPECT_EQ(model_projection().status(), "GPU-resident vertex motion");
    for (uint32_t i = 0; i < count; ++i) {
      EXPECT_EQ(motion[i], vertex_motion_reference(now[i], before[i], 2, 3, reset))
          << "vertex " << i << (reset ? ", reset" : "");
    }
  }
}

// Past 65,535 work groups of 64 pixels the dispatch takes a second row.
TEST_F(Motion, PerPixelWithJitterMatchesTheRulesAcrossDispatchRows) {
  // The small image has 851 pixels, which don't fill the last group of 64. The large one has
  // 4,196,352 pixels, or 65,568 groups, 33 more than one row holds.
  for (const auto& [width, height] : {std::pair{37u, 23u}, std::pair{2048u, 2049u}}) {
    const MotionSettings settings = surface_settings(width, height);
    const uint32_t count = width * height;
    std::vector<float> depths(count);
    std::mt19937 random(width);
    std::uniform_real_distribution<float> depth(-50, 5000);
    for (float& d : depths) d = depth(random);
    // The special depths go in after the random fill, which would overwrite them, and sit at low
    // indices that both sizes have.
    depths[1] = kNan;
    depths[2] = kInfinity;
    depths[3] = 0;
    depths[4] = 0.25f;  // nearer than the previous near plane
    const UploadedBuffer depth_buffer(device(), depths.data(), depths.size() * sizeof(float));
    const std::vector<Float4> motion =
        run_and_read<Float4>(device(), count, [&](SDL_GPUCommandBuffer* commands) {
          return model_projection().enqueue_motion_surface(device(), commands, depth_buffer.get(),
                                                           settings);
        });
    ASSERT_EQ(motion.size(), count);
    EXPECT_EQ(model_projection().status(), "GPU-resident per-pixel motion");
    uint32_t differing = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const Float4 want = pixel_motion_reference(settings, depths, i);
      if (motion[i] == want) continue;
      // Only the first differing pixel is reported in detail, since over 4 million failures would
      // bury the log.
      if (differing++ == 0) {
        ADD_FAILURE() << "pixel " << i << ": " << motion[i][0] << "," << motion[i][1] << " want "
                      << want[0] << "," << want[1];
      }
    }
    EXPECT_EQ(differing, 0u) << "pixels differing of " << count;
  }
}

TEST(MotionSettingsBounds, SizesAndValues) {
  struct Case {
    const char* name;
    uint32_t width;
    uint32_t height;
    bool valid;
  };
  // 4097 x 4097 is refused though both sides are under 8192, so the pixel count is limited as well
  // as the sides; 4096 x 4096 is 16,777,216 pixels.
  for (const Case& c : {Case{"4096 x 4096", 4096, 4096, true}, Case{"8192 x 1", 8192, 1, true},
                        Case{"4097 x 4097", 4097, 4097, false}, Case{"8193 x 1", 8193, 1, false},
                        Case{"0 x 10", 0, 10, false}}) {
    EXPECT_EQ(GpuProjection::valid_motion_surface_settings(surface_settings(c.width, c.height)),
              c.valid)
        << c.name;
  }
  // Settings are built afresh before each bad value, so that one field at a time causes the
  // refusal.
  MotionSettings s = surface_settings(8, 8);
  s.jitter_x = kNan;
  EXPECT_FALSE(GpuProjection::valid_motion_surface_settings(s));
  s = surface_settings(8, 8);
  s.previous_projection[1] = 0;
  EXPECT_FALSE(GpuProjection::valid_motion_surface_settings(s));
  s = surface_settings(8, 8);
  s.previous_near = -1;
  EXPECT_FALSE(GpuProjection::valid_motion_surface_settings(s));
  s = surface_settings(8, 8);
  s.previous_row2[3] = kInfinity;
  EXPECT_FALSE(GpuProjection::valid_motion_surface_settings(s));
}

TEST_F(Motion, VertexCountsAndRefusals) {
  const uint32_t most = kMotionVertexLimit;
  // This is 65,535 * 64, one full dispatch row of work groups.
  EXPECT_EQ(most, 4194240u);
  const zorvane::testing::TestGpuBuffer points(device(), SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ,
                                               most * 32);
  GpuProjection& projection = model_projection();
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  EXPECT_EQ(projection.enqueue_motion(device(), commands, points.get(), points.get(), most + 64, 1,
                                      1, false),
            nullptr);
  EXPECT_EQ(projection.status(), "Invalid GPU motion input");
  EXPECT_EQ(
      projection.enqueue_motion(device(), commands, points.get(), points.get(), 4, 0, 1, false),
      nullptr);
  EXPECT_EQ(projection.status(), "Invalid GPU motion input");
  EXPECT_EQ(projection.enqueue_motion_surface(device(), commands, points.get(),
                                              surface_settings(4097, 4097)),
            nullptr);
  EXPECT_EQ(projection.status(), "Invalid per-pixel motion settings");
  // The exact limit is accepted. Its output buffer is then fed back as input to provoke the
  // aliasing refusal.
  SDL_GPUBuffer* motion =
      projection.enqueue_motion(device(), commands, points.get(), points.get(), most, 1, 1, false);
  ASSERT_NE(motion, nullptr) << projection.status();
  EXPECT_EQ(projection.enqueue_motion(device(), commands, motion, points.get(), 4, 1, 1, false),
            nullptr);
  EXPECT_EQ(projection.status(), "GPU motion input aliases its output");
  // The command buffer must still be submitted after the refusals: SDL doesn't let an acquired one
  // simply be dropped, and it holds the accepted dispatch.
  testing::submit_and_wait_commands(device(), commands);
}

}  // namespace
}  // namespace zorvane::render
