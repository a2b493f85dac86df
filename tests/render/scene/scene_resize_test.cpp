// Retargeting a draw list to a reduced output: the sizes each record takes, the records that fail
// the whole list, and a result that no longer replays in software.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "render/scene/scene_recording.h"
#include "tests/render/scene/scene_kit.h"

namespace zorvane::render {
namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Runs draw lists through resize_scene_raster and checks the optional list that comes back.
// Recorded fills a recording in a fixed order, and the tests then fetch records by type through
// first or by index in the list. The index lookups depend on the order of the appends in Recorded,
// so a record added or moved there shifts them. The last test builds its short list by hand, so
// that no record ties it to a frame size.
constexpr uint32_t kWidth = 128;
// Both sizes divide by the records' scale of 2, giving 64 x 48, but not by the 5 that one failing
// case sets.
constexpr uint32_t kHeight = 96;

// One record of every kind on a 128 x 96 recording; the typed records at scale 2.
struct Recorded {
  Recorded() {
    recording.reset(kWidth, kHeight);
    RasterCommand c;
    c.right = c.bottom = 2;
    recorder.add(c);
    GpuModelDraw model{.shape = &testing::square_shape()};
    model.settings.scale = 2;
    // Set so that the resize has a previous pose to convert; the first test dereferences it in the
    // result.
    model.previous_pose = RenderPose{};
    recording.append_model(recorder, model);
    // Drawing again after the model puts a second raster batch between model and grid: the model
    // is draws[1], the text draws[6] and the indexed layer draws[8].
    recorder.add(c);
    recording.append_grid(recorder, {.scale = 2});
    GpuDustDraw dust{.scale = 2};
    dust.frame.points.resize(3);
    recording.append_dust(recorder, dust);
    recording.append_particles(recorder, {.frame = testing::particle_frame(), .scale = 2});
    recording.append_text(recorder, {.frame = testing::text_frame(), .scale = 2});
    recording.append_background(
        recorder, {.ppu = testing::three_layer_state(), .settings = {.mode = 2}, .scale = 2});
    // The layer has its own 8 x 8 size, apart from the 128 x 96 frame it is recorded for.
    RasterCommands layer(8, 8);
    layer.add(c);
    recording.append_indexed_layer(recorder, std::move(layer), {}, 1, 2);
    recording.finish(recorder);
  }

  GpuSceneRecording recording;
  RasterCommands recorder{kWidth, kHeight};
};

// Returns a reference into the given list, so the list must outlive it. A missing kind throws,
// which fails the test instead of dereferencing null.
template <typename Draw>
const Draw& first(const std::vector<GpuDrawRecord>& draws) {
  for (const GpuDrawRecord& draw : draws) {
    if (const Draw* d = std::get_if<Draw>(&draw)) return *d;
  }
  throw std::logic_error("no such record");
}

TEST(SceneResize, RecordsAtTheFrameSizeTakeTheNewSizeOverTheirScale) {
  const Recorded r;
  // Same pixel count per record, at the size of the frame the list was recorded for.
  const auto resized = resize_scene_raster(r.recording.draws, kWidth, kHeight);
  ASSERT_TRUE(resized);
  ASSERT_EQ(resized->size(), r.recording.draws.size());
  const auto& model = first<GpuModelDraw>(*resized);
  // The requested size is divided by the record's scale: 128 / 2 = 64 and 96 / 2 = 48.
  EXPECT_EQ(model.reduced_width, 64U);
  EXPECT_EQ(model.reduced_height, 48U);
  EXPECT_TRUE(model.pose.subpixel && model.pose.continuous);
  EXPECT_TRUE(model.previous_pose->subpixel && model.previous_pose->continuous);
  EXPECT_EQ(first<GpuGridDraw>(*resized).reduced_width, 64U);
  EXPECT_EQ(first<GpuDustDraw>(*resized).reduced_height, 48U);
  EXPECT_EQ(first<GpuParticleDraw>(*resized).reduced_width, 64U);
  EXPECT_EQ(first<GpuTextDraw>(*resized).reduced_height, 48U);
  EXPECT_EQ(first<GpuBackgroundDraw>(*resized).settings.logical_width, 64U);
  EXPECT_EQ(first<GpuBackgroundDraw>(*resized).settings.logical_height, 48U);
  EXPECT_TRUE(first<GpuRasterDraw>(*resized).resized);
  // The indexed layer keeps the full frame width; it is not divided by a scale.
  EXPECT_EQ(first<GpuIndexedLayerDraw>(*resized).frame_width, kWidth);
  // The input is untouched and still replays; the copy does not.
  const auto& original = first<GpuModelDraw>(r.recording.draws);
  EXPECT_EQ(original.reduced_width, 0U);
  EXPECT_FALSE(original.pose.subpixel);
  EXPECT_FALSE(first<GpuRasterDraw>(r.recording.draws).resized);
  GpuSceneRecording copy;
  copy.reset(kWidth, kHeight);
  // Only the draws are replaced, so the exception comes from replaying resized records in a
  // recording of the usual size.
  copy.draws = *resized;
  Framebuffer target(kWidth / 2, kHeight / 2, 2);
  EXPECT_THAT([&] { copy.replay(target, nullptr); },
              ThrowsMessage<std::runtime_error>(
                  StrEq("Reduced GPU scene must fall back to its original-resolution recording")));
}

TEST(SceneResize, ListsThatCannotFollowGiveNothing) {
  struct Case {
    const char* name;
    uint32_t width;
    uint32_t height;
    // Left empty where the size alone must make the list fail.
    std::function<void(GpuSceneRecording&)> change{};
  };
  const Case cases[] = {
      {.name = "width 0", .width = 0, .height = kHeight},
      {.name = "height 32768", .width = kWidth, .height = 32768},
      // 130 is even, but the raster batch and the layer were recorded at 128.
      {.name = "raster recorded at another size", .width = 130, .height = kHeight},
      {.name = "scale that does not divide",
       .width = kWidth,
       .height = kHeight,
       .change = [](GpuSceneRecording& r) { std::get<GpuTextDraw>(r.draws[6]).scale = 5; }},
      {.name = "model scale 0",
       .width = kWidth,
       .height = kHeight,
       .change =
           [](GpuSceneRecording& r) { std::get<GpuModelDraw>(r.draws[1]).settings.scale = 0; }},
      {.name = "wabbling model",
       .width = kWidth,
       .height = kHeight,
       .change =
           [](GpuSceneRecording& r) { std::get<GpuModelDraw>(r.draws[1]).pose.wabble = true; }},
      {.name = "indexed layer of another frame",
       .width = kWidth,
       .height = kHeight,
       .change =
           [](GpuSceneRecording& r) {
             // Two rows short of the 96 requested, so the layer's frame no longer matches.
             std::get<GpuIndexedLayerDraw>(r.draws[8]).frame_height = 94;
           }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Recorded anew for each case, so that one case's change cannot make the next one fail.
    Recorded r;
    // Calling an empty std::function would throw, hence the check.
    if (c.change) c.change(r.recording);
    EXPECT_FALSE(resize_scene_raster(r.recording.draws, c.width, c.height));
  }
}

TEST(SceneResize, AListWithoutFrameBoundRecordsTakesAnySizeItsScalesDivide) {
  std::vector<GpuDrawRecord> draws = {GpuGridDraw{.scale = 3}, GpuTextDraw{.scale = 1}};
  const auto resized = resize_scene_raster(draws, 32766, 3);
  ASSERT_TRUE(resized);
  // 32766 / 3 = 10922 and 3 / 3 = 1, so a reduced side may be a single pixel.
  EXPECT_EQ(std::get<GpuGridDraw>((*resized)[0]).reduced_width, 10922U);
  EXPECT_EQ(std::get<GpuGridDraw>((*resized)[0]).reduced_height, 1U);
  EXPECT_EQ(std::get<GpuTextDraw>((*resized)[1]).reduced_width, 32766U);
  // 32767 leaves a remainder of 1 when divided by the grid's scale of 3. The size itself is within
  // range, as the next check shows with 32767 as the height.
  EXPECT_FALSE(resize_scene_raster(draws, 32767, 3));
  // An empty list still gives a result, which is distinct from the empty optional of a failure.
  EXPECT_TRUE(resize_scene_raster({}, 1, 32767));
}

}  // namespace
}  // namespace zorvane::render
