// The frame's recordings from frame preparation to composition: the scene layer's recorder, the
// deferred console background with its tags and margins, the isolated layers' holders, and what
// a dropped frame leaves behind.
#include "app/driver/frame/frame_recordings.h"

#include <gtest/gtest.h>

#include <variant>

#include "app/driver/frame/frame_preparation.h"
#include "app/driver/frame/frame_resources.h"
#include "tests/support/demo_editions.h"

namespace zorvane::app {
namespace {

using simulation::GameFlowState;

struct RecordingFrame {
  explicit RecordingFrame(const testing::DemoEdition& demo) : resources(demo.rom, demo.symbols, 2) {
    resources.canvas.resize(320, 224);
    resources.scene_layer.resize(320, 192);
    values.canvas_width = 320;
    values.game_left = 32;
  }
  FrameResources resources;
  FrameValues values;
};

TEST(FrameRecordings, ARecordedFramesSceneLayerRecordsItsPixels) {
  const testing::DemoEdition demo = testing::demo_edition(false);
  RecordingFrame f(demo);
  FrameResources& r = f.resources;
  FrameRecordings& recordings = r.recordings;
  f.values.gpu.gpu_recording = true;
  recordings.begin_frame(r, f.values);
  const uint64_t generation = recordings.raster_generation();
  EXPECT_TRUE(recordings.recorded());
  EXPECT_EQ(recordings.scene().width, 640u);
  EXPECT_EQ(recordings.scene().height, 384u);
  EXPECT_EQ(r.scene_layer.recorder, &recordings.scene_raster());
  r.scene_layer.set(1, 1, 3);
  EXPECT_EQ(r.scene_layer.pixels[2 * 640 + 2], 0) << "recorded, not drawn";
  recordings.finish_scene();
  ASSERT_EQ(recordings.scene().draws.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<render::GpuRasterDraw>(recordings.scene().draws[0]));

  // The next, unrecorded frame: nothing is attached, and an append is refused.
  f.values.gpu.gpu_recording = false;
  recordings.begin_frame(r, f.values);
  EXPECT_EQ(recordings.raster_generation(), generation + 1);
  EXPECT_FALSE(recordings.recorded());
  EXPECT_EQ(r.scene_layer.recorder, nullptr);
  EXPECT_TRUE(recordings.scene().draws.empty());
  EXPECT_THROW(recordings.append_grid({}), render::SceneRecordingError);
}

// A new frame detaches the recorders and background bindings of the last frame's recordings, and
// only those: a capture someone else attached to a layer keeps recording.
TEST(FrameRecordings, ANewFrameDetachesOnlyItsOwnRecorders) {
  const testing::DemoEdition demo = testing::demo_edition(false);
  RecordingFrame f(demo);
  FrameResources& r = f.resources;
  f.values.gpu.gpu_recording = true;
  r.recordings.begin_frame(r, f.values);
  r.recordings.begin_console_background(r, f.values, GameFlowState::kLevel);
  ASSERT_NE(r.canvas.recorder, nullptr);
  ASSERT_NE(r.portrait_layer.recorder, nullptr);
  render::RasterCommands capture(r.message_layer.width, r.message_layer.height);
  render::GpuSceneRecording foreign;
  r.message_layer.recorder = &capture;
  r.backgrounds.bindings[1] = {&foreign, &r.isolated_layer_a};

  f.values.gpu.gpu_recording = false;
  r.recordings.begin_frame(r, f.values);
  EXPECT_EQ(r.canvas.recorder, nullptr);
  EXPECT_EQ(r.scene_layer.recorder, nullptr);
  EXPECT_EQ(r.portrait_layer.recorder, nullptr);
  EXPECT_EQ(r.backgrounds.bindings[0].recording, nullptr);
  EXPECT_EQ(r.message_layer.recorder, &capture);
  EXPECT_EQ(r.backgrounds.bindings[1].recording, &foreign);
}

// The deferred background of each kind of screen: a game screen's layers and uncovered pixels
// are tagged Background, the others' Overlay and none; the controls and continue screens and the
// OV title fill their margins (the title from the game area's first pixel).
TEST(FrameRecordings, TheConsoleBackgroundsHolderFollowsTheScreen) {
  const struct {
    const char* name;
    GameFlowState flow;
    bool controls_screen = false;
    bool ov_title_background = false;
    uint8_t layer_tag;
    uint8_t uncovered_tag;
    uint32_t margin;
  } rows[] = {
      {"level", GameFlowState::kLevel, false, false, 2, 2, 0},
      {"results", GameFlowState::kStageResults, false, false, 2, 2, 0},
      {"controls screen", GameFlowState::kControlsMenu, true, false, 1, 0, 32},
      {"continue screen", GameFlowState::kContinueScreen, false, false, 1, 0, 32},
      {"OV title", GameFlowState::kTitle, false, true, 1, 0, 32},
      {"title", GameFlowState::kTitle, false, false, 1, 0, 0},
  };
  const testing::DemoEdition demo = testing::demo_edition(false);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RecordingFrame f(demo);
    FrameResources& r = f.resources;
    f.values.controls_screen = row.controls_screen;
    f.values.ov_title_background = row.ov_title_background;
    f.values.frame_ppu.bg_mode = 5;
    f.values.gpu.gpu_recording = true;
    r.recordings.begin_frame(r, f.values);
    r.recordings.begin_console_background(r, f.values, row.flow);
    const DeferredBackground* holder = r.recordings.background();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->layer_tag, row.layer_tag);
    EXPECT_EQ(holder->uncovered_tag, row.uncovered_tag);
    EXPECT_EQ(holder->margin, row.margin);
    EXPECT_EQ(holder->edge_fill, row.ov_title_background);
    EXPECT_EQ(holder->one_colour, row.controls_screen);
    EXPECT_EQ(holder->snapshot->bg_mode, 5);
    EXPECT_EQ(holder->recording.tag, row.layer_tag);
    EXPECT_EQ(r.canvas.recorder, &holder->raster);
    EXPECT_EQ(r.backgrounds.bindings[0].recording, &holder->recording);

    r.canvas.set(0, 0, 9);  // a sprite pixel of the console layers
    r.recordings.finish_console_background(r);
    EXPECT_EQ(r.canvas.recorder, nullptr);
    EXPECT_EQ(r.backgrounds.bindings[0].recording, nullptr);
    EXPECT_TRUE(r.canvas.coverage_enabled);
    ASSERT_EQ(holder->recording.batches.size(), 1u);
    const render::RasterCommand& command = holder->recording.batches[0].commands.at(0);
    // A game screen's commands are all retagged Background; the others keep their own tag.
    const auto overlay = static_cast<uint32_t>(render::PixelLayer::Overlay);
    EXPECT_EQ(command.tag, row.layer_tag == 2 ? 2u : overlay);
  }
}

TEST(FrameRecordings, TheIsolatedLayersGetHoldersOfTheirOwn) {
  const testing::DemoEdition demo = testing::demo_edition(false);
  RecordingFrame f(demo);
  FrameResources& r = f.resources;
  f.values.gpu.gpu_recording = true;
  f.values.isolated_layers = true;
  r.isolated_layer_a.resize(320, 224);
  r.isolated_layer_b.resize(320, 224);
  r.recordings.begin_frame(r, f.values);
  r.recordings.begin_console_background(r, f.values, GameFlowState::kIntro);
  const DeferredBackground* a = r.recordings.isolated(0);
  const DeferredBackground* b = r.recordings.isolated(1);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->snapshot, r.recordings.background()->snapshot) << "one shared snapshot";
  EXPECT_EQ(a->layer_tag, 1);
  EXPECT_EQ(a->recording.width, 320u) << "the isolated layers keep scale 1";
  EXPECT_EQ(r.isolated_layer_a.recorder, &a->raster);
  EXPECT_EQ(r.isolated_layer_b.recorder, &b->raster);
  EXPECT_EQ(r.backgrounds.bindings[1].target, &r.isolated_layer_a);
  r.recordings.finish_console_background(r);
  r.isolated_layer_b.set(5, 5, 4);
  r.recordings.finish_layer_recordings(r);
  EXPECT_EQ(r.isolated_layer_b.recorder, nullptr);
  EXPECT_EQ(r.backgrounds.bindings[1].target, nullptr);
  EXPECT_EQ(b->recording.draws.size(), 1u);
  EXPECT_TRUE(a->recording.draws.empty());
}

}  // namespace
}  // namespace zorvane::app
