// The model driver's variant forms and per-pixel motion on the device: the fused passes keep to
// their bounds, inline poses and the small clip draw the same picture, axis groups keep to
// their budget, and a model moved sideways moves every covered pixel as its projection does.
#include <SDL3/SDL_log.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/gpu/geometry/gpu_model.h"
#include "render/gpu/packing/packed_bsp.h"
#include "render/gpu/packing/packed_faces.h"
#include "render/gpu/packing/packed_projection.h"
#include "tests/render/gpu/geometry/model_driver_kit.h"
#include "tests/render/gpu/geometry/projection_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using testing::counted_shape;
using testing::driver_draw;
using testing::driver_shape;
using testing::ModelDrawResult;
using testing::ScopedModelSwitch;

// SDL_Log lines of one scope.
class ModelLogCapture {
 public:
  ModelLogCapture() {
    SDL_GetLogOutputFunction(&previous_, &previous_data_);
    SDL_SetLogOutputFunction(&ModelLogCapture::output, this);
  }
  ~ModelLogCapture() { SDL_SetLogOutputFunction(previous_, previous_data_); }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  static void output(void* data, int, SDL_LogPriority, const char* message) {
    static_cast<ModelLogCapture*>(data)->lines_.emplace_back(message);
  }
  SDL_LogOutputFunction previous_ = nullptr;
  void* previous_data_ = nullptr;
  std::vector<std::string> lines_;
};

class ModelDriverForms : public zorvane::testing::GpuDeviceTest {};

// The fused small model takes at most 128 vertices and 128 visibility faces; the fused
// visibility pass at most 4,096 visibility faces. Both draw what the separate passes draw.
TEST_F(ModelDriverForms, FusedFormsKeepToTheirBounds) {
  struct FusedCase {
    uint32_t points;
    uint32_t records;  // the packed list holds one more
    const char* line;  // the once-only line of the fused form taken, or null
  };
  const char* small = "model-small-stage: projection visibility painter in one resident pass";
  const char* visibility = "model-visibility-bsp: fused resident pass";
  const ScopedModelSwitch small_switch("ZORVANE_TEST_FUSED_SMALL_MODEL");
  const ScopedModelSwitch small_line("ZORVANE_TEST_SMALL_MODEL_RESULT");
  const ScopedModelSwitch visibility_switch("ZORVANE_TEST_FUSED_VISIBILITY_BSP");
  const ScopedModelSwitch visibility_line("ZORVANE_TEST_VISIBILITY_BSP_RESULT");
  const FusedCase cases[] = {{128, 127, small},
                             {129, 127, visibility},
                             {128, 128, visibility},
                             {200, 4095, visibility},
                             {200, 4096, nullptr}};
  for (const FusedCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.points) + " points, " + std::to_string(c.records + 1) +
                 " visibility faces");
    const assets::Shape shape = counted_shape(c.points, c.records);
    GpuModelRequest draw = driver_draw(shape);
    draw.pose.continuous = true;
    GpuModel model;  // the lines are once per object
    ModelLogCapture log;
    const ModelDrawResult result = testing::run_model_draw(device(), model, draw);
    ASSERT_EQ(result.status, "Packed model geometry GPU resident");
    EXPECT_EQ(log.lines(),
              c.line != nullptr ? std::vector<std::string>{c.line} : std::vector<std::string>{});
    EXPECT_EQ(
        testing::model_picture_difference(testing::software_model_picture(draw), result.picture),
        "");
    model.release_device();
  }
}

// Inline poses and the small clip change what is uploaded and recorded, never the picture.
TEST_F(ModelDriverForms, PoseAndClipVariantsDrawTheSamePicture) {
  const assets::Shape& shape = driver_shape();
  for (const bool continuous : {false, true}) {
    SCOPED_TRACE(continuous ? "continuous" : "native");
    GpuModelRequest draw = driver_draw(shape);
    draw.pose.continuous = continuous;
    draw.want_surfaces = true;
    const ModelDrawResult plain = testing::run_model_draw(device(), testing::first_model(), draw);
    ASSERT_EQ(plain.status, "Packed model geometry GPU resident");
    EXPECT_EQ(testing::first_model().upload_info().inline_draws, 0u);
    {
      const ScopedModelSwitch inline_poses("ZORVANE_TEST_INLINE_MODEL_POSES");
      const ModelDrawResult inlined =
          testing::run_model_draw(device(), testing::first_model(), draw);
      const GpuUploadInfo info = testing::first_model().upload_info();
      EXPECT_EQ(info.inline_draws, 1u);
      EXPECT_EQ(info.inline_uniform_bytes, continuous ? 496u : 96u);
      EXPECT_EQ(testing::model_picture_difference(plain.picture, inlined.picture), "");
      const ScopedModelSwitch buffered("ZORVANE_TEST_BUFFERED_MODEL_POSES");
      testing::run_model_draw(device(), testing::first_model(), draw);
      EXPECT_EQ(testing::first_model().upload_info().inline_draws, 0u);
    }
    const ScopedModelSwitch small_clip("ZORVANE_TEST_SMALL_CLIP");
    const ModelDrawResult clipped = testing::run_model_draw(device(), testing::first_model(), draw);
    EXPECT_EQ(testing::model_picture_difference(plain.picture, clipped.picture), "");
  }
}

// A model moved 5 units sideways at constant depth: every covered pixel moves by 5 f / z
// physical pixels across, z the pixel's depth; a static model does not move.
TEST_F(ModelDriverForms, PerPixelMotionFollowsTheMovedModel) {
  const assets::Shape& shape = driver_shape();
  for (const uint32_t scale : {1u, 2u}) {
    for (const double moved : {5.0, 0.0}) {
      SCOPED_TRACE("scale " + std::to_string(scale) + ", moved " + std::to_string(moved));
      GpuModelRequest draw = driver_draw(shape);
      draw.width = 128;
      draw.height = 112;
      draw.pose.vanish = {64, 56};
      draw.pose.z = 1200;
      draw.pose.continuous = true;
      draw.pose.subpixel = true;
      draw.settings.scale = scale;
      RenderPose previous = draw.pose;
      previous.x -= moved;
      draw.previous_pose = &previous;
      const ModelDrawResult result =
          testing::run_model_draw(device(), testing::first_model(), draw);
      ASSERT_EQ(result.status, "Packed model geometry GPU resident");
      ASSERT_NE(result.output.motion, nullptr);
      const uint32_t count = result.output.width * result.output.height;
      const std::vector<std::array<float, 4>> motion =
          zorvane::testing::read_gpu_words<std::array<float, 4>>(device(), result.output.motion,
                                                                 count);
      ASSERT_EQ(motion.size(), count);
      size_t covered = 0, wrong = 0;
      for (uint32_t i = 0; i < count; ++i) {
        const std::array<float, 4>& m = motion[i];
        if (m[3] != 1.0F) continue;
        ++covered;
        const double expected = -moved * 256.0 * scale / m[2];
        if (std::abs(m[0] - expected) > 1e-3 || std::abs(m[1]) > 1e-3) {
          if (wrong++ == 0) {
            ADD_FAILURE() << "pixel " << i % result.output.width << ", " << i / result.output.width
                          << ": (" << m[0] << ", " << m[1] << ") at depth " << m[2]
                          << ", expected (" << expected << ", 0)";
          }
        }
      }
      EXPECT_GT(covered, 100u);
      EXPECT_EQ(wrong, 0u);
    }
  }
}

TEST_F(ModelDriverForms, AxisGroupsHoldAtMost65536Indices) {
  for (const uint32_t points : {65536u, 65537u}) {
    SCOPED_TRACE(std::to_string(points) + " points");
    assets::Shape shape = counted_shape(points, 0);
    for (assets::Vec3i& p : shape.points) p.x %= 120, p.y %= 120;  // all at one depth
    GpuModelRequest draw = driver_draw(shape);
    draw.pose.line_model = true;
    draw.pose.continuous = true;
    const ModelDrawResult result = testing::run_model_draw(device(), testing::first_model(), draw);
    EXPECT_EQ(result.status, points == 65536 ? "Packed model geometry GPU resident"
                                             : "Axis group exceeds reduction budget");
  }
}

}  // namespace
}  // namespace zorvane::render
