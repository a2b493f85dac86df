// The axis stage against the software line model's ends (render/software/line_model.cpp:
// draw_line_model: the mean of the nearest and of the farthest points; for word input the end
// behind the eye moved by render/software/model_points.cpp:near_intersection, while continuous
// ends reach the clip stage uncut), and its group bounds. Tolerance: none (words; doubles
// rounded to float).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <numeric>
#include <vector>

#include "render/software/model_draw.h"
#include "render/software/model_points.h"
#include "render/software/rounding.h"
#include "tests/render/gpu/geometry/projection_kit.h"
#include "tests/render/gpu/geometry/raster_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using testing::model_projection;
using testing::UploadedBuffer;

// Both lists must hold at least one point, since mean_of divides by the count. The test uploads
// far_points first and near_points right behind them, so the order of these fields is also the
// order of the groups.
struct WordAxisCase {
  const char* name;
  std::vector<Int4> far_points;   // group 0
  std::vector<Int4> near_points;  // group 1
};

// The sum is taken in double, where whole numbers of this size add exactly, so only the final
// division can round. The fourth component is ignored. An empty list would give 0/0, which is NaN.
Vec3 mean_of(const std::vector<Int4>& points) {
  Vec3 sum;
  for (const Int4& p : points) sum = sum + Vec3{double(p[0]), double(p[1]), double(p[2])};
  const double n = static_cast<double>(points.size());
  return {sum.x / n, sum.y / n, sum.z / n};
}

// The two SourcePoint coordinates the software line model projects, or none when both ends lie
// behind the eye.
std::array<Int4, 2> software_ends(const WordAxisCase& c) {
  // The means stay unrounded until the cut is done. In the case with near depths -1, 0 and 0 the
  // mean depth is -1/3, so that end counts as behind the eye although it lies less than half a
  // unit from the plane.
  Vec3 a = mean_of(c.near_points), b = mean_of(c.far_points);
  // The 1 in the fourth component marks a line that is not drawn. The GPU must write the same
  // value, and the test reads it back from here to choose the vanishing point it expects.
  if (a.z < 0 && b.z < 0) return {Int4{0, 0, 0, 1}, Int4{0, 0, 0, 1}};
  // Just one end is behind at this point, and that end alone is replaced. An end at depth exactly
  // 0 counts as in front.
  if (a.z < 0 || b.z < 0) (a.z < 0 ? a : b) = near_intersection(a, b, true);
  const auto word = [](const Vec3& v) {
    return Int4{round_wrap16(v.x), round_wrap16(v.y), round_wrap16(v.z), 0};
  };
  // The far end comes first because the far points are group 0 in the ranges given to the GPU.
  return {word(b), word(a)};
}

class AxisMeans : public zorvane::testing::GpuDeviceTest {
 protected:
  // Reads the two centres back (64 bytes) after one reduction.
  std::vector<float> reduce(const void* points, size_t point_bytes, uint32_t point_count,
                            const std::vector<uint32_t>& indices, std::array<uint32_t, 4> ranges,
                            bool native, const void* residuals = nullptr) {
    const UploadedBuffer point_buffer(device(), points, point_bytes);
    const UploadedBuffer index_buffer(device(), indices.data(), indices.size() * 4);
    // Without residuals the points are uploaded a second time just to have valid bytes to copy;
    // the pass is then handed a null residual buffer, not this one.
    const UploadedBuffer residual_buffer(device(), residuals != nullptr ? residuals : points,
                                         point_bytes);
    // Sixteen floats are two ends of eight: four for the coordinate and four for the vanishing
    // point. Word runs use focal length 256, which the native road insists on, and continuous runs
    // use 300.
    return testing::run_and_read<float>(device(), 16, [&](SDL_GPUCommandBuffer* commands) {
      return model_projection().enqueue_axis_points(
          device(), commands, point_buffer.get(), point_count, index_buffer.get(),
          static_cast<uint32_t>(indices.size()), ranges.data(), !native, 128.5f, 112,
          native ? 256.0f : 300.0f, residuals != nullptr ? residual_buffer.get() : nullptr, nullptr,
          native);
    });
  }
};

TEST_F(AxisMeans, WordEndsAreTheSoftwareLineModelsEnds) {
  // The second case puts every component of both means on a half: the far mean is (1.5, -1.5,
  // 100.5) and the near one (-3.5, 0.5, 5.5), so any other rule for halves shows up.
  const WordAxisCase cases[] = {
      {"both in front", {{10, 20, 300, 0}, {13, 21, 301, 0}}, {{-7, 4, 40, 0}}},
      {"halves away from zero", {{1, -1, 100, 0}, {2, -2, 101, 0}}, {{-3, 0, 5, 0}, {-4, 1, 6, 0}}},
      {"the near end behind, cut by halving", {{100, 50, 400, 0}}, {{-60, -20, -200, 0}}},
      {"the far end behind", {{30, 30, -90, 0}, {32, 30, -91, 0}}, {{-30, 10, 90, 0}}},
      {"cut by interpolation", {{-32000, 32000, 3, 0}}, {{32000, -32000, -2, 0}}},
      {"a mean just behind rounds to the eye plane",
       {{0, 0, 500, 0}},
       {{5, 5, -1, 0}, {7, 7, 0, 0}, {9, 9, 0, 0}}},
      {"both behind: nothing", {{1, 1, -5, 0}}, {{2, 2, -9, 0}}},
  };
  for (const WordAxisCase& c : cases) {
    std::vector<SourcePoint> points;
    for (const Int4& p : c.far_points) points.push_back({p, {}});
    for (const Int4& p : c.near_points) points.push_back({p, {}});
    std::vector<uint32_t> indices(points.size());
    std::iota(indices.begin(), indices.end(), 0u);
    const auto far = static_cast<uint32_t>(c.far_points.size());
    // The ranges are pairs of first index and count. The first case has two far points and one
    // near, giving {0, 2, 2, 1}.
    const std::vector<float> centres = reduce(
        points.data(), points.size() * sizeof(SourcePoint), static_cast<uint32_t>(points.size()),
        indices, {0, far, far, static_cast<uint32_t>(c.near_points.size())}, true);
    ASSERT_EQ(centres.size(), 16u) << c.name;
    std::array<SourcePoint, 2> got{};
    // The words were read back as floats, so their bytes are copied unchanged; converting the
    // values would destroy them. The size check above must come first, as the copy takes a fixed
    // number of bytes.
    std::memcpy(static_cast<void*>(got.data()), centres.data(), sizeof(got));
    const std::array<Int4, 2> want = software_ends(c);
    const bool drawn = want[0][3] == 0;
    for (int end = 0; end < 2; ++end) {
      EXPECT_EQ(got[end].coordinate, want[end]) << c.name << ", end " << end;
      // The centre 128.5 arrives as the whole number 129. A line that is not drawn has an all-zero
      // vanishing point.
      EXPECT_EQ(got[end].vanish, drawn ? (Int4{129, 112, 0, 0}) : Int4{}) << c.name;
    }
  }
  EXPECT_EQ(model_projection().status(), "Axis camera means GPU resident");
}

// A group of 65,536 indices is reduced; one more leaves the group unset.
TEST_F(AxisMeans, ContinuousGroupsUpTo65536Indices) {
  constexpr uint32_t kPoints = 65537;
  std::vector<ContinuousPoint> points(kPoints);
  std::vector<ContinuousPoint> residuals(kPoints);
  std::array<double, 3> sum{};
  for (uint32_t i = 0; i < kPoints; ++i) {
    const float x = 0.25f * static_cast<float>(i % 977) - 50;
    const float y = static_cast<float>(i % 13) * 1.5f;
    const float z = 900 + static_cast<float>(i % 101);
    points[i].camera = {x, y, z, 1};
    // Near 900 neighbouring floats are about 0.00006 apart, so a residual of 0.0000003 would
    // vanish if it were added to the depth in float. The expected sums therefore add the two in
    // double.
    residuals[i].camera = {1e-6f, -2e-6f, 3e-7f, 1};
    // The last point is left out of the sums because group 0 ends one index before it.
    if (i + 1 < kPoints) {
      sum[0] += double(x) + double(1e-6f);
      sum[1] += double(y) + double(-2e-6f);
      sum[2] += double(z) + double(3e-7f);
    }
  }
  std::vector<uint32_t> indices(kPoints);
  std::iota(indices.begin(), indices.end(), 0u);
  // Both groups start at index 0 and overlap: the first takes 65,536 indices, the second all
  // 65,537.
  const std::vector<float> centres =
      reduce(points.data(), points.size() * sizeof(ContinuousPoint), kPoints, indices,
             {0, kPoints - 1, 0, kPoints}, false, residuals.data());
  ASSERT_EQ(centres.size(), 16u);
  const double n = kPoints - 1;
  // The count is a power of two, so dividing by it adds no rounding. It cancels out of x/z, which
  // is why the projection uses the plain sums.
  const std::vector<float> want_first = {float(sum[0] / n),
                                         float(sum[1] / n),
                                         float(sum[2] / n),
                                         1,
                                         float(128.5 + sum[0] * 300 / sum[2]),
                                         float(112 + sum[1] * 300 / sum[2]),
                                         float(sum[2] / n),
                                         1};
  EXPECT_EQ(std::vector<float>(centres.begin(), centres.begin() + 8), want_first);
  // The -1 in the fourth component tells an unset end from a reduced one, which has 1 there.
  EXPECT_EQ(std::vector<float>(centres.begin() + 8, centres.end()),
            (std::vector<float>{0, 0, 0, -1, 0, 0, 0, -1}));
}

TEST_F(AxisMeans, Refusals) {
  const std::vector<uint8_t> zeros(64, 0);
  const UploadedBuffer buffer(device(), zeros.data(), zeros.size());
  const uint32_t ranges[4] = {0, 1, 0, 1};
  GpuProjection& projection = model_projection();
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  EXPECT_EQ(projection.enqueue_axis_points(device(), commands, buffer.get(), 1, buffer.get(), 1,
                                           ranges, false, 0, 0, 255.5f, nullptr, nullptr, true),
            nullptr);
  EXPECT_EQ(projection.status(), "Native axis requires word input and source focal length");
  EXPECT_EQ(projection.enqueue_axis_points(device(), commands, buffer.get(), 0, buffer.get(), 1,
                                           ranges, true, 0, 0, 256, nullptr, nullptr, false),
            nullptr);
  EXPECT_EQ(projection.status(), "Invalid axis reduction input");
  // This call has to succeed, because the buffer it returns is the input of the next one, which
  // must be refused for reading what it would write.
  SDL_GPUBuffer* centres =
      projection.enqueue_axis_points(device(), commands, buffer.get(), 1, buffer.get(), 1, ranges,
                                     true, 0, 0, 256, nullptr, nullptr, false);
  ASSERT_NE(centres, nullptr) << projection.status();
  EXPECT_EQ(projection.enqueue_axis_points(device(), commands, centres, 1, buffer.get(), 1, ranges,
                                           true, 0, 0, 256, nullptr, nullptr, false),
            nullptr);
  EXPECT_EQ(projection.status(), "Axis input aliases output");
  testing::submit_and_wait_commands(device(), commands);
}

}  // namespace
}  // namespace zorvane::render
