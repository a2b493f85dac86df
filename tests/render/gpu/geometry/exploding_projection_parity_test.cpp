// Exploding models drawn continuously: every face a fragment with poses of its own
// (render/gpu/packing/derived_sources.h:pack_continuous_fragments), projected by the continuous
// stage against the software renderer's rotated point plus the face's displacement
// (render/software/model_points.cpp:rotate, explosion_offset and project_point), rounded to
// float; and the stage's refusals. Tolerance: none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/gpu/packing/derived_sources.h"
#include "render/gpu/packing/packed_bsp.h"
#include "render/gpu/packing/packed_faces.h"
#include "render/gpu/packing/packed_projection.h"
#include "render/software/model_draw.h"
#include "tests/render/gpu/geometry/projection_kit.h"
#include "tests/render/gpu/geometry/raster_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using testing::model_projection;
using testing::run_and_read;
using testing::UploadedBuffer;

// A pose and a render scale to burst every shape with; the name appears in the failure trace.
struct ExplodingCase {
  std::string name;
  RenderPose pose;
  uint32_t render_scale = 1;
};

// Each pose is copied from the one before and then altered, so a change to the first carries over
// to the other two. Between them they cover a plain matrix pose, a continuous matrix pose and
// Euler angles.
std::vector<ExplodingCase> exploding_cases() {
  RenderPose matrix;
  matrix.x = -310.25;
  matrix.y = 95.5;
  matrix.z = 2900;
  matrix.scale = 1.25;
  matrix.vanish = {128, 112};
  matrix.matrix = true;
  // Entries are Q15: 23170 is about 0.707, the sine and cosine of 45 degrees. The smaller entries
  // tilt the other axes a little.
  matrix.rotation = {23170, 4000, -23170, -3000, 32000, 1200, 23170, -800, 23170};
  matrix.explosion = 3;
  matrix.explosion_fraction = 2.25;
  RenderPose continuous = matrix;
  continuous.continuous = true;
  // With the fraction cleared, the whole phase 5 set below is the one in force. The Euler case
  // sets a fraction again and runs at phase 1.5 although its copied phase is still 5.
  continuous.explosion_fraction.reset();
  continuous.explosion = 5;
  RenderPose euler = continuous;
  euler.matrix = false;
  euler.angles = {9000, -21000, 4000};
  euler.explosion_fraction = 1.5;
  return {{"Q15 normal turn at render scale 2", matrix, 2},
          {"continuous matrix pose, phase 5", continuous, 1},
          {"Euler pose, phase 1.5", euler, 1}};
}

class ExplodingProjection : public zorvane::testing::GpuDeviceTest {};

// Packs the shape as fragments, projects them on the GPU and recomputes each vertex with the
// software functions. Camera and screen values must both be equal after rounding to float.
void expect_fragments_match(SDL_GPUDevice* device, const assets::Shape& shape,
                            const ExplodingCase& exploding) {
  RenderSettings settings;
  settings.scale = exploding.render_scale;
  const RenderPose& pose = exploding.pose;
  const PackedBsp bsp = pack_bsp(shape, true);
  PackedProjection projection = pack_projection(shape, pose, settings, nullptr);
  PackedFaces faces = pack_faces(shape, bsp, pose, settings);
  // The vertices are read only after this call, because their pose numbers have to refer to the
  // fragment poses it returns.
  const std::vector<ContinuousTransformPose> poses =
      pack_continuous_fragments(projection, faces, bsp, pose, settings, false);
  const std::vector<ContinuousTransformVertex>& vertices = projection.continuous_vertices;
  // Nothing to project or compare, and no empty buffer is uploaded.
  if (vertices.empty()) return;
  const auto count = static_cast<uint32_t>(vertices.size());
  const auto pose_count = static_cast<uint32_t>(poses.size());
  const UploadedBuffer vertex_buffer(device, vertices.data(),
                                     vertices.size() * sizeof(vertices[0]));
  const UploadedBuffer pose_buffer(device, poses.data(), poses.size() * sizeof(poses[0]));
  const std::vector<ContinuousPoint> points =
      run_and_read<ContinuousPoint>(device, count, [&](SDL_GPUCommandBuffer* commands) {
        return model_projection().enqueue_continuous(device, commands, vertex_buffer.get(), count,
                                                     pose_buffer.get(), pose_count, nullptr, false);
      });
  ASSERT_EQ(points.size(), count);

  // The software draw of a fragment's corner: the frame point turned as the draw turns it, plus
  // its face's displacement.
  RenderPose scaled = pose;
  scaled.continuous = true;
  scaled.subpixel = true;
  RenderPose unscaled = scaled;
  unscaled.scale = 1;
  // Each face owns six consecutive poses, and numbers past the last face's belong to poses that
  // are not displaced. With 10 faces the limit is 60: pose 37 is model pose 1 of face 6, while
  // pose 61 is model pose 1 without a displacement.
  const auto fragment_poses = static_cast<uint32_t>(6 * bsp.faces.size());
  int differing = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const ContinuousTransformVertex& vertex = vertices[i];
    const uint32_t model_pose =
        vertex.pose < fragment_poses ? vertex.pose % 6 : vertex.pose - fragment_poses;
    const assets::Vec3i point{static_cast<int32_t>(vertex.x), static_cast<int32_t>(vertex.y),
                              static_cast<int32_t>(vertex.z)};
    // Pose 1 also ignores the shape's scale shift, so using the scaled pose for it would give a
    // different camera point.
    Vec3 camera = model_pose == 1 ? rotate(point, unscaled, 0)
                                  : rotate(point, scaled, shape.header.scale_shift);
    // The displacement is added after the turn, in camera space, and is worked out from the case's
    // own pose, not from the altered copies.
    if (vertex.pose < fragment_poses)
      camera = camera + explosion_offset(bsp.faces[vertex.pose / 6], pose);
    const ScreenPoint screen =
        project_point(camera, settings.focal_length, false, pose.vanish[0], pose.vanish[1], true);
    // The software works in doubles and is rounded to float only here, at the end. Rounding
    // earlier could change the last bit and fail the exact comparison.
    const Float4 want_camera{static_cast<float>(camera.x), static_cast<float>(camera.y),
                             static_cast<float>(camera.z), 1};
    // The third component repeats the camera depth, and the fourth is 1 in front of the eye and 0
    // otherwise.
    const Float4 want_screen{static_cast<float>(screen.x), static_cast<float>(screen.y),
                             static_cast<float>(camera.z), screen.in_front ? 1.0f : 0.0f};
    if (points[i].camera == want_camera && points[i].screen == want_screen) continue;
    // Only the first differing vertex is printed in detail; the rest are counted, so one bad shape
    // does not flood the log.
    if (differing++ == 0) {
      ADD_FAILURE() << "vertex " << i << " (pose " << vertex.pose << "): camera "
                    << points[i].camera[0] << "," << points[i].camera[1] << ","
                    << points[i].camera[2] << " want " << want_camera[0] << "," << want_camera[1]
                    << "," << want_camera[2];
    }
  }
  EXPECT_EQ(differing, 0) << "vertices differing of " << count;
}

TEST_F(ExplodingProjection, FragmentsMoveAsTheSoftwareRenderersFacesDo) {
  for (const bool ov : {false, true}) {
    for (const ExplodingCase& exploding : exploding_cases()) {
      for (const assets::Shape& shape : testing::demo_edition_shapes(ov)) {
        // A shape without faces has no fragments to move.
        if (shape.faces.empty()) continue;
        SCOPED_TRACE(shape.name + " at " + exploding.name);
        // An ASSERT inside the helper leaves only the helper, so this wrapper is what ends the
        // test after a fatal failure.
        ASSERT_NO_FATAL_FAILURE(expect_fragments_match(device(), shape, exploding));
      }
    }
  }
}

TEST_F(ExplodingProjection, ContinuousRefusals) {
  const std::vector<ContinuousTransformVertex> vertices(4);
  const UploadedBuffer vertex_buffer(device(), vertices.data(), vertices.size() * 16);
  // Poses are handed over here as a span in place of a buffer. Seven are refused and six are
  // accepted further down; the larger sets of the parity test arrive in an uploaded buffer.
  const std::vector<ContinuousTransformPose> seven(7);
  GpuProjection& projection = model_projection();
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  EXPECT_EQ(projection.enqueue_continuous(device(), commands, vertex_buffer.get(), 4, nullptr, 7,
                                          nullptr, false, seven),
            nullptr);
  EXPECT_EQ(projection.status(), "Invalid continuous transform input");
  EXPECT_EQ(projection.enqueue_continuous(device(), commands, vertex_buffer.get(), 0, nullptr, 6,
                                          nullptr, false, {seven.data(), 6}),
            nullptr);
  EXPECT_EQ(projection.status(), "Invalid continuous transform input");
  SDL_GPUBuffer* residuals = nullptr;
  // The one accepted projection of this test. The checks that follow depend on the points it
  // leaves, so it has to stay ahead of them.
  SDL_GPUBuffer* points = projection.enqueue_continuous(
      device(), commands, vertex_buffer.get(), 4, nullptr, 6, &residuals, true, {seven.data(), 6});
  ASSERT_NE(points, nullptr) << projection.status();
  EXPECT_NE(residuals, nullptr);
  EXPECT_EQ(projection.status(), "Continuous transform and projection GPU resident");
  // The points buffer is the stage's own output, so reading vertices from it while writing to it
  // is refused.
  EXPECT_EQ(projection.enqueue_continuous(device(), commands, points, 4, nullptr, 1, nullptr, false,
                                          {seven.data(), 1}),
            nullptr);
  EXPECT_EQ(projection.status(), "Continuous transform input aliases output");
  // Points from the continuous stage do not count for this call; they serve only its continuous
  // counterpart below.
  EXPECT_EQ(projection.enqueue_visibility(commands, vertex_buffer.get(), 1), nullptr);
  EXPECT_EQ(projection.status(), "Native visibility requires projected points");
  // This still succeeds on the points of the accepted projection, so the refused calls in between
  // have not discarded them.
  ASSERT_NE(projection.enqueue_continuous_visibility(commands, vertex_buffer.get(), 1), nullptr)
      << projection.status();
  EXPECT_EQ(projection.status(), "Continuous projection and visibility GPU resident");
  EXPECT_EQ(projection.enqueue_continuous_visibility(commands, points, 1), nullptr);
  EXPECT_EQ(projection.status(), "Native visibility indices alias scratch data");
  // This buffer carries accepted work, so it is submitted, not cancelled. Waiting here also keeps
  // vertex_buffer alive until the GPU has finished with it.
  testing::submit_and_wait_commands(device(), commands);
}

}  // namespace
}  // namespace zorvane::render
