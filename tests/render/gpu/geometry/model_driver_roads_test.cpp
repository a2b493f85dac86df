// The model driver's billboard road and its ray sources: a billboard drawn through GpuModel
// equals the software sprite model (nothing drawn below z 128, with the road's status), borrows
// a prepared packet's texture instead of uploading it, and a packed draw hands its ray source
// the projected points and the caster fans of its polygons.
#include <gtest/gtest.h>

#include <string>

#include "render/gpu/geometry/gpu_model.h"
#include "render/gpu/geometry/gpu_model_source_pool.h"
#include "render/gpu/packing/packed_bsp.h"
#include "render/gpu/packing/packed_faces.h"
#include "tests/render/gpu/geometry/billboard_kit.h"
#include "tests/render/gpu/geometry/model_driver_kit.h"
#include "tests/render/gpu/geometry/projection_kit.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using testing::ModelDrawResult;

GpuModelRequest billboard_request(const assets::Shape& shape, double z) {
  GpuModelRequest draw;
  draw.shape = &shape;
  draw.pose = testing::billboard_pose(-20.5, 10.25, z, 120);
  draw.width = 256;
  draw.height = 224;
  draw.want_surfaces = true;
  return draw;
}

class ModelDriverRoads : public zorvane::testing::GpuDeviceTest {};

// The depths straddle the cut-off: 127.9 must leave the frame blank, while 128.0 and 400 must show
// the sprite.
TEST_F(ModelDriverRoads, BillboardsDrawAsTheSoftwareSpriteModel) {
  const assets::Shape shape = testing::billboard_fixture_shape(16, 8);
  for (const double z : {127.9, 128.0, 400.0}) {
    SCOPED_TRACE("z " + std::to_string(z));
    const GpuModelRequest draw = billboard_request(shape, z);
    const ModelDrawResult result = testing::run_model_draw(device(), testing::first_model(), draw);
    // Status and output are the same at 127.9 as at the drawn depths; a culled billboard still
    // yields a cleared output and is not a failure.
    EXPECT_EQ(result.status, "Whole-object billboard GPU resident");
    ASSERT_NE(result.output.pixels, nullptr);
    const testing::Picture want = testing::software_model_picture(draw);
    EXPECT_EQ(testing::model_picture_difference(want, result.picture), "");
    // Counted on the software picture, which the GPU picture has just been compared with, so two
    // wrongly blank frames cannot pass at z 128 and beyond.
    size_t drawn = 0;
    for (const uint8_t pixel : want.frame.pixels) drawn += pixel != 0 ? 1 : 0;
    EXPECT_EQ(drawn != 0, z >= 128);
  }
}

// Draws the same billboard twice on one driver, first with its own upload and then with a pool
// packet, and compares upload counters and pictures. The first picture is already read back, so
// reusing the driver does not disturb it.
TEST_F(ModelDriverRoads, BillboardTexturesOfAPreparedPacketAreNotUploadedAgain) {
  const assets::Shape shape = testing::billboard_fixture_shape(16, 8);
  GpuModelRequest draw = billboard_request(shape, 300);
  const ModelDrawResult uploaded = testing::run_model_draw(device(), testing::first_model(), draw);
  ASSERT_EQ(uploaded.status, "Whole-object billboard GPU resident");
  const GpuUploadInfo own = testing::first_model().upload_info();
  // The 16 by 8 texture takes one byte a texel: 16 * 8 = 128, sent in a single copy.
  EXPECT_EQ(own.uploaded_bytes, 128u);
  EXPECT_EQ(own.copies(), 1u);

  GpuModelSourcePool pool;
  // Only the texture is named; a billboard needs no projection, tree or faces source here.
  const GpuModelSourceRequest request{.billboard_texture = &shape.textures.front()};
  ASSERT_TRUE(pool.prepare(device(), {&request, 1}, kSourcePoolBudgetLimit)) << pool.status();
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  // The pool records its upload before the model records its draw on the same command buffer, so
  // the texture is filled by the time the draw reads it.
  ASSERT_TRUE(pool.enqueue(commands)) << pool.status();
  draw.device = device();
  draw.command_buffer = commands;
  draw.prepared_packet = &pool.packets()[0];
  const GpuRasterOutput output = testing::first_model().enqueue(draw);
  testing::submit_and_wait_commands(device(), commands);
  // Checked after the submit, so the command buffer is not left pending when the driver refuses
  // the draw.
  ASSERT_NE(output.pixels, nullptr) << testing::first_model().status();
  const GpuUploadInfo borrowed = testing::first_model().upload_info();
  // The same 128 bytes now count as prepared instead of uploaded, as one borrowed stream.
  EXPECT_EQ(borrowed.uploaded_bytes, 0u);
  EXPECT_EQ(borrowed.prepared_bytes, 128u);
  EXPECT_EQ(borrowed.prepared_streams, 1u);
  EXPECT_EQ(testing::model_picture_difference(uploaded.picture,
                                              testing::read_output(device(), output, 1)),
            "");
}

// Every polygon of three or more corners fans into triangles over the projection's points.
TEST_F(ModelDriverRoads, PackedDrawsHandTheirRaySourceTheirPointsAndFans) {
  const assets::Shape* shape = nullptr;
  for (const assets::Shape& candidate : testing::demo_edition_shapes(false)) {
    // There is no break, so the last demo shape with four faces is taken, where driver_shape takes
    // the first.
    if (candidate.faces.size() >= 4) shape = &candidate;
  }
  ASSERT_NE(shape, nullptr);
  for (const bool continuous : {false, true}) {
    SCOPED_TRACE(continuous ? "continuous" : "native");
    GpuModelRequest draw;
    draw.shape = shape;
    draw.pose.z = 800;
    draw.pose.scale = 1;
    draw.pose.vanish = {128, 112};
    draw.pose.matrix = true;
    draw.pose.rotation = {32767, 0, 0, 0, 32767, 0, 0, 0, 32767};
    draw.pose.continuous = continuous;
    draw.width = 256;
    draw.height = 224;
    // A new ray source for each pass, so triangles from the native draw cannot count towards the
    // continuous one.
    GpuModelRaySource rays;
    draw.ray_source = &rays;
    const ModelDrawResult result = testing::run_model_draw(device(), testing::first_model(), draw);
    ASSERT_EQ(result.status, "Packed model geometry GPU resident");
    // Packs the same faces on the CPU to get the expected fan count independently of the driver.
    // The pose does not explode, hence the false.
    const PackedFaces faces = pack_faces(*shape, pack_bsp(*shape, false), draw.pose, draw.settings);
    size_t fans = 0;
    for (size_t p = 0; p < faces.polygons.size(); ++p) {
      // A polygon of n corners gives n - 2 triangles, so five corners give three. Other primitives
      // give none, and the corner check keeps the subtraction from going below zero.
      if (faces.primitives[p] == PackedPrimitive::kPolygon && faces.polygons[p].corner_count >= 3) {
        fans += faces.polygons[p].corner_count - 2;
      }
    }
    EXPECT_NE(rays.points, nullptr);
    EXPECT_GT(rays.point_count, 0u);
    // Mode 0 goes with native points; continuous points are mode 2 when residuals come with them
    // and mode 1 when they do not.
    EXPECT_EQ(rays.mode, continuous ? (rays.residuals != nullptr ? 2u : 1u) : 0u);
    EXPECT_EQ(rays.triangles.size(), fans);
    // This draw never set want_materials, so none may be reported as ready.
    EXPECT_FALSE(rays.materials_ready);
  }
}

}  // namespace
}  // namespace zorvane::render
