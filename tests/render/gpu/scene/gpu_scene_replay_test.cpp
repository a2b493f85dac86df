// The GPU scene's whole frame on the software Vulkan device: a recording drawn by render_resident
// and read back equals the recording's software replay in every plane (pixels, tags, dither
// pairs, coverage) and in its surface samples, for each record kind (models solid, dithered,
// textured and as sprites, alone, over other layers and two in a row) and for mixes of them in
// painter order. With MSAA the indexed layers go through the nested layer scene
// and the picture stays the same. A merge enqueued on the scene itself answers with its own
// status, and is refused while submitted work is outstanding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "render/gpu/scene/gpu_scene.h"
#include "render/gpu/scene/scene_impl.h"
#include "render/scene/scene_recording.h"
#include "tests/render/scene/scene_kit.h"
#include "tests/support/framebuffer_diff.h"
#include "tests/support/gpu/gpu_device_kit.h"

namespace zorvane::render {
namespace {

using testing::dithered_shape;
using testing::draw_dots;
using testing::draw_glyphs;
using testing::draw_tagged_glyph;
using testing::kGridCamera;
using testing::kGridEye;
using testing::matrix_pose;
using testing::Painter;
using testing::SceneKit;
using testing::SceneReplayFrame;
using testing::sprite_pose;
using testing::sprite_shape;
using testing::square_shape;
using testing::textured_shape;
using zorvane::testing::GpuDeviceTest;

// The process's scene for these frames: its passes compile once.
GpuScene& replay_scene() {
  // Built on the first call and kept for the rest of the process, so each case meets the frame and
  // the passes an earlier case left behind. Nothing in these tests may count on a fresh scene
  // here.
  static GpuScene scene;
  return scene;
}

// One drawing to compare. The kit runs `draw` at `scale` to make a recording and its expected
// picture; `records` then says how many draws that recording must hold.
struct SceneReplayCase {
  // Becomes the suffix of the test name after punctuation and spaces turn into underscores, so two
  // names must still differ after that change.
  const char* name;
  uint32_t scale = 2;
  std::function<void(Painter&)> draw;
  // A case with two drawing calls that record one draw each needs 2 here. The test stops on a
  // mismatch before anything reaches the GPU.
  size_t records = 1;
};

// Fields left out take the defaults of the struct: scale 2 and one record. A case that draws more
// than one record has to say so, or its count check fails.
const SceneReplayCase kSceneReplayCases[] = {
    {.name = "raster batch", .draw = [](Painter& p) { p.raster(draw_glyphs); }},
    {.name = "grid points and lines",
     .draw =
         [](Painter& p) {
           p.grid_points(kGridEye, kGridCamera);
           p.grid_lines(kGridEye, kGridCamera);
         },
     .records = 2},
    {.name = "dust particles and text at scale 3",
     .scale = 3,
     .draw =
         [](Painter& p) {
           p.dust(-3);
           p.particles(0.25);
           p.text();
         },
     .records = 3},
    {.name = "background layers 1 to 3",
     .draw =
         [](Painter& p) {
           auto& b = p.backgrounds();
           // Three layers with different priority passes and offsets go down in the order 2, 1, 3.
           // Each call adds one record, and the replay lays them in that same order.
           b.draw_bg2(*p.kit().ppu, 5, 3, p.target(), TilePriorityPass::kBoth, 0, true, true, 0,
                      {});
           b.draw_bg1(*p.kit().ppu, p.target(), TilePriorityPass::kLowOnly, -8, false, 3, true);
           b.draw_bg3(*p.kit().ppu, p.target(), TilePriorityPass::kBoth, 4, true);
         },
     .records = 3},
    {.name = "indexed layer 1 to 1",
     .scale = 1,
     .draw =
         [](Painter& p) {
           // In the indexed layer cases the first argument is the layer's own scale and `.scale`
           // is the frame's; the case name gives them as "from to". The dots go down first, so the
           // clipped part of the layer must leave them visible.
           p.raster(draw_dots);
           p.indexed_layer(1, {.offset_x = 9, .offset_y = -2, .clip_left = 12, .clip_bottom = 20},
                           draw_glyphs);
         },
     .records = 2},
    {.name = "indexed layer 2 to 3",
     .scale = 3,
     .draw =
         [](Painter& p) {
           // From scale 2 to scale 3 one layer pixel spans one and a half frame pixels, so neither
           // a plain copy nor a whole-number enlargement gives the replay's picture.
           p.raster(draw_dots);
           p.indexed_layer(2, {.offset_x = -3, .offset_y = 5}, draw_glyphs);
         },
     .records = 2},
    {.name = "indexed layer 3 to 1",
     .scale = 1,
     .draw =
         [](Painter& p) {
           // The reducing direction: a 3 by 3 block of layer pixels falls on one frame pixel. Here
           // the layer goes down first and the dots over it, the reverse of the two cases before.
           p.indexed_layer(3, {.offset_x = 4, .offset_y = 1}, draw_glyphs);
           p.raster(draw_dots);
         },
     .records = 2},
    {.name = "indexed layer with mosaic",
     .scale = 3,
     .draw =
         [](Painter& p) {
           // Mosaic and enlargement from scale 1 to 3 act on the same layer, and a tagged glyph
           // painted afterwards checks that the next record still lands correctly on the result.
           p.indexed_layer(1,
                           {.offset_x = 5,
                            .offset_y = 4,
                            .mosaic = 0x21,
                            .mosaic_layer = 1,
                            .origin_x = 1,
                            .origin_y = 2},
                           draw_glyphs);
           p.raster(draw_tagged_glyph);
         },
     .records = 2},
    {.name = "every kind but models in painter order",
     .draw =
         [](Painter& p) {
           // The MSAA test below finds this case by its exact name, so a new name here needs the
           // same change there. Its two indexed layers have different scales, 2 and 1, and other
           // kinds lie before and between them.
           p.backgrounds().draw_bg2(*p.kit().ppu, 0, 0, p.target(), TilePriorityPass::kBoth, 0,
                                    true, true, 0, {});
           p.grid_lines(kGridEye, kGridCamera);
           p.dust(0);
           p.particles(1.0);
           p.raster(draw_dots);
           p.text();
           p.indexed_layer(2, {.offset_x = 16, .offset_y = 12}, draw_tagged_glyph);
           p.backgrounds().draw_bg3(*p.kit().ppu, p.target(), TilePriorityPass::kHighOnly, 0,
                                    false);
           p.indexed_layer(1, {.offset_x = -4, .offset_y = 20}, draw_glyphs);
         },
     .records = 9},
    {.name = "solid model over a raster batch",
     .scale = 1,
     .draw =
         [](Painter& p) {
           p.raster(draw_dots);
           p.model(square_shape(), matrix_pose(-12, -10, 220), true);
         },
     .records = 2},
    {.name = "dithered model",
     .draw = [](Painter& p) { p.model(dithered_shape(), matrix_pose(-6, -12, 180), true); }},
    {.name = "textured model over a background layer",
     .draw =
         [](Painter& p) {
           p.backgrounds().draw_bg1(*p.kit().ppu, p.target(), TilePriorityPass::kBoth, 0, false, 0,
                                    true);
           p.model(textured_shape(), matrix_pose(-14, -9, 190), true);
         },
     .records = 2},
    {.name = "sprite model over glyphs",
     .draw =
         [](Painter& p) {
           p.raster(draw_glyphs);
           p.model(sprite_shape(), sprite_pose(4, -2, 256, 24), true);
         },
     .records = 2},
    {.name = "two models in a row",
     .draw =
         [](Painter& p) {
           // No layer separates the two models, so the second is drawn straight after the first
           // and has to combine with what the first left in the frame.
           p.model(square_shape(), matrix_pose(-20, -12, 200), true);
           p.model(textured_shape(), matrix_pose(-4, -6, 170), true);
         },
     .records = 2},
    {.name = "models between layers at scale 1",
     .scale = 1,
     .draw =
         [](Painter& p) {
           // Covers the places a model can take in a list: first with nothing beneath it, between
           // a raster batch and an indexed layer, after an indexed layer, and directly after
           // another model.
           p.model(dithered_shape(), matrix_pose(-25, -14, 230), true);
           p.raster(draw_dots);
           p.model(square_shape(), matrix_pose(0, -4, 260), false);
           p.indexed_layer(1, {.offset_x = 30, .offset_y = 2}, draw_tagged_glyph);
           p.model(sprite_shape(), sprite_pose(-10, 10, 300, 20), true);
           p.model(textured_shape(), matrix_pose(-6, 2, 210), true);
         },
     .records = 6},
};

// Runs the case once on the software side. The result holds the recording for the GPU along with
// the picture and surface samples expected from it.
SceneReplayFrame record_frame(const SceneReplayCase& c) {
  return testing::record_and_replay(c.scale, c.draw);
}

// The alias GpuSceneReplayMsaa uses this class with TEST_F, where no parameter is set. The helper
// therefore takes its frame as an argument and must not call GetParam.
class GpuSceneReplay : public GpuDeviceTest, public ::testing::WithParamInterface<SceneReplayCase> {
 protected:
  // render_resident of the recording read back over a dirty frame; every plane and the surface
  // samples against the replay.
  void expect_replayed(const SceneReplayFrame& frame, const GpuScene::MsaaSettings* msaa) {
    GpuScene& scene = replay_scene();
    const GpuSceneRecording& recording = frame.recording;
    // A fatal assertion returns from this void helper only; checks that a caller places after the
    // call still run.
    ASSERT_TRUE(scene.render_resident(device(), recording.width, recording.height, recording.draws,
                                      {0, 0}, msaa, nullptr))
        << scene.status();
    EXPECT_EQ(scene.status(), "Ordered GPU scene submitted resident");
    // Starting from a dirty frame makes a plane that the readback leaves unwritten show up as a
    // difference, where a blank one could match by accident.
    Framebuffer actual = SceneKit::dirty_frame(frame.expected.scale);
    SurfaceBuffer surfaces;
    // The sample buffer gets the frame's size before the readback, which fills both together.
    surfaces.resize(actual.width, actual.height);
    ASSERT_TRUE(scene.readback(actual, &surfaces)) << scene.status();
    // An empty string means no difference. The count in the message is worked out only when the
    // check fails.
    EXPECT_EQ(testing::first_difference(frame.expected, actual), "")
        << testing::count_differences(frame.expected, actual) << " pixels differ";
    EXPECT_EQ(testing::first_surface_difference(frame.expected_surfaces, surfaces), "");
  }
};

TEST_P(GpuSceneReplay, TheResidentFrameEqualsTheReplay) {
  const SceneReplayFrame frame = record_frame(GetParam());
  // Checked first because an empty or short recording would agree with its own equally empty
  // replay and prove nothing about the record kind.
  ASSERT_EQ(frame.recording.draws.size(), GetParam().records);
  expect_replayed(frame, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Recordings, GpuSceneReplay, ::testing::ValuesIn(kSceneReplayCases),
                         [](const ::testing::TestParamInfo<SceneReplayCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores in a
                           // generated name: "indexed layer 1 to 1" becomes
                           // "indexed_layer_1_to_1".
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             // std::isalnum is undefined for negative values other than EOF, which
                             // a plain char can hold, hence the cast.
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

using GpuSceneReplayMsaa = GpuSceneReplay;

// The indexed layers are composed alone by the nested layer scene for the samples; the frame's
// own planes stay those of the replay, and the last step's colour is resident.
TEST_F(GpuSceneReplayMsaa, IndexedLayersWithMsaaKeepThePicture) {
  const SceneReplayCase* found = std::find_if(
      std::begin(kSceneReplayCases), std::end(kSceneReplayCases), [](const SceneReplayCase& c) {
        // The name is a C string, so it is wrapped in std::string to compare the text and not the
        // pointers.
        return std::string(c.name) == "every kind but models in painter order";
      });
  ASSERT_NE(found, std::end(kSceneReplayCases));
  const SceneReplayCase& mix = *found;
  const SceneReplayFrame frame = record_frame(mix);
  // One colour fills all 256 entries because no check here looks at resolved colours, only at
  // which output carries them.
  const std::vector<Rgba8> palette(256, Rgba8{40, 80, 120, 255});
  const GpuScene::MsaaSettings msaa{.samples = 4, .palette = palette};
  expect_replayed(frame, &msaa);
  EXPECT_NE(replay_scene().impl().layer_scene, nullptr);
  EXPECT_NE(replay_scene().msaa_output(), nullptr);
  // `retain_samples` is left off, so the colour is resolved during the render and the resident
  // output already refers to it.
  EXPECT_EQ(replay_scene().resident_output().msaa_colour, replay_scene().msaa_output());
}

using GpuSceneMergeEntry = GpuDeviceTest;

TEST_F(GpuSceneMergeEntry, AMergeOnTheSceneAnswersWithItsStatus) {
  // A scene of its own, since the test needs to control when work is outstanding and gives the
  // device up at the end.
  GpuScene scene;
  ASSERT_TRUE(scene.render_resident(device(), 32, 16, {}, {0, 0}, nullptr, nullptr))
      << scene.status();
  // Kept by value: it serves as input to both merges and as the reference after the resident
  // output has moved on.
  const GpuRasterOutput frame = scene.resident_output();
  SDL_GPUCommandBuffer* commands = SDL_AcquireGPUCommandBuffer(device());
  ASSERT_NE(commands, nullptr) << SDL_GetError();
  // Refused because the render above has been submitted and not yet waited for. The refusal leaves
  // `commands` usable, and the second attempt records into the same buffer.
  EXPECT_EQ(scene.enqueue(commands, frame, nullptr, false, false, nullptr, 0, 0, nullptr),
            GpuRasterOutput{});
  EXPECT_EQ(scene.status(), "Finish submitted scene work before borrowed enqueue");
  EXPECT_EQ(scene.resident_output(), frame) << "the refusal keeps the resident frame";

  ASSERT_TRUE(scene.wait_for_completion()) << scene.status();
  // The same frame is handed in as both inputs, so the slot it occupies is being read and the
  // result has to go elsewhere.
  const GpuRasterOutput merged =
      scene.enqueue(commands, frame, &frame, true, false, nullptr, 0, 0, nullptr);
  ASSERT_NE(merged.pixels, nullptr) << scene.status();
  EXPECT_EQ(scene.status(), "GPU scene painter merge resident");
  EXPECT_NE(merged.pixels, frame.pixels) << "the merge writes the slot it does not read";
  EXPECT_EQ(scene.resident_output(), merged);
  // The merge is only recorded until this point; the commands must finish before the scene
  // releases its device.
  zorvane::testing::submit_and_wait(device(), commands);
  scene.release_device();
}

// A batch that fails after its first merge ends the merge's batch too: the next merge outside a
// batch cycles its slot again.
TEST_F(GpuSceneMergeEntry, AFailedBatchEndsTheMergesBatch) {
  GpuScene scene;
  // The draw record keeps a pointer to this batch, so it has to outlive the render call.
  const RasterCommands batch(32, 16);
  GpuModelDraw model;
  model.shape = &testing::square_shape();
  model.jitter = {std::numeric_limits<float>::quiet_NaN(), 0};  // the painter refuses it
  // Order matters: the raster batch comes first so that one merge has taken place by the time the
  // model is refused.
  const std::vector<GpuDrawRecord> draws = {GpuRasterDraw{.commands = &batch}, model};
  EXPECT_FALSE(scene.render_resident(device(), 32, 16, draws, {0, 0}, nullptr, nullptr));
  EXPECT_EQ(scene.status(), "Invalid model raster jitter");
  // The mark survives the failure and proves that the batch got as far as a merge. Without it the
  // two checks below could pass on a batch that never began merging.
  EXPECT_TRUE(scene.impl().merge.slot(0).used_in_batch) << "the raster batch was merged";
  // The merge and the scene each keep their own flag, and a failure has to clear both.
  EXPECT_FALSE(scene.impl().merge.inside_batch());
  EXPECT_FALSE(scene.impl().inside_batch);
  scene.release_device();
}

}  // namespace
}  // namespace zorvane::render
