// The model driver's roads and rules on the device: failed calls leave every output empty, the
// empty road passes the background through, prepared sources draw what local packing draws,
// batches reuse unchanged streams, the fused forms' thresholds, the test lines and counters,
// and per-pixel motion of a model moved sideways.
#include <SDL3/SDL_log.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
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

using testing::ModelDrawResult;

// The first demo shape with faces.
const assets::Shape& driver_shape() {
  for (const assets::Shape& shape : testing::demo_edition_shapes(false)) {
    if (shape.faces.size() >= 4) return shape;
  }
  throw std::runtime_error("no demo shape with faces");
}

GpuModelRequest driver_draw(const assets::Shape& shape) {
  GpuModelRequest draw;
  draw.shape = &shape;
  draw.pose.x = 10;
  draw.pose.y = -8;
  draw.pose.z = 800;
  draw.pose.scale = 1;
  draw.pose.vanish = {128, 112};
  draw.pose.matrix = true;
  draw.pose.rotation = {23170, 0, -23170, 9000, 31000, 5000, 23170, -6000, 23170};
  draw.width = 256;
  draw.height = 224;
  return draw;
}

// A shape of `points` points on a small grid and `records` visibility records (the packed list
// adds the always-visible one), drawn as one triangle.
assets::Shape counted_shape(uint32_t points, uint32_t records) {
  assets::Shape shape = driver_shape();
  shape.name = "COUNTED";
  shape.frames.clear();
  shape.points.clear();
  for (uint32_t i = 0; i < points; ++i) {
    shape.points.push_back(
        {static_cast<int32_t>(i % 16) * 8 - 60, static_cast<int32_t>(i / 16) * 8 - 60, 0});
  }
  shape.wide_points.assign(points, false);
  shape.blocks.clear();
  shape.visibility.assign(records, assets::Visibility{{0, 1, 16}});
  assets::Face face = shape.faces.front();
  face.id = -1;
  face.vertices = {0, 1, 16};
  face.is_point = 0;
  shape.faces = {face};
  shape.face_batches.clear();
  shape.bsp_nodes.clear();
  shape.bsp_leaves.clear();
  shape.bsp_root = 0;
  return shape;
}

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

// An environment variable set for one scope.
class ScopedModelSwitch {
 public:
  explicit ScopedModelSwitch(const char* name) : name_(name) { setenv(name, "1", 1); }
  ~ScopedModelSwitch() { unsetenv(name_); }

 private:
  const char* name_;
};

class ModelDriver : public zorvane::testing::GpuDeviceTest {};

struct DriverFailureCase {
  std::string name;
  uint32_t width = 256;
  uint32_t scale = 1;
  bool previous_and_background = false;
  std::array<uint32_t, 2> raster_size{};
  std::array<float, 2> jitter{};
  std::string status{};
};

TEST_F(ModelDriver, FailedDrawsLeaveEveryOutputEmpty) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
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
  };
  const assets::Shape& shape = driver_shape();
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
    const RenderPose previous = draw.pose;
    if (c.previous_and_background) {
      draw.previous_pose = &previous;
      draw.background = &drawn.output;
    }
    GpuModelRaySource rays;
    rays.want_materials = true;
    rays.cpu_materials = true;
    rays.triangles.push_back({1, 2, 3, 0});
    rays.point_count = 7;
    draw.ray_source = &rays;
    GpuModelDiagnostics diagnostics;
    diagnostics.point_count = 9;
    draw.diagnostics = &diagnostics;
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

TEST_F(ModelDriver, PreparedSourcesOfAnotherShapeAreRefused) {
  const assets::Shape& shape = driver_shape();
  const assets::Shape other = counted_shape(32, 3);
  GpuModelRequest draw = driver_draw(shape);
  const PreparedBspSource other_bsp(other, false);
  draw.bsp_source = &other_bsp;
  EXPECT_EQ(testing::run_model_draw(device(), testing::first_model(), draw).status,
            "Prepared model topology belongs to a different source/policy");
  const PreparedBspSource exploding_bsp(shape, true);
  draw.bsp_source = &exploding_bsp;
  EXPECT_EQ(testing::run_model_draw(device(), testing::first_model(), draw).status,
            "Prepared model topology belongs to a different source/policy");
  const PreparedBspSource bsp(shape, false);
  RenderPose other_pose = draw.pose;
  other_pose.colour_frame = 3;
  other_pose.cel = true;
  const PreparedFacesSource faces(shape, bsp, other_pose, draw.settings);
  draw.bsp_source = &bsp;
  draw.faces_source = &faces;
  EXPECT_EQ(testing::run_model_draw(device(), testing::first_model(), draw).status,
            "Prepared faces belong to a different source/material state");
}

TEST_F(ModelDriver, PreparedSourcesDrawWhatLocalPackingDraws) {
  const assets::Shape& shape = driver_shape();
  GpuModelRequest draw = driver_draw(shape);
  draw.want_surfaces = true;
  const ModelDrawResult local = testing::run_model_draw(device(), testing::first_model(), draw);
  ASSERT_EQ(local.status, "Packed model geometry GPU resident");

  const PreparedProjectionSource projection(shape, draw.pose, draw.settings);
  const PreparedBspSource bsp(shape, false);
  const PreparedFacesSource faces(shape, bsp, draw.pose, draw.settings);
  GpuModelSourcePool pool;
  const GpuModelSourceRequest request{.projection = &projection, .topology = &bsp, .faces = &faces};
  ASSERT_TRUE(pool.prepare(device(), {&request, 1}, kSourcePoolBudgetLimit)) << pool.status();
  draw.projection_source = &projection;
  draw.bsp_source = &bsp;
  draw.faces_source = &faces;
  draw.prepared_packet = &pool.packets()[0];
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  ASSERT_TRUE(pool.enqueue(commands)) << pool.status();
  draw.device = device();
  draw.command_buffer = commands;
  const GpuRasterOutput output = testing::first_model().enqueue(draw);
  testing::submit_and_wait_commands(device(), commands);
  ASSERT_NE(output.pixels, nullptr) << testing::first_model().status();
  const GpuUploadInfo info = testing::first_model().upload_info();
  EXPECT_EQ(info.prepared_streams, 8u);  // vertices, visibility, the tree's two, four of faces
  EXPECT_EQ(
      testing::model_picture_difference(local.picture, testing::read_output(device(), output, 1)),
      "");
}

TEST_F(ModelDriver, EmptyShapesPassTheBackgroundThrough) {
  const assets::Shape& shape = driver_shape();
  GpuModelRequest draw = driver_draw(shape);
  const ModelDrawResult background =
      testing::run_model_draw(device(), testing::first_model(), draw);
  ASSERT_EQ(background.status, "Packed model geometry GPU resident");
  assets::Shape empty = shape;
  empty.faces.clear();
  empty.face_batches.clear();
  empty.bsp_root = 0;
  GpuModelRequest over = driver_draw(empty);
  over.background = &background.output;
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
  const assets::Shape& front = shapes.back().faces.empty() ? shape : shapes.back();
  for (const uint8_t style : {0, 1}) {
    SCOPED_TRACE("style " + std::to_string(style));
    GpuModelRequest back_draw = driver_draw(shape);
    back_draw.want_surfaces = true;
    const ModelDrawResult back =
        testing::run_model_draw(device(), testing::first_model(), back_draw);
    ASSERT_EQ(back.status, "Packed model geometry GPU resident");
    GpuModelRequest front_draw = driver_draw(front);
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
    testing::Picture want = testing::software_model_picture(back_draw);
    SoftwareRenderer(front_draw.settings)
        .draw(front, front_draw.pose, want.frame, false, &want.surfaces);
    EXPECT_EQ(testing::model_picture_difference(want, over.picture), "");
    EXPECT_NE(faces.triangles, nullptr);
    EXPECT_NE(faces.kinds, nullptr);
    EXPECT_EQ(faces.triangle_capacity % kMsaaRecordsPerFace, 0u);
    EXPECT_NE(faces.masks, nullptr);
    EXPECT_GE(faces.mask_bytes, 4u);
    EXPECT_NE(diagnostics.points, nullptr);
    EXPECT_NE(diagnostics.clipped, nullptr);
    EXPECT_EQ(diagnostics.continuous, 0);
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
  const ScopedModelSwitch cost("ZORVANE_TRACE_MODEL_COST");
  ::testing::internal::CaptureStderr();
  std::thread drawing([&] {
    testing::run_model_draw(device(), testing::first_model(), driver_draw(shape));
    testing::run_model_draw(device(), testing::first_model(), driver_draw(empty));
    testing::run_model_draw(device(), testing::first_model(), driver_draw(shape));
  });
  drawing.join();
  const std::string report = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(report.find("model-host-cost-trace: deferred=1 count=2 dropped=0\n"), std::string::npos)
      << report;
  const std::string record = "model-host-cost-us shape=" + std::to_string(shape.header.address);
  const size_t first = report.find(record);
  ASSERT_NE(first, std::string::npos) << report;
  EXPECT_NE(report.find(record, first + 1), std::string::npos) << report;
}

TEST_F(ModelDriver, BatchedDrawsReuseUnchangedStreams) {
  const assets::Shape& shape = driver_shape();
  GpuModel& model = testing::first_model();
  model.begin_upload_batch();
  testing::run_model_draw(device(), model, driver_draw(shape));
  const GpuUploadInfo first = model.upload_info();
  testing::run_model_draw(device(), model, driver_draw(shape));
  const GpuUploadInfo second = model.upload_info();
  model.end_upload_batch();
  EXPECT_GT(first.copies(), 0u);
  EXPECT_EQ(second.copies(), 0u);
  EXPECT_EQ(second.reused(), first.copies());
  EXPECT_EQ(second.uploaded_bytes, 0u);
  EXPECT_GT(second.staging_bytes, 0u);
  testing::run_model_draw(device(), model, driver_draw(shape));
  EXPECT_EQ(model.upload_info().copies(), first.copies());
}

// The fused small model takes at most 128 vertices and 128 visibility faces; the fused
// visibility pass at most 4,096 visibility faces. Both draw what the separate passes draw.
TEST_F(ModelDriver, FusedFormsKeepToTheirBounds) {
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
TEST_F(ModelDriver, PoseAndClipVariantsDrawTheSamePicture) {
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

TEST_F(ModelDriver, StyleLinesOncePerStyleAndCountsAtReleaseOnlyWhenCounted) {
  const assets::Shape& shape = driver_shape();
  GpuModel model;
  ::testing::internal::CaptureStderr();
  model.release_device();  // nothing counted: no lines
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  {
    const ScopedModelSwitch paths("ZORVANE_TEST_MODEL_PATH_RESULT");
    const ScopedModelSwitch styles("ZORVANE_TEST_MODEL_STYLE_RESULT");
    ::testing::internal::CaptureStderr();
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
    model.release_device();
    const std::string text = ::testing::internal::GetCapturedStderr();
    const uint32_t slots = std::max<uint32_t>(pack_bsp(shape, false).output_faces, 1);
    const std::string slot_text = " span-slots=" + std::to_string(slots) + "\n";
    EXPECT_EQ(text, "model-style: actual-wobble=1 repeated-rows=true" + slot_text +
                        "model-style: actual-wobble=0 repeated-rows=false" + slot_text +
                        "model-style: actual-wobble=3 repeated-rows=true" + slot_text +
                        "model-path-counts: spans=4 billboards=0 empty=1\n"
                        "model-style-counts: normal=1 repeated=2 sparse=0 combined=1\n");
  }
}

// A model moved 5 units sideways at constant depth: every covered pixel moves by 5 f / z
// physical pixels across, z the pixel's depth; a static model does not move.
TEST_F(ModelDriver, PerPixelMotionFollowsTheMovedModel) {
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

TEST_F(ModelDriver, AxisGroupsHoldAtMost65536Indices) {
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
