// The model driver's rules on the device: failed calls leave every output empty, the empty road
// passes the background through, prepared sources draw what local packing draws, models draw
// over a background, batches reuse unchanged streams, cost records, the test lines and counters.
#include <SDL3/SDL_log.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "render/gpu/geometry/gpu_model.h"
#include "render/gpu/geometry/gpu_model_source_pool.h"
#include "render/gpu/packing/packed_bsp.h"
#include "render/gpu/packing/packed_faces.h"
#include "render/gpu/packing/packed_projection.h"
#include "render/software/software_renderer.h"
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

class ModelDriver : public zorvane::testing::GpuDeviceTest {};

// The defaults describe a draw that would succeed, so each case names only the fields that make it
// fail and the status it expects.
struct DriverFailureCase {
  std::string name;
  uint32_t width = 256;
  uint32_t scale = 1;
  bool previous_and_background = false;
  std::array<uint32_t, 2> raster_size{};
  std::array<float, 2> jitter{};
  std::optional<double> explosion_fraction{};  // with phase 3
  std::string status{};
};

// Each case hands the driver output records already filled with stale values, then checks that the
// refused draw cleared them. A caller that reuses its records must not mistake an earlier draw's
// data for this one's.
TEST_F(ModelDriver, FailedDrawsLeaveEveryOutputEmpty) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A raster size of (0, 0) is the default and asks for no custom raster, while (0, 5) counts as a
  // request and is refused on this native pose.
  const DriverFailureCase cases[] = {
      {.name = "32,768 wide", .width = 32768, .status = "Invalid GPU model input"},
      {.name = "scale 0", .scale = 0, .status = "Invalid GPU model input"},
      {.name = "scale 11", .scale = 11, .status = "Invalid GPU model input"},
      {.name = "previous pose and background",
       .previous_and_background = true,
       .status = "Temporal model draws must be merged after motion generation"},
      {.name = "raster (0, 5)",
       .raster_size = {0, 5},
       .status = "Custom model raster requires continuous geometry without wave effects"},
      {.name = "raster (640, 480), native pose",
       .raster_size = {640, 480},
       .status = "Custom model raster requires continuous geometry without wave effects"},
      {.name = "jitter (NaN, 0)", .jitter = {nan, 0}, .status = "Invalid model raster jitter"},
      {.name = "jitter on a native pose",
       .jitter = {0.5F, 0},
       .status = "Model jitter requires continuous subpixel projection"},
      {.name = "a native explosion between two phases",
       .explosion_fraction = 2.5,
       .status = "GPU projection combination requires another projection/visibility path"},
  };
  const assets::Shape& shape = driver_shape();
  // Drawn on the second driver so that the first, which runs the failing cases, is not handed its
  // own output as background.
  const ModelDrawResult drawn =
      testing::run_model_draw(device(), testing::second_model(), driver_draw(shape));
  ASSERT_NE(drawn.output.pixels, nullptr) << drawn.status;
  for (const DriverFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    GpuModelRequest draw = driver_draw(shape);
    draw.width = c.width;
    draw.settings.scale = c.scale;
    draw.raster_size = c.raster_size;
    draw.jitter = c.jitter;
    // With phase 3 a whole fraction such as 2.0 is accepted on a native pose, as the parity test's
    // table shows; 2.5 falls between two phases and is refused.
    if (c.explosion_fraction.has_value()) {
      draw.pose.explosion = 3;
      draw.pose.explosion_fraction = c.explosion_fraction;
    }
    // A separate copy, since the request holds only a pointer to the previous pose.
    const RenderPose previous = draw.pose;
    if (c.previous_and_background) {
      draw.previous_pose = &previous;
      draw.background = &drawn.output;
    }
    GpuModelRaySource rays;
    // The two material flags are the caller's wishes and must survive the failure; the triangle
    // and the point count are results and must be cleared.
    rays.want_materials = true;
    rays.cpu_materials = true;
    rays.triangles.push_back({1, 2, 3, 0});
    rays.point_count = 7;
    draw.ray_source = &rays;
    GpuModelDiagnostics diagnostics;
    diagnostics.point_count = 9;
    draw.diagnostics = &diagnostics;
    // Starts engaged, so has_value turning false proves that the driver reset it.
    std::optional<GpuProjection::MotionSurfaceSettings> motion =
        GpuProjection::MotionSurfaceSettings{};
    draw.motion_out = &motion;
    const ModelDrawResult result = testing::run_model_draw(device(), testing::first_model(), draw);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.output, GpuRasterOutput{});
    EXPECT_TRUE(rays.triangles.empty());
    EXPECT_EQ(rays.point_count, 0u);
    EXPECT_TRUE(rays.want_materials && rays.cpu_materials);
    EXPECT_EQ(diagnostics.point_count, 0u);
    EXPECT_FALSE(motion.has_value());
  }
}

// Feeds the driver sources that do not fit the draw, one mismatch at a time, and expects a refusal
// that says which source is wrong. The sources are passed by pointer and must stay alive through
// each call.
TEST_F(ModelDriver, PreparedSourcesOfAnotherShapeAreRefused) {
  const assets::Shape& shape = driver_shape();
  const assets::Shape other = counted_shape(32, 3);
  GpuModelRequest draw = driver_draw(shape);
  const PreparedBspSource other_bsp(other, false);
  draw.bsp_source = &other_bsp;
  EXPECT_EQ(testing::run_model_draw(device(), testing::first_model(), draw).status,
            "Prepared model topology belongs to a different source/policy");
  // The right shape but packed for an exploding pose. The driver refuses it with the same status
  // as a foreign shape, because the flag is part of what it matches.
  const PreparedBspSource exploding_bsp(shape, true);
  draw.bsp_source = &exploding_bsp;
  EXPECT_EQ(testing::run_model_draw(device(), testing::first_model(), draw).status,
            "Prepared model topology belongs to a different source/policy");
  const PreparedBspSource bsp(shape, false);
  RenderPose other_pose = draw.pose;
  // Only material state differs from the draw's pose, so the refusal comes from the colour frame
  // and cel flag and not from the geometry.
  other_pose.colour_frame = 3;
  other_pose.cel = true;
  const PreparedFacesSource faces(shape, bsp, other_pose, draw.settings);
  // The matching tree replaces the refused one, otherwise the topology status would hide the faces
  // check.
  draw.bsp_source = &bsp;
  draw.faces_source = &faces;
  EXPECT_EQ(testing::run_model_draw(device(), testing::first_model(), draw).status,
            "Prepared faces belong to a different source/material state");
}

// Both draws run on the same driver, so the second has to take its streams from the packet rather
// than depend on a fresh model. The local picture is read back before the second draw starts.
TEST_F(ModelDriver, PreparedSourcesDrawWhatLocalPackingDraws) {
  const assets::Shape& shape = driver_shape();
  GpuModelRequest draw = driver_draw(shape);
  draw.want_surfaces = true;
  const ModelDrawResult local = testing::run_model_draw(device(), testing::first_model(), draw);
  ASSERT_EQ(local.status, "Packed model geometry GPU resident");

  const testing::PreparedModelDrawResult prepared =
      testing::run_prepared_model_draw(device(), testing::first_model(), draw);
  ASSERT_NE(prepared.output.pixels, nullptr) << prepared.status;
  EXPECT_EQ(prepared.prepared_streams, 8u);  // vertices, visibility, the tree's two, four of faces
  EXPECT_EQ(testing::model_picture_difference(local.picture, prepared.picture), "");
}

// An empty shape laid over a finished draw must give back that draw's picture, under the empty
// road's status.
TEST_F(ModelDriver, EmptyShapesPassTheBackgroundThrough) {
  const assets::Shape& shape = driver_shape();
  GpuModelRequest draw = driver_draw(shape);
  const ModelDrawResult background =
      testing::run_model_draw(device(), testing::first_model(), draw);
  ASSERT_EQ(background.status, "Packed model geometry GPU resident");
  assets::Shape empty = shape;
  // Faces, batches and tree root are emptied together so that nothing still refers to the removed
  // faces.
  empty.faces.clear();
  empty.face_batches.clear();
  empty.bsp_root = 0;
  GpuModelRequest over = driver_draw(empty);
  over.background = &background.output;
  // The background belongs to the first driver alone, which is why the empty draw runs on the
  // second.
  EXPECT_TRUE(testing::first_model().output_aliases(background.output));
  EXPECT_FALSE(testing::second_model().output_aliases(background.output));
  const ModelDrawResult passed = testing::run_model_draw(device(), testing::second_model(), over);
  EXPECT_EQ(passed.status, "Empty GPU model cleared resident");
  EXPECT_EQ(testing::model_picture_difference(background.picture, passed.picture), "");
}

// A model drawn over another model's output equals the software renderer drawing both into one
// frame; the draw's MSAA faces and diagnostics are handed back with it.
TEST_F(ModelDriver, ModelsDrawOverABackgroundAndHandBackTheirRecords) {
  const assets::Shape& shape = driver_shape();
  const std::vector<assets::Shape>& shapes = testing::demo_edition_shapes(true);
  // Falls back to the driver shape when the last shape has no faces, since an empty front model
  // would take the empty road and fail the status check.
  const assets::Shape& front = shapes.back().faces.empty() ? shape : shapes.back();
  for (const uint8_t style : {0, 1}) {
    SCOPED_TRACE("style " + std::to_string(style));
    GpuModelRequest back_draw = driver_draw(shape);
    back_draw.want_surfaces = true;
    const ModelDrawResult back =
        testing::run_model_draw(device(), testing::first_model(), back_draw);
    ASSERT_EQ(back.status, "Packed model geometry GPU resident");
    GpuModelRequest front_draw = driver_draw(front);
    // Moved aside and nearer than the back model's z of 800, so the two drawings differ in place
    // and depth.
    front_draw.pose.x = -25;
    front_draw.pose.z = 600;
    front_draw.pose.wobble_mode = style;
    front_draw.want_surfaces = true;
    front_draw.background = &back.output;
    GpuMsaaFaces faces;
    GpuModelDiagnostics diagnostics;
    front_draw.msaa_faces = &faces;
    front_draw.msaa_samples = 4;
    front_draw.diagnostics = &diagnostics;
    const ModelDrawResult over =
        testing::run_model_draw(device(), testing::second_model(), front_draw);
    ASSERT_EQ(over.status, "Packed model geometry GPU resident");
    // The expected frame is built in the same order as the GPU's: the back model into a cleared
    // picture, then the front one into that frame with false passed so the first drawing is kept.
    testing::Picture want = testing::software_model_picture(back_draw);
    SoftwareRenderer(front_draw.settings)
        .draw(front, front_draw.pose, want.frame, false, &want.surfaces);
    EXPECT_EQ(testing::model_picture_difference(want, over.picture), "");
    EXPECT_NE(faces.triangles, nullptr);
    EXPECT_NE(faces.kinds, nullptr);
    // Records are reserved in whole groups per face, so the capacity divides evenly.
    EXPECT_EQ(faces.triangle_capacity % kMsaaRecordsPerFace, 0u);
    EXPECT_NE(faces.masks, nullptr);
    EXPECT_GE(faces.mask_bytes, 4u);
    EXPECT_NE(diagnostics.points, nullptr);
    EXPECT_NE(diagnostics.clipped, nullptr);
    // driver_draw leaves the pose native, so the diagnostics must not report continuous points.
    EXPECT_EQ(diagnostics.continuous, 0);
    // The same faces packed on the CPU give the polygon count the driver must report.
    EXPECT_EQ(diagnostics.polygon_count,
              static_cast<uint32_t>(
                  pack_faces(front, pack_bsp(front, false), front_draw.pose, front_draw.settings)
                      .polygons.size()));
  }
}

// Packed draws leave a host cost record with the cost trace on; empty draws none. The thread's
// records are reported when it ends.
TEST_F(ModelDriver, CostRecordsCountPackedDrawsOnly) {
  const assets::Shape& shape = driver_shape();
  assets::Shape empty = shape;
  empty.faces.clear();
  // Set before the thread starts and removed only after it has been joined, so the variable holds
  // for all three draws.
  const ScopedModelSwitch cost("ZORVANE_TRACE_MODEL_COST");
  ::testing::internal::CaptureStderr();
  // The records are written out when their thread ends. Drawing on a thread of its own lets the
  // test read the report while the process is still running.
  std::thread drawing([&] {
    testing::run_model_draw(device(), testing::first_model(), driver_draw(shape));
    testing::run_model_draw(device(), testing::first_model(), driver_draw(empty));
    testing::run_model_draw(device(), testing::first_model(), driver_draw(shape));
  });
  // Joined before the capture is read, otherwise the report might not be in it yet.
  drawing.join();
  const std::string report = ::testing::internal::GetCapturedStderr();
  // Three draws but a count of 2: the empty one in the middle leaves no record.
  EXPECT_NE(report.find("model-host-cost-trace: deferred=1 count=2 dropped=0\n"), std::string::npos)
      << report;
  const std::string record = "model-host-cost-us shape=" + std::to_string(shape.header.address);
  const size_t first = report.find(record);
  ASSERT_NE(first, std::string::npos) << report;
  // Searches again from one past the first hit to find a second record of the same shape. The
  // empty copy shares the address, so it is the count above that rules it out.
  EXPECT_NE(report.find(record, first + 1), std::string::npos) << report;
}

// Draws the same request twice inside an upload batch and once after it. The second draw must
// reuse every stream the first one copied, and the third must copy them all again because the
// batch has ended.
TEST_F(ModelDriver, BatchedDrawsReuseUnchangedStreams) {
  const assets::Shape& shape = driver_shape();
  GpuModel& model = testing::first_model();
  model.begin_upload_batch();
  testing::run_model_draw(device(), model, driver_draw(shape));
  // Taken by value before the next draw, which replaces the driver's counters.
  const GpuUploadInfo first = model.upload_info();
  testing::run_model_draw(device(), model, driver_draw(shape));
  const GpuUploadInfo second = model.upload_info();
  model.end_upload_batch();
  EXPECT_GT(first.copies(), 0u);
  EXPECT_EQ(second.copies(), 0u);
  EXPECT_EQ(second.reused(), first.copies());
  EXPECT_EQ(second.uploaded_bytes, 0u);
  // Staging memory is still reported although no bytes were uploaded, so it is no sign of a copy.
  EXPECT_GT(second.staging_bytes, 0u);
  testing::run_model_draw(device(), model, driver_draw(shape));
  EXPECT_EQ(model.upload_info().copies(), first.copies());
}

// Checks the exact text on stderr: a style line the first time each style is drawn, and the totals
// when the device is released. The whole capture is compared, so an extra line would fail the test
// too.
TEST_F(ModelDriver, StyleLinesOncePerStyleAndCountsAtReleaseOnlyWhenCounted) {
  const assets::Shape& shape = driver_shape();
  // A driver of its own, so draws that other tests made on the shared ones cannot enter the
  // totals.
  GpuModel model;
  ::testing::internal::CaptureStderr();
  model.release_device();  // nothing counted: no lines
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  {
    const ScopedModelSwitch paths("ZORVANE_TEST_MODEL_PATH_RESULT");
    const ScopedModelSwitch styles("ZORVANE_TEST_MODEL_STYLE_RESULT");
    ::testing::internal::CaptureStderr();
    // Style 1 comes twice but prints one line, so the lines follow first use: 1, 0, 3. Style 2 is
    // left out and its total stays 0.
    for (const uint8_t style : {1, 1, 0, 3}) {
      GpuModelRequest draw = driver_draw(shape);
      draw.pose.wobble_mode = style;
      EXPECT_EQ(testing::run_model_draw(device(), model, draw).status,
                "Packed model geometry GPU resident");
    }
    assets::Shape empty = shape;
    empty.faces.clear();
    testing::run_model_draw(device(), model, driver_draw(empty));
    model.release_device();
    // The second release must print nothing, since the totals were already given by the first.
    model.release_device();
    const std::string text = ::testing::internal::GetCapturedStderr();
    // A shape without output faces still reports one slot, hence the lower bound of 1.
    const uint32_t slots = std::max<uint32_t>(pack_bsp(shape, false).output_faces, 1);
    const std::string slot_text = " span-slots=" + std::to_string(slots) + "\n";
    // Four packed draws and one empty give spans=4 and empty=1. By style the four split into one
    // of style 0, two of style 1 and one of style 3, so the second line adds up to 4 as well.
    EXPECT_EQ(text, "model-style: actual-wobble=1 repeated-rows=true" + slot_text +
                        "model-style: actual-wobble=0 repeated-rows=false" + slot_text +
                        "model-style: actual-wobble=3 repeated-rows=true" + slot_text +
                        "model-path-counts: spans=4 billboards=0 empty=1\n"
                        "model-style-counts: normal=1 repeated=2 sparse=0 combined=1\n");
  }
}

}  // namespace
}  // namespace zorvane::render
