// The native projection stages against the software renderer's point operations in their exact
// form (render/software/model_points.cpp:rotate and project_point) and its facing test
// (render/software/face_order.cpp:faces_viewer): every point of every demo shape of both
// editions at a table of poses, and the edge cases of the coprocessor's divide. Tolerance: none
// (16-bit word arithmetic).
#include <gtest/gtest.h>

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

// Cases that leave out the last member send their pose inline; name ends up in the failure trace.
struct NativePoseCase {
  std::string name;
  RenderPose pose;
  bool pose_buffer = false;  // stage 2 with the pose in a buffer instead of inline (stage 5)
};

// Gives the other poses a common base with an unrotated matrix. 32767 is the largest 16-bit word
// and stands in the diagonal for one, which itself would not fit.
RenderPose exact_pose(double x, double y, double z, double scale) {
  RenderPose pose;
  pose.x = x;
  pose.y = y;
  pose.z = z;
  pose.scale = scale;
  pose.vanish = {128, 112};
  pose.matrix = true;
  pose.rotation = {32767, 0, 0, 0, 32767, 0, 0, 0, 32767};
  return pose;
}

std::vector<NativePoseCase> native_pose_cases() {
  std::vector<NativePoseCase> cases;
  cases.push_back({"identity, in front", exact_pose(0, 0, 600, 1)});
  cases.push_back({"identity, straddling the eye", exact_pose(40, -30, 20, 1), true});
  RenderPose turned = exact_pose(-120.4, 35.5, 900.5, 1.75);
  // 23170 / 32767 is about 0.7071, the sine and cosine of 45 degrees, so x and z mix while y stays
  // as it is. The fractional origin and vanishing point make both sides round.
  turned.rotation = {23170, 0, -23170, 0, 32767, 0, 23170, 0, 23170};
  turned.vanish = {100.5, 90.49};
  cases.push_back({"quarter turn, scaled, rounded origin", turned});
  RenderPose behind = exact_pose(10, 10, -300, 0.5);
  // Negative x and z entries turn the model half way round the y axis, using -32768, the one word
  // whose magnitude has no positive 16-bit counterpart.
  behind.rotation = {-32768, 0, 0, 0, 32767, 0, 0, 0, -32768};
  cases.push_back({"behind the eye, mirrored", behind, true});
  RenderPose huge = exact_pose(30000, -32000, 5, 40);
  cases.push_back({"wrapping origin and scale", huge});
  std::mt19937 random(76);
  std::uniform_int_distribution<int> entry(-32768, 32767);
  std::uniform_real_distribution<double> offset(-4000, 4000);
  // The fixed seed repeats the same poses from run to run of a build. Even cases keep scale 1,
  // while n = 1, 3 and 5 give 0.5, 1 and 1.5; cases 0 and 3 take the buffer route. The matrix
  // entries are independent random words and need not form a rotation, which suits a comparison of
  // word arithmetic.
  for (int n = 0; n < 6; ++n) {
    RenderPose pose = exact_pose(offset(random), offset(random), offset(random) / 2 + 1500,
                                 n % 2 == 0 ? 1.0 : 0.25 * (n + 1));
    for (int16_t& value : pose.rotation) value = static_cast<int16_t>(entry(random));
    pose.vanish = {offset(random) / 16, offset(random) / 16};
    cases.push_back({"random " + std::to_string(n), pose, n % 3 == 0});
  }
  return cases;
}

// The parameter picks the edition whose shapes are loaded: true is reported as OV, false as
// retail.
class NativeProjection : public zorvane::testing::GpuDeviceTest,
                         public ::testing::WithParamInterface<bool> {};

// One shape at one pose through stages 2/5, 0 and 1, against the software draw's points and
// facing test.
void expect_shape_matches(SDL_GPUDevice* device, const assets::Shape& shape,
                          const NativePoseCase& pose_case) {
  const RenderSettings settings;
  const PackedProjection packed = pack_projection(shape, pose_case.pose, settings, nullptr);
  const auto vertices = packed.native_input();
  // A shape without vertices has nothing to compare and passes without any GPU work.
  if (vertices.empty()) return;
  const auto faces = packed.visibility_input();
  const UploadedBuffer vertex_buffer(device, vertices.data(), vertices.size_bytes());
  const UploadedBuffer pose_buffer(device, &packed.native_pose, sizeof(packed.native_pose));
  const UploadedBuffer face_buffer(device, faces.data(), faces.size_bytes());
  const auto count = static_cast<uint32_t>(vertices.size());
  GpuProjection& projection = model_projection();

  // Filled in while the commands are recorded and read back after run_and_read has returned the
  // projected points, so the buffer holds finished results by then.
  SDL_GPUBuffer* transformed = nullptr;
  const std::vector<ProjectedPoint> projected =
      run_and_read<ProjectedPoint>(device, count, [&](SDL_GPUCommandBuffer* commands) {
        // The pose goes either in the buffer or in the inline span, not in both;
        // RefusedInputsRecordNothing shows that giving both is refused.
        return pose_case.pose_buffer
                   ? projection.enqueue_transformed(device, commands, vertex_buffer.get(), count,
                                                    pose_buffer.get(), 1, &transformed)
                   : projection.enqueue_transformed(device, commands, vertex_buffer.get(), count,
                                                    nullptr, 1, &transformed,
                                                    {&packed.native_pose, 1});
      });
  ASSERT_EQ(projected.size(), count);
  const std::vector<SourcePoint> camera =
      zorvane::testing::read_gpu_words<SourcePoint>(device, transformed, count);
  const auto face_count = static_cast<uint32_t>(faces.size());
  // No point buffer is passed here: the visibility stage uses the points the same GpuProjection
  // kept from the call above. Another projection on the shared object in between would change what
  // is tested.
  const std::vector<uint32_t> visible =
      run_and_read<uint32_t>(device, face_count, [&](SDL_GPUCommandBuffer* commands) {
        return projection.enqueue_visibility(commands, face_buffer.get(), face_count);
      });
  ASSERT_EQ(visible.size(), face_count);

  const testing::SoftwarePoints expected =
      testing::software_points(shape, pose_case.pose, settings);
  // The loop below indexes the software points by count, so a difference in size has to stop the
  // function first.
  ASSERT_EQ(expected.rotated.size(), count);
  int differing = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const Vec3& r = expected.rotated[i];
    const ScreenPoint& s = expected.projected[i];
    // Depth comes from the rotated point, not the projected one, and the last word is 1 in front
    // of the eye and 0 behind it.
    const ProjectedPoint want{static_cast<int32_t>(s.x), static_cast<int32_t>(s.y),
                              static_cast<int32_t>(r.z), s.in_front ? 1 : 0};
    const Int4 want_camera{static_cast<int32_t>(r.x), static_cast<int32_t>(r.y),
                           static_cast<int32_t>(r.z), 0};
    if (projected[i] == want && camera[i].coordinate == want_camera) continue;
    // Prints the first differing point in full and just counts the others, so that one wrong stage
    // doesn't flood the log.
    if (differing++ == 0) {
      ADD_FAILURE() << "point " << i << ": camera " << camera[i].coordinate[0] << ","
                    << camera[i].coordinate[1] << "," << camera[i].coordinate[2] << " want " << r.x
                    << "," << r.y << "," << r.z << "; screen " << projected[i][0] << ","
                    << projected[i][1] << "," << projected[i][2] << "," << projected[i][3]
                    << " want " << s.x << "," << s.y << "," << s.in_front;
    }
  }
  EXPECT_EQ(differing, 0) << "points differing of " << count;

  // Facing is judged from the software points already computed, against the flags read from the
  // GPU.
  testing::expect_facing_tests(shape, pose_case.pose, settings, expected, faces, visible);
}

TEST_P(NativeProjection, EveryDemoShapeMatchesTheSoftwarePointsAndFacingTest) {
  const std::vector<assets::Shape>& shapes = testing::demo_edition_shapes(GetParam());
  // Too short a list would let the loops below pass with little or nothing compared.
  ASSERT_GE(shapes.size(), 8u);
  for (const NativePoseCase& pose_case : native_pose_cases()) {
    for (const assets::Shape& shape : shapes) {
      SCOPED_TRACE(shape.name + " at " + pose_case.name);
      // A fatal failure inside the helper returns from the helper alone, so this wrapper is what
      // ends the test. Differing points are reported as non-fatal, and the remaining shapes and
      // poses still run.
      ASSERT_NO_FATAL_FAILURE(expect_shape_matches(device(), shape, pose_case));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Editions, NativeProjection, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "OV" : "retail"; });

// camera and vanish together form one SourcePoint, the input of the divide.
struct DivideCase {
  const char* name;
  Int4 camera;
  Int4 vanish;
  ProjectedPoint expected;
};

class NativeProjectionCases : public zorvane::testing::GpuDeviceTest {};

TEST_F(NativeProjectionCases, TheCoprocessorsDivide) {
  // Away from the limits a coordinate is camera * 256 / z plus the vanishing point: 10 at z = -1
  // gives -2560. For (200, 100) at z = 1 the larger one would be 51200 and is held at 16383, and
  // the smaller shrinks in proportion to 100 * 16383 / 200 = 8191. The sum keeps 16 bits, so 32767
  // + 256 = 33023 becomes -32513.
  const DivideCase cases[] = {
      {"the origin is the vanishing point", {0, 0, 0, 0}, {128, 112, 0, 0}, {128, 112, 0, 1}},
      {"z = -1 is behind", {10, 0, -1, 0}, {0, 0, 0, 0}, {-2560, 0, -1, 0}},
      {"|x| = 200 at z = 1 clamps", {200, 100, 1, 0}, {0, 0, 0, 0}, {16383, 8191, 1, 1}},
      {"|y| larger clamps y", {-100, -200, 1, 0}, {5, 5, 0, 0}, {5 - 8191, 5 - 16383, 1, 1}},
      {"-32768 divides as 32768", {-32768, 0, 16384, 0}, {0, 0, 0, 0}, {-512, 0, 16384, 1}},
      {"the sum wraps", {100, 0, 100, 0}, {32767, -32768, 0, 0}, {-32513, -32768, 100, 1}},
      {"w set is no point", {1, 2, 3, 7}, {0, 0, 0, 0}, {0, 0, 0, -1}},
      {"words taken from the low 16 bits",
       {65536 + 256, 0, 65536 + 256, 0},
       {0, 0, 0, 0},
       {256, 0, 256, 1}},
  };
  std::vector<SourcePoint> points;
  // Points keep the order of the cases, which lets the last loop match results to cases by index.
  for (const DivideCase& c : cases) points.push_back({c.camera, c.vanish});
  const UploadedBuffer buffer(device(), points.data(), points.size() * sizeof(SourcePoint));
  const auto count = static_cast<uint32_t>(points.size());
  const std::vector<ProjectedPoint> projected =
      run_and_read<ProjectedPoint>(device(), count, [&](SDL_GPUCommandBuffer* commands) {
        return model_projection().enqueue(device(), commands, buffer.get(), count);
      });
  ASSERT_EQ(projected.size(), count);
  EXPECT_EQ(model_projection().status(), "Native word projection GPU resident");
  for (uint32_t i = 0; i < count; ++i) {
    EXPECT_EQ(projected[i], cases[i].expected) << cases[i].name;
  }
}

TEST_F(NativeProjectionCases, AFaceWhollyBehindIsVisibleWhenItsCrossProductIsNotNegative) {
  // Screen points behind the eye (z < 0, w 0): three flips of the winding test.
  const std::vector<SourcePoint> points = {
      {{0, 0, -100, 0}, {}}, {{100, 0, -100, 0}, {}}, {{0, 100, -100, 0}, {}}};
  // The first three faces test the sign of the cross product. The fourth names point 7 of three,
  // and the last two have a non-zero fourth word; those three are expected to be 0.
  const std::vector<VisibilityFace> faces = {{0, 1, 2, 0}, {0, 2, 1, 0}, {0, 0, 0, 0},
                                             {0, 1, 7, 0}, {7, 0, 0, 3}, {0, 0, 0, 3}};
  const UploadedBuffer point_buffer(device(), points.data(), points.size() * sizeof(SourcePoint));
  const UploadedBuffer face_buffer(device(), faces.data(), faces.size() * sizeof(VisibilityFace));
  const std::vector<uint32_t> visible =
      run_and_read<uint32_t>(device(), 6, [&](SDL_GPUCommandBuffer* commands) {
        GpuProjection& projection = model_projection();
        // Without projected points the visibility stage has nothing to work on, so null is passed
        // on. The cast gives both returns of the lambda the same type.
        if (projection.enqueue(device(), commands, point_buffer.get(), 3) == nullptr) {
          return static_cast<SDL_GPUBuffer*>(nullptr);
        }
        return projection.enqueue_visibility(commands, face_buffer.get(), 6);
      });
  // Mirrored to (-256, 0) and (0, -256): the cross product of 0-1-2 is positive, of 0-2-1
  // negative, of 0-0-0 zero; three corners behind flip the test three times.
  EXPECT_EQ(visible, (std::vector<uint32_t>{1, 0, 1, 0, 0, 0}));
  EXPECT_EQ(model_projection().status(), "Native projection and visibility GPU resident");
}

TEST_F(NativeProjectionCases, RefusedInputsRecordNothing) {
  // A fresh object, not the shared one, because the first checks need a projection that has not
  // yet kept any points.
  GpuProjection projection;
  const std::vector<uint8_t> zeros(64, 0);
  const UploadedBuffer buffer(device(), zeros.data(), zeros.size());
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  EXPECT_EQ(projection.status(), "Native GPU projection unavailable");
  // Visibility is refused before a projection has been recorded, even though the face buffer
  // itself exists.
  EXPECT_EQ(projection.enqueue_visibility(commands, buffer.get(), 1), nullptr);
  EXPECT_EQ(projection.status(), "Invalid native visibility input");
  EXPECT_EQ(projection.enqueue(device(), commands, buffer.get(), 0), nullptr);
  EXPECT_EQ(projection.status(), "Invalid native projection input");
  EXPECT_EQ(projection.enqueue(device(), commands, buffer.get(), 4000001), nullptr);
  EXPECT_EQ(projection.status(), "Invalid native projection input");
  // Two inline poses without a buffer are refused, and so is a pose buffer given together with an
  // inline pose.
  const NativeTransformPose pose{};
  const NativeTransformPose two[2]{};
  EXPECT_EQ(
      projection.enqueue_transformed(device(), commands, buffer.get(), 1, nullptr, 2, nullptr, two),
      nullptr);
  EXPECT_EQ(projection.status(), "Invalid native transform input");
  EXPECT_EQ(projection.enqueue_transformed(device(), commands, buffer.get(), 1, buffer.get(), 1,
                                           nullptr, {&pose, 1}),
            nullptr);
  EXPECT_EQ(projection.status(), "Invalid native transform input");
  SDL_GPUBuffer* transformed = nullptr;
  // The first accepted call. It supplies the output buffer that the next check feeds back as
  // input.
  ASSERT_NE(projection.enqueue_transformed(device(), commands, buffer.get(), 2, nullptr, 1,
                                           &transformed, {&pose, 1}),
            nullptr)
      << projection.status();
  EXPECT_EQ(projection.enqueue_transformed(device(), commands, transformed, 2, nullptr, 1, nullptr,
                                           {&pose, 1}),
            nullptr);
  EXPECT_EQ(projection.status(), "Native transform input aliases output");
  // The transform's output is a valid input for the plain projection, whereas the projection's own
  // output is refused both as its input and as face indices for the visibility stage.
  SDL_GPUBuffer* projected = projection.enqueue(device(), commands, transformed, 2);
  ASSERT_NE(projected, nullptr) << projection.status();
  EXPECT_EQ(projection.enqueue(device(), commands, projected, 2), nullptr);
  EXPECT_EQ(projection.status(), "Native projection input aliases output");
  EXPECT_EQ(projection.enqueue_visibility(commands, projected, 1), nullptr);
  EXPECT_EQ(projection.status(), "Native visibility indices alias scratch data");
  // The accepted calls did record work, and an acquired SDL command buffer has to be submitted or
  // cancelled. Waiting also keeps the input buffer alive until the GPU is done with it.
  testing::submit_and_wait_commands(device(), commands);
}

}  // namespace
}  // namespace zorvane::render
