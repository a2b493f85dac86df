// What a billboard draw uploads: the staging bytes (texels padded to whole words, then the flat
// plane), the upload counters with and without a borrowed texture and a plane, and the texture
// a prepared packet lends, which draws what the uploaded one draws.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/gpu/geometry/billboard_upload.h"
#include "render/gpu/geometry/gpu_model_source_pool.h"
#include "tests/render/gpu/geometry/billboard_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using testing::billboard_pose;

// The staging bytes put the texels first and the plane after them, and the plane's offset
// therefore depends on whether texels are present. With 15 texels the texture part is rounded up
// to 16 bytes, the plane starts at byte 16 and the whole is 32 bytes.
TEST(BillboardUpload, StagingBytesAreTheTexelsPaddedThenThePlane) {
  const assets::Shape shape = testing::billboard_fixture_shape(5, 3);  // 15 texels: N = 16
  const RenderPose pose = billboard_pose(0, 0, 300.5, 100);
  const BillboardSource source = billboard_source(shape, pose, {});
  ASSERT_EQ(source.texture, &shape.textures[0]);
  EXPECT_EQ(source.texture_bytes, 16u);
  // Depth 300.5 has an exact float value, so the plane can be compared without a tolerance.
  EXPECT_EQ(source.plane, (std::array<float, 4>{0, 0, 1, 300.5F}));

  const BillboardStaging both = billboard_staging(source, false, true);
  ASSERT_EQ(both.bytes.size(), 32u);
  EXPECT_EQ(both.texture_bytes, 16u);
  EXPECT_EQ(both.plane_offset, 16u);
  EXPECT_EQ(both.plane_bytes, 16u);
  EXPECT_TRUE(std::equal(shape.textures[0].pixels.begin(), shape.textures[0].pixels.end(),
                         both.bytes.begin()));
  // The sixteenth byte is padding and has to be zero, not whatever followed the texels.
  EXPECT_EQ(both.bytes[15], 0);
  std::array<float, 4> plane{};
  // The floats are copied out because the staging area is plain bytes, and reading it through a
  // float pointer would break the aliasing rules.
  std::memcpy(plane.data(), both.bytes.data() + 16, 16);
  EXPECT_EQ(plane, source.plane);

  // With a borrowed texture the texels drop out, so the plane moves from offset 16 to offset 0 and
  // 16 bytes remain. With neither part the staging is empty.
  const BillboardStaging borrowed = billboard_staging(source, true, true);
  EXPECT_EQ(borrowed.bytes.size(), 16u);
  EXPECT_EQ(borrowed.plane_offset, 0u);
  EXPECT_TRUE(billboard_staging(source, true, false).bytes.empty());
  // Nothing to draw, nothing to upload.
  const BillboardSource nothing = billboard_source(shape, billboard_pose(0, 0, 100, 100), {});
  // A pose at depth 100 yields a source with a null texture, and the staging then stays empty even
  // though a plane is asked for.
  EXPECT_EQ(nothing.texture, nullptr);
  EXPECT_TRUE(billboard_staging(nothing, false, true).bytes.empty());
}

// Input counts what the draw consumes, uploaded counts what is copied for it. A borrowed texture
// of 16 bytes with a plane of 16 gives input 32, uploaded 16 and one copy, while the other 16
// bytes appear as one prepared stream.
TEST(BillboardUpload, CountersFollowWhatIsCopiedAndWhatIsBorrowed) {
  const assets::Shape shape = testing::billboard_fixture_shape(5, 3);
  const BillboardSource source = billboard_source(shape, billboard_pose(0, 0, 300, 100), {});
  struct Case {
    std::string name;
    bool borrowed;
    bool plane;
    uint64_t input, uploaded;
    uint32_t copies;
    uint64_t prepared_bytes, prepared_streams;
  };
  const std::vector<Case> cases = {
      {"texture", false, false, 16, 16, 1, 0, 0},
      {"texture and plane", false, true, 32, 32, 2, 0, 0},
      {"borrowed texture", true, false, 16, 0, 0, 16, 1},
      {"borrowed texture and plane", true, true, 32, 16, 1, 16, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GpuUploadInfo info = billboard_upload_info(source, c.borrowed, c.plane);
    EXPECT_EQ(info.input_bytes, c.input);
    EXPECT_EQ(info.uploaded_bytes, c.uploaded);
    EXPECT_EQ(info.copies(), c.copies);
    // A borrowed texture is booked under the prepared counters, so the reused count stays zero in
    // these cases.
    EXPECT_EQ(info.reused(), 0u);
    EXPECT_EQ(info.prepared_bytes, c.prepared_bytes);
    EXPECT_EQ(info.prepared_streams, c.prepared_streams);
    EXPECT_EQ(info.inline_draws, 0u);
  }
}

class BillboardPacket : public zorvane::testing::GpuDeviceTest {};

TEST_F(BillboardPacket, ThePacketsTextureIsBorrowedOnlyWhenItIsThisTextureUploaded) {
  const assets::Shape shape = testing::billboard_fixture_shape(16, 8);
  // This shape is built with the same arguments but has its own texture object, which shows that
  // borrowing goes by identity and not by equal contents.
  const assets::Shape other = testing::billboard_fixture_shape(16, 8);
  const RenderPose pose = billboard_pose(12, -7, 350, 110);
  RenderSettings settings;
  settings.scale = 2;
  const BillboardSource source = billboard_source(shape, pose, settings);
  GpuModelSourcePool pool;
  const GpuModelSourceRequest requests[] = {{.billboard_texture = source.texture}};
  ASSERT_TRUE(pool.prepare(device(), requests, kSourcePoolBudgetLimit)) << pool.status();
  // The packet is copied before the upload is recorded, yet this same copy lends its buffer
  // afterwards, so the uploaded state has to be visible through a copy.
  const GpuPreparedModelSource packet = pool.packets()[0];
  EXPECT_EQ(borrowed_billboard_texture(&packet, device(), source), nullptr) << "not uploaded yet";
  testing::submit_and_wait(device(), [&](SDL_GPUCommandBuffer* commands) {
    EXPECT_TRUE(pool.enqueue(commands)) << pool.status();
  });
  SDL_GPUBuffer* borrowed = borrowed_billboard_texture(&packet, device(), source);
  ASSERT_NE(borrowed, nullptr);
  EXPECT_EQ(borrowed, packet.buffer(PreparedStream::kTexture));

  // Two altered copies each break one condition: a stream size one word too large, and a device
  // that is not the one drawing.
  GpuPreparedModelSource resized = packet;
  resized.sizes[static_cast<size_t>(PreparedStream::kTexture)] += 4;
  GpuPreparedModelSource elsewhere = packet;
  elsewhere.device = nullptr;
  EXPECT_EQ(borrowed_billboard_texture(&resized, device(), source), nullptr);
  EXPECT_EQ(borrowed_billboard_texture(&elsewhere, device(), source), nullptr);
  EXPECT_EQ(borrowed_billboard_texture(nullptr, device(), source), nullptr);
  EXPECT_EQ(borrowed_billboard_texture(&packet, device(), billboard_source(other, pose, settings)),
            nullptr)
      << "an equal texture that is not the packet's";

  const testing::BillboardDrawOptions options{.borrowed_texels = borrowed};
  const testing::BillboardDrawn gpu =
      testing::gpu_billboard(device(), shape, pose, settings, options);
  const testing::Picture cpu = testing::software_billboard(shape, pose, settings, options);
  EXPECT_EQ(testing::picture_difference(cpu, gpu.picture, true), "");
  // Two blank pictures would also agree, so the draw must have painted something for the
  // comparison to count.
  EXPECT_FALSE(testing::painted_box(gpu.picture.frame).empty());
}

// The staging holds texels and a plane but no destination is passed for them. The refusal has to
// come before a transfer buffer is created, which is why the pointer is still null afterwards.
TEST_F(BillboardPacket, AnUploadWithoutItsBufferIsRefused) {
  const assets::Shape shape = testing::billboard_fixture_shape(5, 3);
  const BillboardSource source = billboard_source(shape, billboard_pose(0, 0, 300, 100), {});
  const BillboardStaging staging = billboard_staging(source, false, true);
  SDL_GPUTransferBuffer* transfer = nullptr;
  uint32_t capacity = 0;
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  ASSERT_NE(commands, nullptr);
  try {
    record_billboard_upload(device(), commands, staging, transfer, capacity, nullptr, nullptr);
    ADD_FAILURE() << "accepted";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Invalid GPU billboard upload");
  }
  EXPECT_EQ(transfer, nullptr);
  // Nothing was recorded for submission, and an acquired SDL command buffer must be either
  // submitted or cancelled.
  EXPECT_TRUE(SDL_CancelGPUCommandBuffer(commands));
}

}  // namespace
}  // namespace zorvane::render
