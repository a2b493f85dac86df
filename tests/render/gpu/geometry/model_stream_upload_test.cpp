// The model draw's upload on the device: packet buffers bound for the shared sources, the draw's
// own poses uploaded beside them, and a batched repeat that copies nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "diagnostics/trace.h"
#include "render/gpu/geometry/gpu_model_source_pool.h"
#include "render/gpu/geometry/model_stream_upload.h"
#include "render/gpu/packing/packed_projection.h"
#include "tests/render/gpu/geometry/raster_kit.h"
#include "tests/render/gpu/packing/packing_shapes.h"
#include "tests/support/demo_shapes.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

// A demo shape's projection goes to the device through the source pool, and one draw that uses it
// is then uploaded twice inside a single batch. The pool's copy has to be submitted first, because
// a packet's buffers are not bound until its upload flag is set. The draw and the packet hold
// pointers, so the projection, the pool and the draw's arrays stay alive through both rounds.
// Counters, trace lines and bytes read back from the device show what was copied and what was
// reused.
class ModelUpload : public zorvane::testing::GpuDeviceTest {};

TEST_F(ModelUpload, BindsPacketStreamsByRoleAndUploadsTheRest) {
  const zorvane::testing::DemoEdition edition = zorvane::testing::demo_edition(false);
  const std::vector<assets::Shape> shapes = zorvane::testing::demo_shapes(edition);
  const assets::Shape* shape = nullptr;
  for (const assets::Shape& candidate : shapes) {
    if (!candidate.faces.empty() || !candidate.face_batches.empty()) {
      shape = &candidate;
      break;
    }
  }
  // Stops the test before the null pointer is dereferenced if no demo shape has faces.
  ASSERT_NE(shape, nullptr);
  const RenderPose pose = testing::native_pose();
  const RenderSettings settings;
  const PreparedProjectionSource projection(*shape, pose, settings);
  ASSERT_FALSE(projection.continuous());
  GpuModelSourcePool pool;
  const GpuModelSourceRequest request{.projection = &projection};
  ASSERT_TRUE(pool.prepare(device(), {&request, 1}, 1u << 20)) << pool.status();
  SDL_GPUDevice* d = device();
  // An ASSERT inside a lambda leaves just the lambda, so the test body goes on even if the enqueue
  // fails.
  testing::submit_and_wait(
      d, [&](SDL_GPUCommandBuffer* commands) { ASSERT_TRUE(pool.enqueue(commands)); });
  const GpuPreparedModelSource& packet = pool.packets()[0];

  // The draw: the shared projection arrays, its own pose and a few arrays of its own.
  const std::vector<NativeTransformVertex>& vertices = projection.native_vertices();
  const std::vector<VisibilityFace>& visibility = projection.visibility_faces();
  NativeTransformPose own_pose;
  own_pose.row0 = {32767, 1, 2, 0};
  own_pose.translation = {5, 6, 300, 0};
  const std::vector<uint8_t> tree(16, 7);
  const std::vector<uint8_t> texels = {9};
  ModelUploadDraw draw;
  draw.set(ModelStream::kVertices, vertices.data(),
           static_cast<uint32_t>(vertices.size() * sizeof(vertices[0])));
  draw.set(ModelStream::kPoses, &own_pose, sizeof(own_pose));
  draw.set(ModelStream::kVisibility, visibility.data(),
           static_cast<uint32_t>(visibility.size() * sizeof(visibility[0])));
  draw.set(ModelStream::kTree, tree.data(), 16);
  // One byte of data is padded to 4 for the upload; the readback at the end shows the three zeros.
  draw.set(ModelStream::kTexels, texels.data(), 1, 4);
  // The tree and faces sources stay unset, since the packet was built from a projection alone.
  const ModelUploadSources sources{.projection_source = &projection,
                                   .packed_projection_source = &projection};

  ModelStreamUpload upload;
  // Both rounds must fall in one batch, or the second would not be compared with the first and
  // would copy again.
  upload.begin_upload_batch();
  kTraceModelUploads.force(true);
  diagnostics::ScopedCapture capture;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first draw" : "same draw again");
    testing::submit_and_wait(d, [&](SDL_GPUCommandBuffer* commands) {
      upload.upload(d, commands, draw, &packet, sources);
    });
    EXPECT_EQ(upload.buffer(ModelStream::kVertices),
              packet.buffer(PreparedStream::kProjectionVertices));
    EXPECT_EQ(upload.buffer(ModelStream::kVisibility),
              packet.buffer(PreparedStream::kProjectionVisibility));
    EXPECT_NE(upload.buffer(ModelStream::kPoses),
              packet.buffer(PreparedStream::kProjectionVisibility));
    const GpuUploadInfo info = upload.upload_info();
    EXPECT_EQ(info.prepared_streams, 2u);
    // The first round copies the 80-byte pose, 16 tree bytes and 4 padded texel bytes, 100 in all.
    EXPECT_EQ(info.uploaded_bytes, round == 0 ? sizeof(own_pose) + 16 + 4 : 0u);
    EXPECT_EQ(info.copies(), round == 0 ? 3u : 0u);
    // Prepared streams count as reused, so the 2 of the first round become 5 once the draw's 3 own
    // streams are unchanged.
    EXPECT_EQ(info.reused(), round == 0 ? 2u : 5u);
    EXPECT_EQ(info.staging_bytes >= info.input_bytes, true);
  }
  upload.end_upload_batch();
  kTraceModelUploads.reset();
  const uint64_t input = upload.upload_info().input_bytes;
  EXPECT_EQ(capture.lines(),
            (std::vector<std::string>{
                "model-upload: input=" + std::to_string(input) + " uploaded=100 copies=3 reused=2",
                "model-upload: input=" + std::to_string(input) + " uploaded=0 copies=0 reused=5"}));

  // Read after the second round, which copied nothing, so the first round's bytes must still be in
  // the buffer.
  const std::vector<uint8_t> pose_bytes =
      zorvane::testing::read_gpu_buffer(d, upload.buffer(ModelStream::kPoses), sizeof(own_pose));
  ASSERT_EQ(pose_bytes.size(), sizeof(own_pose));
  EXPECT_EQ(std::memcmp(pose_bytes.data(), &own_pose, sizeof(own_pose)), 0);
  EXPECT_EQ(zorvane::testing::read_gpu_buffer(d, upload.buffer(ModelStream::kTexels), 4),
            (std::vector<uint8_t>{9, 0, 0, 0}));
}

}  // namespace
}  // namespace zorvane::render
