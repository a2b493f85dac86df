// The GPU roads of `compose_host_ink_layer`: a scene that stays on the GPU is only placed (its
// settings kept for the window, the canvas captured when the world is wanted and its coverage
// when a deferred background waits), and a layer whose raster work was recorded goes into the
// recording the canvas records into, or is replayed and composed. The late layers' holder is
// dropped when nothing went into it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "app/driver/frame/frame_preparation.h"
#include "app/driver/frame/frame_recordings.h"
#include "app/driver/frame/frame_resources.h"
#include "app/driver/frame/gpu_trace_switch.h"
#include "app/driver/frame/host_ink_layer.h"
#include "diagnostics/trace.h"
#include "tests/support/demo_editions.h"
#include "tests/support/forced_trace.h"

namespace zorvane::app {
namespace {

// Every field of a layer's composite settings.
std::array<int64_t, 10> composite_fields(const render::LayerCompositeSettings& s) {
  return {s.offset_x,    s.offset_y, s.clip_left,    s.clip_top, s.clip_right,
          s.clip_bottom, s.mosaic,   s.mosaic_layer, s.origin_x, s.origin_y};
}

// The demo's frame resources at scale 1: a 256 x 224 canvas and the frame's other layers.
struct HostInkFrame {
  explicit HostInkFrame(const testing::DemoEdition& demo) : resources(demo.rom, demo.symbols, 1) {
    resources.canvas.resize(256, 224);
    std::fill(resources.canvas.pixels.begin(), resources.canvas.pixels.end(), uint8_t{5});
    resources.scene_layer.resize(256, 224);
    resources.scene_layer.set(10, 20, 9);
  }
  FrameResources resources;
  HostInkLayers layers;
};

TEST(HostInkGpu, AResidentSceneIsPlacedNotDrawn) {
  const testing::DemoEdition demo = testing::demo_edition(false);
  struct Row {
    const char* name;
    HostInkContext frame;
    bool preview_clip = false;
    bool world_capture = false;
    bool deferred_background = false;
    std::array<int32_t, 4> clip;  // left, top, right, bottom
  };
  constexpr int32_t kNone = std::numeric_limits<int32_t>::min();
  constexpr int32_t kAll = std::numeric_limits<int32_t>::max();
  const Row rows[] = {
      {.name = "plain", .frame = {.game_left = 0}, .clip = {kNone, kNone, kAll, kAll}},
      {.name = "preview window",
       .frame = {.game_left = 32},
       .preview_clip = true,
       .clip = {56, 24, 168, 112}},
      {.name = "end sequence",
       .frame = {.game_left = 0, .end_sequence_scene = true, .bg1_hofs = 8, .bg1_vofs = -4},
       .clip = {8, 20, 232, 212}},
      {.name = "world wanted",
       .frame = {.game_left = 0},
       .world_capture = true,
       .clip = {kNone, kNone, kAll, kAll}},
      {.name = "over a deferred background",
       .frame = {.game_left = 0},
       .deferred_background = true,
       .clip = {kNone, kNone, kAll, kAll}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HostInkFrame f(demo);
    FrameResources& r = f.resources;
    FrameValues values;
    if (row.deferred_background) {
      values.gpu.hud_recorder = false;
      r.recordings.begin_console_background(r, values, simulation::GameFlowState::kLevel);
      r.canvas.set(1, 1, 7);  // recorded into the background's commands, not drawn
      r.recordings.finish_console_background(r);
      r.canvas.set(2, 2, 7);  // drawn, and covered
    }
    f.layers.begin_frame(
        row.frame, false, false,
        {.scene_resident = true, .world_capture = row.world_capture, .recordings = &r.recordings});
    const std::vector<uint8_t> before = r.canvas.pixels;
    f.layers.compose_host_ink_layer(r.scene_layer, r.canvas, 3, 4, row.preview_clip, true);
    EXPECT_EQ(r.canvas.pixels, before) << "the scene is laid on by the window";
    const render::LayerCompositeSettings& kept = f.layers.resident_settings();
    EXPECT_EQ(composite_fields(kept),
              composite_fields(host_ink_settings(row.frame, 3, 4, row.preview_clip)));
    EXPECT_EQ((std::array{kept.clip_left, kept.clip_top, kept.clip_right, kept.clip_bottom}),
              row.clip);
    EXPECT_EQ(f.layers.world_capture().has_value(), row.world_capture);
    if (row.world_capture) {
      EXPECT_EQ(f.layers.world_capture()->pixels, before);
    }
    // The host-ink mask: what was drawn over the background before the scene.
    if (row.deferred_background) {
      ASSERT_EQ(f.layers.host_ink_mask().size(), r.canvas.pixels.size());
      EXPECT_EQ(f.layers.host_ink_mask()[2 * 256 + 2], 1);
      EXPECT_EQ(f.layers.host_ink_mask()[1 * 256 + 1], 0);
    } else {
      EXPECT_TRUE(f.layers.host_ink_mask().empty());
    }
    // The canvas records anew what goes over the scene.
    ASSERT_TRUE(r.canvas.coverage_enabled);
    EXPECT_EQ(std::count(r.canvas.coverage.begin(), r.canvas.coverage.end(), 1), 0);
    r.recordings.finish_layer_recordings(r);
  }
}

TEST(HostInkGpu, TheWorldIsCapturedForTheGpusTemporalRoadsAndTheCameraResponse) {
  const struct {
    const char* name;
    WorldCaptureInputs in;
    bool wanted;
  } rows[] = {
      {"nothing", {}, false},
      {"FSR1 on the native road", {.native_gpu_enabled = true, .fsr1 = true}, true},
      {"FSR1 without the native road", {.fsr1 = true}, false},
      {"TAA on the native road", {.native_gpu_enabled = true, .taa = true}, true},
      {"TAA without the native road", {.taa = true}, false},
      {"camera response", {.camera_response = true}, true},
      {"motion-blur capture", {.motion_blur_capture = true}, true},
      {"motion blur on the GPU renderer", {.gpu_renderer = true, .motion_blur = true}, true},
      {"live motion blur on the GPU renderer",
       {.gpu_renderer = true, .motion_blur_live = true},
       true},
      {"motion blur on the Software renderer",
       {.motion_blur = true, .motion_blur_live = true},
       false},
  };
  for (const auto& row : rows) EXPECT_EQ(world_capture_wanted(row.in), row.wanted) << row.name;
}

// A layer with its own commands: into the late layers' recording while the canvas records into
// it (traced), else replayed and composed at once; with nothing recorded and empty layers
// dropped, nothing happens at all.
TEST(HostInkGpu, ARecordedLayerGoesIntoTheCanvassRecordingOrIsReplayed) {
  const testing::DemoEdition demo = testing::demo_edition(false);
  const testing::ForcedTrace trace(kTraceGpu);
  for (const bool late : {true, false}) {
    SCOPED_TRACE(late ? "late layers" : "no recording");
    HostInkFrame f(demo);
    FrameResources& r = f.resources;
    render::Framebuffer portrait(224, 192, 1);
    render::RasterCommands commands(portrait.width, portrait.height);
    portrait.recorder = &commands;
    portrait.set(4, 6, 11);
    ASSERT_EQ(commands.commands.size(), 1u);
    if (late) r.recordings.begin_late_layers(r, simulation::TaviPpuState{});
    f.layers.begin_frame({}, false, false,
                         {.scene_resident = true, .drop_empty = true, .recordings = &r.recordings});
    diagnostics::ScopedCapture capture;
    f.layers.compose_host_ink_layer(portrait, r.canvas, 16, 16, false, false);
    const size_t at = static_cast<size_t>(22) * 256 + 20;
    if (late) {
      EXPECT_EQ(r.canvas.pixels[at], 5) << "recorded, not drawn";
      const render::GpuSceneRecording& recording = r.recordings.late_layers()->recording;
      ASSERT_EQ(recording.draws.size(), 1u);
      const auto& layer = std::get<render::GpuIndexedLayerDraw>(recording.draws[0]);
      EXPECT_EQ(composite_fields(layer.placement),
                composite_fields(host_ink_settings({}, 16, 16, false)));
      EXPECT_EQ(layer.commands->commands, commands.commands);
      EXPECT_EQ(layer.layer_scale, 1u);
      EXPECT_EQ(layer.target_scale, 1u);
      EXPECT_EQ(capture.lines(),
                std::vector<std::string>{"native-pipeline: GPU recorded host ink layer"});
    } else {
      EXPECT_EQ(r.canvas.pixels[at], 11) << "replayed and composed";
      EXPECT_TRUE(capture.lines().empty());
    }
    EXPECT_EQ(commands.commands.size(), 1u) << "the layer keeps its own commands";

    // An empty layer is dropped: nothing recorded, nothing drawn.
    commands.commands.clear();
    const std::vector<uint8_t> before = r.canvas.pixels;
    f.layers.compose_host_ink_layer(portrait, r.canvas, 16, 16, false, false);
    EXPECT_EQ(r.canvas.pixels, before);
    if (late) {
      EXPECT_EQ(r.recordings.late_layers()->recording.draws.size(), 1u);
    }
    r.recordings.finish_layer_recordings(r);
    EXPECT_EQ(r.recordings.late_layers() != nullptr, late) << "a late holder with a draw stays";
  }
}

TEST(HostInkGpu, AnEmptyLateRecordingIsDropped) {
  const testing::DemoEdition demo = testing::demo_edition(false);
  HostInkFrame f(demo);
  FrameResources& r = f.resources;
  r.recordings.begin_late_layers(r, simulation::TaviPpuState{});
  ASSERT_NE(r.recordings.late_layers(), nullptr);
  EXPECT_EQ(r.canvas.recorder, &r.recordings.late_layers()->raster);
  EXPECT_EQ(r.backgrounds.bindings[0].target, &r.canvas);
  r.recordings.begin_late_layers(r, simulation::TaviPpuState{});  // once per frame
  r.recordings.finish_layer_recordings(r);
  EXPECT_EQ(r.recordings.late_layers(), nullptr);
  EXPECT_EQ(r.canvas.recorder, nullptr);
  EXPECT_EQ(r.backgrounds.bindings[0].target, nullptr);

  // A pixel written into the canvas while it records makes a raster draw that keeps the holder.
  r.recordings.begin_late_layers(r, simulation::TaviPpuState{});
  r.canvas.set(3, 3, 4);
  r.recordings.finish_layer_recordings(r);
  ASSERT_NE(r.recordings.late_layers(), nullptr);
  EXPECT_EQ(r.recordings.late_layers()->recording.draws.size(), 1u);
  EXPECT_EQ(r.canvas.pixels[3 * 256 + 3], 5);
}

}  // namespace
}  // namespace zorvane::app
