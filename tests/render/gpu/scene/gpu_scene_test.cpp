// The GPU scene encoder's frame on the software Vulkan device: empty lists and lists of skipped
// records leave a cleared resident frame with their statuses, a borrowed enqueue is refused
// while submitted work is outstanding, refused batches keep nothing resident, and each record's
// own layer equals the software replay of a recording holding that record alone.
#include "render/gpu/scene/gpu_scene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "render/gpu/scene/scene_batch.h"
#include "render/gpu/scene/scene_impl.h"
#include "render/gpu/scene/scene_readback.h"
#include "tests/render/scene/scene_kit.h"
#include "tests/support/framebuffer_diff.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using testing::Painter;
using testing::SceneKit;
using zorvane::testing::GpuDeviceTest;

// These sizes must match the kit's frames at scale 2, because outputs of this size are read back
// into `blank_frame(2)` and `dirty_frame(2)`.
constexpr uint32_t kSceneWidth = testing::kFrameWidth * 2;  // scale 2
constexpr uint32_t kSceneHeight = testing::kFrameHeight * 2;

// The process's scene on the shared device: its passes compile once.
GpuScene& shared_scene() {
  // Shared state goes with the shared passes: a test that submits through this scene leaves work
  // outstanding for the next one, which has to wait before a borrowed batch.
  static GpuScene scene;
  return scene;
}

// `output` read back into a frame like the kit's blank one.
Framebuffer scene_picture(SDL_GPUDevice* device, const GpuRasterOutput& output, uint32_t scale) {
  // The commands that write `output` must have been submitted and finished before this is called.
  // Surface samples are not asked for, hence the null.
  Framebuffer frame = SceneKit::blank_frame(scale);
  read_back_scene(device, output, frame, nullptr);
  return frame;
}

// Dither pairs the replay never made count as all zero.
void scene_pairs_as_read_back(Framebuffer& frame) {
  // Applied to the expected frame so that both sides have the pair plane when compared. At scale 1
  // the frame is left as it is.
  if (frame.scale >= 2) frame.enable_dither_pairs(true);
}

using GpuSceneFrame = GpuDeviceTest;

TEST_F(GpuSceneFrame, AFreshSceneHasNothingToWaitFor) {
  GpuScene scene;
  // Without a device there is no merge to wait on. The call answers false with a status, so a
  // false result does not always mean that submitted work failed.
  EXPECT_FALSE(scene.wait_for_completion());
  EXPECT_EQ(scene.status(), "GPU scene merge unavailable");
  Framebuffer target = SceneKit::blank_frame(2);
  EXPECT_FALSE(scene.readback(target, nullptr));
}

TEST_F(GpuSceneFrame, AnEmptyListLeavesAClearedFrame) {
  GpuScene& scene = shared_scene();
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  ASSERT_NE(commands, nullptr) << SDL_GetError();
  // Only records into the caller's command buffer. The output and status are there at once, but
  // the textures hold the cleared frame only after the submit below.
  const GpuRasterOutput output =
      scene.enqueue_batch(device(), commands, kSceneWidth, kSceneHeight, {}, {0, 0}, nullptr);
  ASSERT_NE(output.pixels, nullptr) << scene.status();
  EXPECT_EQ(scene.status(), "Empty GPU scene batch cleared resident");
  EXPECT_EQ(output.width, kSceneWidth);
  EXPECT_EQ(output.height, kSceneHeight);
  zorvane::testing::submit_and_wait(device(), commands);
  // A blank target would hide a readback that wrote nothing; a dirty one has to be overwritten in
  // every plane to equal the cleared frame.
  Framebuffer dirty = SceneKit::dirty_frame(2);
  read_back_scene(device(), output, dirty, nullptr);
  Framebuffer cleared = SceneKit::blank_frame(2);
  scene_pairs_as_read_back(cleared);
  EXPECT_EQ(testing::first_difference(cleared, dirty), "");

  // The same empty list through the call that submits by itself. The picture must be the same,
  // while the status differs because the scene now owns the submission.
  ASSERT_TRUE(
      scene.render_resident(device(), kSceneWidth, kSceneHeight, {}, {0, 0}, nullptr, nullptr))
      << scene.status();
  EXPECT_EQ(scene.status(), "Ordered GPU scene submitted resident");
  Framebuffer read = SceneKit::dirty_frame(2);
  ASSERT_TRUE(scene.readback(read, nullptr)) << scene.status();
  EXPECT_EQ(testing::first_difference(cleared, read), "");
  EXPECT_EQ(scene.submission_cost().draws, 0u);
}

TEST_F(GpuSceneFrame, AListOfSkippedRecordsClearsTheFrameWithTheMixedStatus) {
  GpuScene& scene = shared_scene();
  scene.wait_for_completion();  // a borrowed batch needs the earlier frames finished
  GpuParticleDraw particles;
  particles.frame.owner = 7;
  particles.frame.particles.resize(3);  // all dead
  // This particle shares the frame's owner and is still dead, so a matching owner alone must not
  // get it drawn.
  particles.frame.particles[1].owner = 7;
  const std::vector<GpuDrawRecord> draws = {GpuDustDraw{}, particles};
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  ASSERT_NE(commands, nullptr) << SDL_GetError();
  const GpuRasterOutput output =
      scene.enqueue_batch(device(), commands, kSceneWidth, kSceneHeight, draws, {0, 0}, nullptr);
  ASSERT_NE(output.pixels, nullptr) << scene.status();
  // The picture is the same as for an empty list; only the status shows that the list held records
  // and went through the mixed path.
  EXPECT_EQ(scene.status(), "Ordered mixed GPU scene batch resident");
  zorvane::testing::submit_and_wait(device(), commands);
  Framebuffer cleared = SceneKit::blank_frame(2);
  scene_pairs_as_read_back(cleared);
  EXPECT_EQ(testing::first_difference(cleared, scene_picture(device(), output, 2)), "");
}

TEST_F(GpuSceneFrame, ABorrowedEnqueueIsRefusedWhileWorkIsOutstanding) {
  // Its own scene, so that the one outstanding submission is the render just below and not a
  // leftover of another test.
  GpuScene scene;
  ASSERT_TRUE(
      scene.render_resident(device(), kSceneWidth, kSceneHeight, {}, {0, 0}, nullptr, nullptr))
      << scene.status();
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  ASSERT_NE(commands, nullptr) << SDL_GetError();
  EXPECT_EQ(scene.enqueue_batch(device(), commands, kSceneWidth, kSceneHeight, {}, {0, 0}, nullptr),
            GpuRasterOutput{});
  EXPECT_EQ(scene.status(), "Finish submitted scene work before borrowed batch enqueue");
  EXPECT_NE(scene.resident_output().pixels, nullptr) << "the refusal keeps the resident frame";

  ASSERT_TRUE(scene.wait_for_completion()) << scene.status();
  // The refused call left the command buffer untouched enough to be used again: after the wait the
  // same buffer takes the batch and is submitted.
  EXPECT_NE(scene.enqueue_batch(device(), commands, kSceneWidth, kSceneHeight, {}, {0, 0}, nullptr)
                .pixels,
            nullptr)
      << scene.status();
  zorvane::testing::submit_and_wait(device(), commands);
  scene.release_device();
}

TEST_F(GpuSceneFrame, RefusedBatchesKeepNothingResident) {
  GpuScene scene;
  // Gives the scene a resident frame first, so that the first refusal has something to drop.
  ASSERT_TRUE(
      scene.render_resident(device(), kSceneWidth, kSceneHeight, {}, {0, 0}, nullptr, nullptr));
  // The defaults describe an acceptable empty call. Each case below spoils one thing, which ties
  // the expected status to that cause.
  struct Refusal {
    const char* name;
    std::vector<GpuDrawRecord> draws{};
    std::array<float, 2> jitter{};
    bool no_device = false;
    const char* status = "";
  };
  // Two pixels narrower than the frame at the same height, so the width alone is wrong. The record
  // points to it, so it must live through the loop.
  const RasterCommands narrow(kSceneWidth - 2, kSceneHeight);
  GpuModelDraw model;
  // Shape and scale are valid, which leaves the jitter as the only ground for refusal.
  model.shape = &testing::square_shape();
  model.settings.scale = 2;
  model.jitter = {std::numeric_limits<float>::quiet_NaN(), 0};  // the painter refuses it
  // The first two cases fail on the call's own arguments with an empty list; the other three have
  // good arguments and fail on a record.
  const Refusal refusals[] = {
      {.name = "jitter past 16",
       .jitter = {16.5F, 0},
       .status = "Invalid GPU scene batch dimensions"},
      {.name = "no device", .no_device = true, .status = "Missing GPU scene device"},
      {.name = "a grid at scale 3",
       .draws = {GpuGridDraw{.scale = 3}},
       .status = "Invalid GPU grid layout"},
      {.name = "a model the painter refuses",
       .draws = {model},
       .status = "Invalid model raster jitter"},
      {.name = "a raster batch narrower than the frame",
       .draws = {GpuRasterDraw{.commands = &narrow}},
       .status = "Invalid GPU scene raster layout"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    EXPECT_FALSE(scene.render_resident(refusal.no_device ? nullptr : device(), kSceneWidth,
                                       kSceneHeight, refusal.draws, refusal.jitter, nullptr,
                                       nullptr));
    EXPECT_EQ(scene.status(), refusal.status);
    // A failed render must not leave the previous frame looking current: the resident output is
    // back to its default value and there is no MSAA output.
    EXPECT_EQ(scene.resident_output(), GpuRasterOutput{});
    EXPECT_EQ(scene.msaa_output(), nullptr);
  }
  scene.release_device();
}

// One record's own layer, before the batch lays it over the frame, against the replay of a
// recording that holds that record alone.
struct SceneLayerCase {
  const char* name;
  uint32_t scale = 2;
  std::function<void(Painter&)> draw;
  // The position of the record's type in the GpuDrawRecord variant: 1 raster, 2 grid, 3 dust, 4
  // particles, 5 text, 6 background. Reordering the variant means changing these numbers. No case
  // uses the default 0.
  size_t kind = 0;
};

// Writes in three ways, a glyph, a single pixel and a solid row, so that one raster batch carries
// different kinds of commands into its layer.
void scene_layer_glyphs(Framebuffer& f) {
  const std::vector<uint8_t> glyph = {0x18, 0x3C, 0x66, 0x7E, 0x66, 0x66, 0x00, 0xFF};
  f.glyph8(3, 2, glyph, 77, 8);
  f.set(40, 20, 41);
  f.set_solid_indexed_row(0, 0, 30, 79);
}

// A lambda called on the spot lets the transform be const while only its position is set and the
// other fields keep their defaults.
const timing::RenderTransform kSceneGridEye = [] {
  timing::RenderTransform t;
  t.position = {120, -60, 120};
  return t;
}();
// Q15 numbers count in 1/32768: 8192 is a quarter and 32767 just under one. The matrix is
// diagonal, with its first axis a quarter as long as the other two.
constexpr simulation::MatrixQ15 kSceneGridCamera = {8192, 0, 0, 0, 32767, 0, 0, 0, 32767};

// Each case must draw exactly one record, since the test takes the layer of the first draw only.
// Points and lines of the grid share one kind.
const SceneLayerCase kSceneLayerCases[] = {
    {.name = "raster batch", .draw = [](Painter& p) { p.raster(scene_layer_glyphs); }, .kind = 1},
    {.name = "raster batch at scale 1",
     .scale = 1,
     .draw = [](Painter& p) { p.raster(scene_layer_glyphs); },
     .kind = 1},
    {.name = "grid points",
     .draw = [](Painter& p) { p.grid_points(kSceneGridEye, kSceneGridCamera); },
     .kind = 2},
    {.name = "grid lines",
     .draw = [](Painter& p) { p.grid_lines(kSceneGridEye, kSceneGridCamera); },
     .kind = 2},
    {.name = "dust", .draw = [](Painter& p) { p.dust(-3); }, .kind = 3},
    {.name = "particles", .draw = [](Painter& p) { p.particles(0.25); }, .kind = 4},
    {.name = "projected text at scale 3",
     .scale = 3,
     .draw = [](Painter& p) { p.text(); },
     .kind = 5},
    {.name = "background layer 1",
     .draw =
         [](Painter& p) {
           p.backgrounds().draw_bg1(*p.kit().ppu, p.target(), TilePriorityPass::kBoth, -8, false, 3,
                                    true);
         },
     .kind = 6},
    {.name = "background layer 2",
     .draw =
         [](Painter& p) {
           p.backgrounds().draw_bg2(*p.kit().ppu, 5, 3, p.target(), TilePriorityPass::kBoth, 0,
                                    true, true, 0, {});
         },
     .kind = 6},
    {.name = "background layer 3",
     .draw =
         [](Painter& p) {
           p.backgrounds().draw_bg3(*p.kit().ppu, p.target(), TilePriorityPass::kBoth, 4, true);
         },
     .kind = 6},
};

class GpuSceneLayers : public GpuDeviceTest,
                       public ::testing::WithParamInterface<SceneLayerCase> {};

TEST_P(GpuSceneLayers, ARecordsLayerEqualsItsReplay) {
  const SceneLayerCase& c = GetParam();
  SceneKit kit;
  GpuSceneRecording recording;
  // The painter needs a frame to draw on, but this one is not compared; the expected picture comes
  // from replaying the recording.
  Framebuffer recorded = SceneKit::blank_frame(c.scale);
  SurfaceBuffer recorded_surfaces;
  recorded_surfaces.resize(recorded.width, recorded.height);
  {
    Painter painter(kit, recorded, recorded_surfaces, &recording);
    c.draw(painter);
    // The recording is read only after the painter has finished and gone out of scope.
    painter.finish();
  }
  ASSERT_EQ(recording.draws.size(), 1u);
  ASSERT_EQ(recording.draws[0].index(), c.kind);

  Framebuffer expected = SceneKit::blank_frame(c.scale);
  // Replaying over a blank frame gives the record's picture with nothing beneath it, which is what
  // its own layer should hold.
  recording.replay(expected, nullptr);
  scene_pairs_as_read_back(expected);
  // If the record drew nothing, two blank pictures would agree, so at least one pixel must have a
  // non-zero index.
  ASSERT_GT(std::count_if(expected.pixels.begin(), expected.pixels.end(),
                          [](uint8_t index) { return index != 0; }),
            0)
      << "the record draws nothing";

  GpuScene::Impl& scene = shared_scene().impl();
  // The test works below the public render calls, so it hands the scene its device itself. A case
  // run alone would otherwise find no passes to use.
  scene.initialize(device());
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  ASSERT_NE(commands, nullptr) << SDL_GetError();
  // The size comes from the recording, so scale 1 and scale 3 cases get layers of their own size
  // and not the scale 2 constants above.
  SceneBatch batch(scene, {.device = device(),
                           .commands = commands,
                           .width = recording.width,
                           .height = recording.height});
  GpuRasterOutput layer;
  try {
    // Failures come out of the batch as exceptions, not as the false or empty results of the
    // public calls.
    layer = batch.layer(recording.draws[0]);
  } catch (const std::exception& error) {
    // An acquired SDL command buffer must be either submitted or cancelled, so it is cancelled
    // before FAIL leaves the test.
    SDL_CancelGPUCommandBuffer(commands);
    FAIL() << error.what();
  }
  zorvane::testing::submit_and_wait(device(), commands);
  ASSERT_NE(layer.pixels, nullptr);
  const Framebuffer actual = scene_picture(device(), layer, c.scale);
  EXPECT_EQ(testing::count_differences(expected, actual), 0u)
      << testing::first_difference(expected, actual);
}

INSTANTIATE_TEST_SUITE_P(Records, GpuSceneLayers, ::testing::ValuesIn(kSceneLayerCases),
                         [](const ::testing::TestParamInfo<SceneLayerCase>& info) {
                           // Same rule as for any generated GoogleTest name: "projected text at
                           // scale 3" turns into "projected_text_at_scale_3".
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace zorvane::render
