// The scene's ray buffers on the software Vulkan device: identical triangle lists upload once
// (a cache hit), the 129th distinct list clears the cache, lists resident in their source are
// used in place, a batch that outgrows its reservation fails with its message, the CPU material
// mirror rebases texture offsets, and reject-all sources fill the material area with the
// no-material record.
#include "render/gpu/scene/scene_rays.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;
using zorvane::testing::GpuDeviceTest;
using zorvane::testing::TestGpuBuffer;

// Feeds small triangle lists to the scene's ray buffers and checks the slots, statistics, cache
// and materials that result. A batch goes begin_batch, prepare with a triangle reservation, one
// append per source, then output. SetUp begins the first batch, so the tests start at prepare. The
// topology cache and the statistics carry over from batch to batch, while the vertex count starts
// again. The append helper gives each source its own command buffer and waits for it, so buffers
// can be read back straight after.
constexpr uint32_t kRayTestPoints = 8;

class SceneRaysTest : public GpuDeviceTest {
 protected:
  void SetUp() override {
    // The base SetUp has to come first, since the points buffer is created on its device.
    GpuDeviceTest::SetUp();
    points = std::make_unique<TestGpuBuffer>(device(), SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ,
                                             kRayTestPoints * 32);
    rays.begin_batch();
  }
  void TearDown() override {
    // The ray geometry is static and outlives the fixture, so its device objects are dropped after
    // every test and the next one starts without them.
    rays.release(device());
    geometry().release_device();
  }

  static GpuRayGeometry& geometry() {
    static GpuRayGeometry shared;
    return shared;
  }

  // A source over the test points with one triangle per entry of `polygons`.
  GpuModelRaySource source(const std::vector<uint32_t>& polygons) const {
    GpuModelRaySource made;
    made.points = points->get();
    made.point_count = kRayTestPoints;
    // All triangles use points 0, 1 and 2 and differ only in the polygon number, so that number
    // alone makes two lists distinct.
    for (const uint32_t polygon : polygons) made.triangles.push_back({0, 1, 2, polygon});
    return made;
  }

  // Appends on a command buffer of its own and submits it.
  uint32_t append(const GpuModelRaySource& from) {
    SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
    // This is an EXPECT because ASSERT macros cannot be used in a function that returns a value.
    EXPECT_NE(commands, nullptr) << SDL_GetError();
    uint32_t slots = 0;
    try {
      slots = rays.append(device(), commands, from, geometry());
    } catch (...) {
      // A failed append must not leave its command buffer open. It is cancelled and the exception
      // passed on, so the test can check the message.
      SDL_CancelGPUCommandBuffer(commands);
      throw;
    }
    zorvane::testing::submit_and_wait(device(), commands);
    return slots;
  }

  std::unique_ptr<TestGpuBuffer> points;
  SceneRayBuffers rays;
};

TEST_F(SceneRaysTest, TheSameTopologyTwiceUploadsOnceAndCountsAHit) {
  rays.prepare(device(), 4, false);
  // Two triangles of three vertices give 6 slots. The second append returns 6 as well although it
  // uploads nothing, as a cache hit saves the upload and not the slots.
  EXPECT_EQ(append(source({0, 1})), 6u);
  EXPECT_EQ(append(source({0, 1})), 6u);
  const SceneRayStatistics& stats = rays.statistics();
  // A triangle takes 16 bytes, so two lists of two request 64 bytes, of which only the first 32
  // are uploaded.
  EXPECT_EQ(stats.requested_bytes, 64u);
  EXPECT_EQ(stats.uploaded_bytes, 32u);
  EXPECT_EQ(stats.uploads, 1u);
  EXPECT_EQ(stats.cache_hits, 1u);
  EXPECT_EQ(rays.cached_topologies(), 1u);
  EXPECT_EQ(rays.cached_bytes(), 32u);
  EXPECT_EQ(rays.vertex_slots(), 12u);

  const GpuRayGeometryOutput output = rays.output(device());
  EXPECT_NE(output.buffer, nullptr);
  EXPECT_EQ(output.vertex_count, 12u);
  EXPECT_TRUE(output.complete);
  EXPECT_EQ(output.materials, nullptr);  // the sources had no materials ready
  EXPECT_EQ(output.record_offset, 0u);

  // The cache lives across batches; only the vertex count starts again.
  rays.begin_batch();
  EXPECT_EQ(append(source({0, 1})), 6u);
  EXPECT_EQ(rays.statistics().cache_hits, 2u);
  EXPECT_EQ(rays.vertex_slots(), 6u);
}

TEST_F(SceneRaysTest, The129thDistinctTopologyClearsTheCacheFirst) {
  // The reservation covers all 129 triangles, so that the cache limit is what the test reaches and
  // not the reserved size.
  rays.prepare(device(), 129, false);
  for (uint32_t i = 0; i < 128; ++i) append(source({i}));
  EXPECT_EQ(rays.cached_topologies(), 128u);
  append(source({128}));
  // Only the newest list is left, one triangle of 16 bytes. Clearing the cache does not take back
  // the batch's slots, which still come to 129 * 3 = 387.
  EXPECT_EQ(rays.cached_topologies(), 1u);
  EXPECT_EQ(rays.cached_bytes(), 16u);
  EXPECT_EQ(rays.statistics().uploads, 129u);
  EXPECT_EQ(rays.statistics().cache_hits, 0u);
  EXPECT_EQ(rays.vertex_slots(), 129u * 3);
}

TEST_F(SceneRaysTest, MoreTrianglesThanReservedFail) {
  rays.prepare(device(), 2, true);
  append(source({0}));
  EXPECT_THAT(
      [&] {
        // One triangle is already in, so two more make 3 against a reservation of 2. The append
        // fails as a whole and the slots stay at the first triangle's 3.
        append(source({1, 2}));
      },
      ThrowsMessage<std::runtime_error>(StrEq("GPU ray scene exceeds reserved topology")));
  EXPECT_EQ(rays.vertex_slots(), 3u);

  // Without prepare nothing is reserved, so even one triangle is too many, while an empty source
  // fits and returns 0. TearDown knows only the fixture's rays, hence the release at the end of
  // the test.
  SceneRayBuffers unprepared;
  unprepared.begin_batch();
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  ASSERT_NE(commands, nullptr) << SDL_GetError();
  EXPECT_THAT([&] { unprepared.append(device(), commands, source({0}), geometry()); },
              ThrowsMessage<std::runtime_error>(StrEq("GPU ray scene exceeds reserved topology")));
  EXPECT_EQ(unprepared.append(device(), commands, source({}), geometry()), 0u);
  SDL_CancelGPUCommandBuffer(commands);
  unprepared.release(device());
}

TEST_F(SceneRaysTest, AResidentTopologyIsUsedInPlace) {
  const std::vector<RayTriangle> triangles = {{0, 1, 2, 0}, {2, 3, 4, 1}};
  const TestGpuBuffer resident(device(), SDL_GPU_BUFFERUSAGE_COMPUTE_STORAGE_READ, 32);
  zorvane::testing::upload_to_gpu(device(), resident.get(),
                                  {reinterpret_cast<const uint8_t*>(triangles.data()), 32});
  // The source's own list is empty, so the 6 slots can come only from the two prepared triangles.
  // It holds plain pointers to the vector and the buffer, and both must outlive the append.
  GpuModelRaySource prepared = source({});
  prepared.prepared_triangles = triangles.data();
  prepared.prepared_triangle_count = triangles.size();
  prepared.prepared_triangle_buffer = resident.get();
  rays.prepare(device(), 2, false);
  EXPECT_EQ(append(prepared), 6u);
  EXPECT_EQ(rays.statistics().resident_bytes, 32u);
  EXPECT_EQ(rays.statistics().resident_count, 1u);
  EXPECT_EQ(rays.statistics().uploads, 0u);
  // A list used in place is neither uploaded nor entered in the cache, so it takes up none of the
  // cache's 128 places.
  EXPECT_EQ(rays.cached_topologies(), 0u);
}

TEST_F(SceneRaysTest, TheMaterialMirrorRebasesTextureOffsetsAndStopsOnAMismatch) {
  GpuModelRaySource first = source({0, 1});
  first.materials_ready = true;
  first.materials.records = {RayMaterial{.offset = 0}, RayMaterial{.offset = 4}};
  first.materials.texels = std::vector<uint8_t>(10, 1);
  GpuModelRaySource second = source({2});
  second.materials_ready = true;
  second.materials.records = {RayMaterial{.offset = 3}};
  second.materials.texels = std::vector<uint8_t>(6, 2);
  // The 5 reserved triangles cover all three sources: 2 + 1 + 2.
  rays.prepare(device(), 5, false);
  append(first);
  append(second);
  ASSERT_TRUE(rays.mirror_enabled());
  ASSERT_EQ(rays.mirror().records.size(), 3u);
  EXPECT_EQ(rays.mirror().records[1].offset, 4u);
  // The second source's texels are placed after the first one's 10, so its offset of 3 becomes 13.
  // The first source starts at 0 and keeps its offsets.
  EXPECT_EQ(rays.mirror().records[2].offset, 13u);
  EXPECT_EQ(rays.mirror().texels.size(), 16u);
  EXPECT_EQ(rays.output(device()).materials, &rays.mirror());  // one material per triangle

  // Two triangles with a single record break the rule of one material per triangle. That turns the
  // mirror off for the whole batch, including the sources that matched before.
  GpuModelRaySource mismatched = source({3, 4});
  mismatched.materials_ready = true;
  mismatched.materials.records = {RayMaterial{}};
  append(mismatched);
  EXPECT_FALSE(rays.mirror_enabled());
  EXPECT_EQ(rays.output(device()).materials, nullptr);
}

TEST_F(SceneRaysTest, RejectAllSourcesFillTheMaterialAreaWithTheNoMaterialRecord) {
  GpuModelRaySource rejected = source({0, 1});
  rejected.materials_ready = true;
  rejected.reject_all = true;
  rays.prepare(device(), 3, true);
  // The offset is 48 bytes for each of the 3 reserved triangles. It is known before the first
  // append, so it depends on the reservation and not on what is appended later.
  EXPECT_EQ(rays.material_offset(), 144u);
  append(source({5}));  // neither reject-all nor material inputs: the batch has none resident
  EXPECT_FALSE(rays.resident_materials());
  EXPECT_EQ(rays.output(device()).record_offset, 0u);

  // A new batch is needed because the plain source left the previous one without resident
  // materials.
  rays.begin_batch();
  rays.prepare(device(), 3, true);
  append(rejected);
  ASSERT_TRUE(rays.resident_materials());
  const GpuRayGeometryOutput output = rays.output(device());
  EXPECT_EQ(output.record_offset, 144u);
  EXPECT_EQ(output.materials, &rays.mirror());
  // Reads up to the end of the second record, 144 + 2 * 64 = 272 bytes. The third reserved
  // triangle was never appended, so its record is not checked.
  const std::vector<uint8_t> bytes =
      zorvane::testing::read_gpu_buffer(device(), output.buffer, 144 + 2 * 64);
  ASSERT_EQ(bytes.size(), 272u);
  for (uint32_t t = 0; t < 2; ++t) {
    RayMaterial record;
    // The record is copied out because the byte vector holds no RayMaterial objects that could be
    // read through a cast pointer.
    std::memcpy(&record, bytes.data() + 144 + t * 64, sizeof(record));
    EXPECT_EQ(record, kNoRayMaterial) << "triangle " << t;
  }
}

}  // namespace
}  // namespace zorvane::render
