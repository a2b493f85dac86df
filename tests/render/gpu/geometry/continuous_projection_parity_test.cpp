// The continuous projection stages against the float rounding of the software renderer's double
// point operations (render/software/model_points.cpp:rotate and project_point, continuous form)
// and its continuous facing test (render/software/face_order.cpp:faces_viewer): every point of
// every demo shape of both editions at random matrix poses and at Euler poses rebuilt from poses
// 4 and 5. Tolerance: none (the camera and screen values are the CPU's doubles rounded to float).
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "render/gpu/packing/packed_projection.h"
#include "tests/render/gpu/geometry/projection_kit.h"
#include "tests/render/gpu/geometry/raster_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using testing::model_projection;
using testing::run_and_read;
using testing::UploadedBuffer;

struct ContinuousPoseCase {
  std::string name;
  RenderPose pose;
  bool pose_buffer = false;  // stage 3 with the poses in a buffer instead of inline (stage 6)
};

std::vector<ContinuousPoseCase> continuous_pose_cases() {
  std::vector<ContinuousPoseCase> cases;
  std::mt19937 random(205);
  std::uniform_int_distribution<int> entry(-32768, 32767);
  std::uniform_int_distribution<int> angle(0, 65535);
  std::uniform_real_distribution<double> offset(-3000, 3000);
  std::uniform_real_distribution<double> scale(0.2, 3.0);
  for (int n = 0; n < 8; ++n) {
    RenderPose pose;
    pose.continuous = true;
    pose.x = offset(random);
    pose.y = offset(random);
    pose.z = offset(random) + (n % 4 == 3 ? 0 : 3500);  // every fourth straddles the eye
    pose.scale = n == 0 ? 1.0 : scale(random);
    // The vanishing point travels as a float: a value a float holds keeps the CPU's.
    pose.vanish = {std::ldexp(std::round(offset(random)), -4), 112.5};
    if (n % 2 == 0) {
      pose.matrix = true;
      for (int16_t& value : pose.rotation) value = static_cast<int16_t>(entry(random));
    } else {
      for (double& value : pose.angles) value = angle(random);
    }
    cases.push_back({(pose.matrix ? "matrix " : "Euler ") + std::to_string(n), pose, n % 3 == 1});
  }
  return cases;
}

// The camera points the software draw makes, or the continuous pose it would be drawn with.
float rounded(double value) {
  return static_cast<float>(value);
}

class ContinuousProjection : public zorvane::testing::GpuDeviceTest,
                             public ::testing::WithParamInterface<bool> {};

void expect_continuous_shape_matches(SDL_GPUDevice* device, const assets::Shape& shape,
                                     const ContinuousPoseCase& pose_case) {
  const RenderSettings settings;
  const PackedProjection packed = pack_projection(shape, pose_case.pose, settings, nullptr);
  ASSERT_EQ(packed.continuous, 1);
  const auto vertices = packed.continuous_input();
  if (vertices.empty()) return;
  const auto faces = packed.visibility_input();
  std::vector<ContinuousTransformPose> poses(packed.continuous_poses.begin(),
                                             packed.continuous_poses.end());
  if (!pose_case.pose.matrix) {
    // The model driver asks for the rebuild from the angles for an Euler pose.
    poses[0].vanish[3] = 2;
    poses[1].vanish[3] = 2;
  } else if (!pose_case.pose_buffer) {
    poses.resize(4);
  }
  const auto pose_count = static_cast<uint32_t>(poses.size());
  const UploadedBuffer vertex_buffer(device, vertices.data(), vertices.size_bytes());
  const UploadedBuffer pose_buffer(device, poses.data(), poses.size() * sizeof(poses[0]));
  const UploadedBuffer face_buffer(device, faces.data(), faces.size_bytes());
  const auto count = static_cast<uint32_t>(vertices.size());
  GpuProjection& projection = model_projection();

  const std::vector<ContinuousPoint> points =
      run_and_read<ContinuousPoint>(device, count, [&](SDL_GPUCommandBuffer* commands) {
        return pose_case.pose_buffer
                   ? projection.enqueue_continuous(device, commands, vertex_buffer.get(), count,
                                                   pose_buffer.get(), pose_count, nullptr, false)
                   : projection.enqueue_continuous(device, commands, vertex_buffer.get(), count,
                                                   nullptr, pose_count, nullptr, false, poses);
      });
  ASSERT_EQ(points.size(), count);
  const auto face_count = static_cast<uint32_t>(faces.size());
  const std::vector<uint32_t> visible =
      run_and_read<uint32_t>(device, face_count, [&](SDL_GPUCommandBuffer* commands) {
        return projection.enqueue_continuous_visibility(commands, face_buffer.get(), face_count);
      });
  ASSERT_EQ(visible.size(), face_count);

  const testing::SoftwarePoints expected =
      testing::software_points(shape, pose_case.pose, settings);
  ASSERT_EQ(expected.rotated.size(), count);
  int differing = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const Vec3& r = expected.rotated[i];
    const ScreenPoint& s = expected.projected[i];
    const Float4 camera{rounded(r.x), rounded(r.y), rounded(r.z), 1};
    const Float4 screen{rounded(s.x), rounded(s.y), rounded(r.z), s.in_front ? 1.0f : 0.0f};
    if (points[i].camera == camera && points[i].screen == screen) continue;
    if (differing++ == 0) {
      ADD_FAILURE() << "point " << i << ": camera " << points[i].camera[0] << ","
                    << points[i].camera[1] << "," << points[i].camera[2] << " want " << camera[0]
                    << "," << camera[1] << "," << camera[2] << "; screen " << points[i].screen[0]
                    << "," << points[i].screen[1] << "," << points[i].screen[3] << " want "
                    << screen[0] << "," << screen[1] << "," << screen[3];
    }
  }
  EXPECT_EQ(differing, 0) << "points differing of " << count;

  testing::expect_facing_tests(shape, pose_case.pose, settings, expected, faces, visible);
}

TEST_P(ContinuousProjection, EveryDemoShapeMatchesTheSoftwareDoublesRoundedToFloat) {
  const std::vector<assets::Shape>& shapes = testing::demo_edition_shapes(GetParam());
  ASSERT_GE(shapes.size(), 8u);
  for (const ContinuousPoseCase& pose_case : continuous_pose_cases()) {
    for (const assets::Shape& shape : shapes) {
      SCOPED_TRACE(shape.name + " at " + pose_case.name);
      ASSERT_NO_FATAL_FAILURE(expect_continuous_shape_matches(device(), shape, pose_case));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Editions, ContinuousProjection, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "OV" : "retail"; });

}  // namespace
}  // namespace zorvane::render
