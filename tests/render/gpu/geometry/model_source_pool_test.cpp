// The frame's shared model sources: one upload per distinct source for all requests, the padded
// stream sizes and the budget, the request and stream limits, and one copy pass per prepare.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "assets/shape.h"
#include "render/gpu/geometry/gpu_model_source_pool.h"
#include "render/gpu/packing/derived_sources.h"
#include "tests/render/gpu/geometry/raster_kit.h"
#include "tests/render/gpu/packing/demo_prepared_sources.h"
#include "tests/render/gpu/packing/packing_shapes.h"
#include "tests/support/demo_shapes.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Upload requests built from small fake textures and the demo's prepared sources go first through
// the CPU planner plan_source_streams, then through a GpuModelSourcePool on a device. A request
// holds bare pointers, so the textures and sources must outlive the calls that read them. The pool
// is driven in a fixed order: prepare, enqueue inside a command buffer, read the packets and their
// buffers, then end_recording, which empties the packets. Texture bytes count up from 1 so that
// data stands apart from zero padding.
assets::TextureImage texture_of(uint8_t mask_x, uint8_t mask_y, size_t bytes) {
  assets::TextureImage texture;
  texture.mask_x = mask_x;
  texture.mask_y = mask_y;
  texture.pixels.resize(bytes);
  for (size_t i = 0; i < bytes; ++i) texture.pixels[i] = static_cast<uint8_t>(i + 1);
  return texture;
}

TEST(SourceStreamPlan, StreamsArePaddedToWordsWithinTheBudget) {
  const assets::TextureImage one = texture_of(0, 0, 1);
  const assets::TextureImage six = texture_of(5, 0, 6);
  const GpuModelSourceRequest one_request{.billboard_texture = &one};
  const GpuModelSourceRequest six_request{.billboard_texture = &six};
  // One byte pads to 4 and passes with a budget of exactly 4, so the limit is inclusive.
  EXPECT_EQ(plan_source_streams({&one_request, 1}, 4).total_padded, 4u);
  EXPECT_EQ(plan_source_streams({&six_request, 1}, 8).total_padded, 8u);
  const char* exhausted = "Immutable stereo source upload budget exhausted";
  EXPECT_THAT(
      [&] {
        // A budget of 3 would hold the one raw byte, so this failure shows that the padded size is
        // what counts.
        plan_source_streams({&one_request, 1}, 3);
      },
      ThrowsMessage<std::length_error>(StrEq(exhausted)));
  EXPECT_THAT(
      [&] {
        plan_source_streams({&six_request, 1}, 7);
      },
      ThrowsMessage<std::length_error>(StrEq(exhausted)));

  // 2,048 distinct streams fit; the 2,049th does not.
  std::vector<assets::TextureImage> textures(2049, texture_of(0, 0, 1));
  std::vector<GpuModelSourceRequest> requests;
  for (const assets::TextureImage& texture : textures) {
    // The request keeps the address of the vector's element, so textures must not grow or move
    // after this loop. The 2,049 textures have equal bytes but count as distinct, because sharing
    // goes by address and not by content.
    requests.push_back({.billboard_texture = &texture});
  }
  // The padded total is 2,048 * 4 = 8,192 bytes, far below the 1 MiB budget, so it is the stream
  // count that makes the next call fail.
  EXPECT_EQ(plan_source_streams({requests.data(), 2048}, 1u << 20).streams.size(), 2048u);
  EXPECT_THAT([&] { plan_source_streams(requests, 1u << 20); },
              ThrowsMessage<std::length_error>(StrEq(exhausted)));

  // Masks of 3 and 3 stand for 4 * 4 = 16 texels, one more than the 15 bytes given.
  const assets::TextureImage short_texture = texture_of(3, 3, 15);
  const GpuModelSourceRequest short_request{.billboard_texture = &short_texture};
  EXPECT_THAT(
      [&] {
        plan_source_streams({&short_request, 1}, 1024);
      },
      ThrowsMessage<std::runtime_error>(StrEq("Incomplete immutable billboard texture")));
}

TEST(SourceStreamPlan, SharedSourcesAreLaidOutOnce) {
  const testing::DemoPreparedSources& demo = testing::demo_prepared_sources();
  const GpuModelSourceRequest full{demo.projection.get(), demo.bsp.get(), nullptr, demo.faces.get(),
                                   demo.rays.get()};
  const GpuModelSourceRequest projection_only{.projection = demo.projection.get()};
  const GpuModelSourceRequest requests[] = {full, projection_only, full};
  const SourceStreamLayout layout = plan_source_streams(requests, kSourcePoolBudgetLimit);
  // Two projection, two tree, four face and one or two ray streams.
  const size_t rays = demo.rays->corner_triangles().empty() ? 1 : 2;
  EXPECT_EQ(layout.streams.size(), 8 + rays);
  // Equal entries in the layout mean the same stream, so the projection of the second request
  // reuses what the first one laid out.
  for (size_t role : {0, 1}) {
    EXPECT_EQ(layout.requests[1][role], layout.requests[0][role]);
  }
  EXPECT_EQ(layout.requests[2], layout.requests[0]);
  EXPECT_EQ(layout.requests[1][static_cast<size_t>(PreparedStream::kCorners)], kSourceStreamAbsent);

  // The rays are given without the faces they belong to, which is refused as a mismatch and not
  // taken as a smaller request.
  const GpuModelSourceRequest mismatched{.ray_topology = demo.rays.get()};
  EXPECT_THAT(
      [&] {
        plan_source_streams({&mismatched, 1}, 1024);
      },
      ThrowsMessage<std::runtime_error>(
          StrEq("Immutable ray upload does not match its face source")));
}

class SourcePool : public zorvane::testing::GpuDeviceTest {};

TEST_F(SourcePool, UploadsEachSourceOnceForEveryRequest) {
  const testing::DemoPreparedSources& demo = testing::demo_prepared_sources();
  const assets::TextureImage texture = texture_of(1, 2, 6);  // pads to 8
  GpuModelSourcePool pool;
  EXPECT_EQ(pool.status(), "GPU model source pool unavailable");
  const GpuModelSourceRequest requests[] = {
      {demo.projection.get(), demo.bsp.get(), nullptr, demo.faces.get(), nullptr},
      {demo.projection.get(), nullptr, &texture, nullptr, nullptr},
  };
  ASSERT_TRUE(pool.prepare(device(), requests, kSourcePoolBudgetLimit)) << pool.status();
  ASSERT_EQ(pool.packets().size(), 2u);
  // These references point into the pool's packets, so they must not be used once end_recording
  // has emptied them.
  const GpuPreparedModelSource& first = pool.packets()[0];
  const GpuPreparedModelSource& second = pool.packets()[1];
  EXPECT_EQ(first.buffer(PreparedStream::kProjectionVertices),
            second.buffer(PreparedStream::kProjectionVertices));
  EXPECT_EQ(first.buffer(PreparedStream::kProjectionVisibility),
            second.buffer(PreparedStream::kProjectionVisibility));
  EXPECT_NE(first.buffer(PreparedStream::kProjectionVertices), nullptr);
  EXPECT_EQ(first.size(PreparedStream::kProjectionVisibility),
            demo.projection->visibility_faces().size() * sizeof(VisibilityFace));
  EXPECT_EQ(second.buffer(PreparedStream::kCorners), nullptr);
  EXPECT_EQ(second.size(PreparedStream::kTexture), 8u);
  // The packet points to an upload flag, which is still 0 because prepare has recorded no copy
  // yet.
  EXPECT_EQ(*first.uploaded, 0);

  SDL_GPUDevice* d = device();
  // Starts as true so that the check below fails if the callback never gets to the second enqueue.
  bool again = true;
  testing::submit_and_wait(d, [&](SDL_GPUCommandBuffer* commands) {
    EXPECT_TRUE(pool.enqueue(commands)) << pool.status();
    again = pool.enqueue(commands);
  });
  EXPECT_FALSE(again) << "one copy pass per prepare";
  EXPECT_EQ(*first.uploaded, 1);
  EXPECT_EQ(pool.status(), "Immutable stereo model sources uploaded once");
  const GpuUploadInfo info = pool.upload_info();
  EXPECT_EQ(info.uploaded_bytes, info.input_bytes);
  EXPECT_EQ(info.copies(), 9u);  // 2 projection, 2 tree, 4 faces, 1 texture
  EXPECT_GE(info.pool_buffer_bytes, 2 * info.input_bytes);

  // The texture's bytes arrive, padded with zeros.
  const std::vector<uint8_t> texels =
      zorvane::testing::read_gpu_buffer(d, second.buffer(PreparedStream::kTexture), 8);
  EXPECT_EQ(texels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0, 0}));

  pool.end_recording();
  EXPECT_TRUE(pool.packets().empty());
}

TEST_F(SourcePool, RefusesOutOfRangeArgumentsWithoutAStatus) {
  const assets::TextureImage texture = texture_of(0, 0, 1);
  // All the requests name the same one-byte texture, which makes a single 4-byte stream. The
  // 1,024-byte budget is then no obstacle, and those cases test the request count alone.
  const std::vector<GpuModelSourceRequest> requests(16385, {.billboard_texture = &texture});
  GpuModelSourcePool pool;
  struct Case {
    const char* name;
    size_t requests;
    uint32_t budget;
    bool prepared;
  };
  const Case cases[] = {
      {"a budget of 8,388,608", 1, 8388608, true},
      {"a budget of 8,388,609", 1, 8388609, false},
      {"no budget", 1, 0, false},
      {"16,384 requests", 16384, 1024, true},
      {"16,385 requests", 16385, 1024, false},
      {"no requests", 0, 1024, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the pool back to its start so that the packets and status of the previous case can't
    // pass for this one's.
    pool.release_device();
    const std::string before = pool.status();
    EXPECT_EQ(pool.prepare(device(), {requests.data(), c.requests}, c.budget), c.prepared);
    if (!c.prepared) {
      EXPECT_EQ(pool.status(), before);
    }
    // Packets follow the requests, not the distinct sources: 16,384 requests for one texture still
    // give 16,384 packets.
    EXPECT_EQ(pool.packets().size(), c.prepared ? c.requests : 0);
  }
  // The 2,049th distinct stream fails with its status and leaves no packets.
  std::vector<assets::TextureImage> textures(2049, texture_of(0, 0, 1));
  std::vector<GpuModelSourceRequest> distinct;
  for (const assets::TextureImage& each : textures)
    distinct.push_back({.billboard_texture = &each});
  // Here the arguments are in range and the layout fails, so prepare returns false and reports the
  // planner's message as its status instead of letting the exception out.
  EXPECT_FALSE(pool.prepare(device(), distinct, 1u << 20));
  EXPECT_EQ(pool.status(), "Immutable stereo source upload budget exhausted");
  EXPECT_TRUE(pool.packets().empty());
}

}  // namespace
}  // namespace zorvane::render
