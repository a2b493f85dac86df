// Frames of the demo recorded for the GPU, with a window that refuses the recorded scene: each is
// replayed on the CPU, with its console layers restored from the deferred background and its
// overlay layers replayed from their commands, and must be the very frame the software road
// draws. The recordings themselves: their kinds in painter order, the HUD layer's recorder, and a
// recording call that fails costing one frame only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "app/driver/frame/gpu_trace_switch.h"
#include "app/driver/frame/visible_objects.h"
#include "diagnostics/trace.h"
#include "tests/app/driver/frame/recorded_frame_kit.h"
#include "tests/support/demo_game.h"
#include "tests/support/forced_trace.h"

namespace zorvane::app {
namespace {

using simulation::GameFlowState;
using testing::DemoGame;
using testing::DemoSoundPorts;

constexpr uint8_t kFirstLevel = 11;  // LEVEL1_1 in the level select
constexpr size_t kModelRecord = 0;
constexpr size_t kRasterRecord = 1;
constexpr size_t kDustRecord = 3;
constexpr size_t kBackgroundRecord = 6;

// A flight frame of the first level with a wingman's radio call on screen.
void fly_to_a_radio_call(DemoGame& run) {
  run.launch_level(kFirstLevel, 100);
  run.tick_until(
      400, [](int) { return uint16_t{0}; }, [&] { return run.game.dialogue_state().visible; });
  // The demo's first level flies over the ground grid: space dust is asked for here instead.
  run.set_byte("DOTSFLAG", 0x80);
  run.tick(0);
}

struct Screen {
  const char* name;
  bool ov = false;
  const char* start_map = "BOOT";
  uint32_t canvas_width = 256;
  std::function<void(DemoGame&)> reach;
  GameFlowState flow = GameFlowState::kLevel;
};

const Screen kScreens[] = {
    {.name = "title",
     .start_map = "TITLEMAP",
     .reach =
         [](DemoGame& run) {
           run.tick_until(
               40, [](int) { return uint16_t{0}; }, [] { return false; });
         },
     .flow = GameFlowState::kTitle},
    {.name = "flight with models, dust, the radio box and the meters",
     .reach = fly_to_a_radio_call},
    {.name = "results screen",
     .start_map = "LEVEL1_1",
     .reach =
         [](DemoGame& run) {
           run.game.set_god_mode(true);
           run.game.start_map_at(run.address("LEVEL1_1_EXIT"));
           run.tick_until(
               400, [](int) { return uint16_t{0}; },
               [&] { return run.game.flow_state == GameFlowState::kStageResults; });
           for (int i = 0; i < 40; ++i) run.tick(0);
         },
     .flow = GameFlowState::kStageResults},
    {.name = "controls screen's 3D preview",
     .start_map = "CONTMAP",
     .reach =
         [](DemoGame& run) {
           for (int i = 0; i < 40; ++i) run.tick(0);
         },
     .flow = GameFlowState::kControlsTestFlight},
    {.name = "OV title with margins",
     .ov = true,
     .start_map = "TITLEMAP",
     .canvas_width = 320,
     .reach =
         [](DemoGame& run) {
           for (int i = 0; i < 40; ++i) run.tick(0);
         },
     .flow = GameFlowState::kTitle},
};

// The renderer modes a frame is recorded in: GPU at scale 1, GPU FAST (whose HUD layer records
// its raster work too) at scale 2.
struct RecordedMode {
  const char* name;
  uint8_t gpu_renderer;
  simulation::RenderScale scale;
};
const RecordedMode kModes[] = {{"GPU", 0, simulation::RenderScale::kScale1},
                               {"GPU FAST at scale 2", 1, simulation::RenderScale::kScale2}};

TEST(RecordedFrames, ARefusedSceneIsReplayedIntoTheSoftwareRoadsFrame) {
  for (const Screen& screen : kScreens) {
    SCOPED_TRACE(screen.name);
    const testing::DemoEdition demo = testing::demo_edition(screen.ov);
    DemoGame run(demo, DemoSoundPorts::kConsoleEcho, screen.start_map);
    screen.reach(run);
    simulation::GameSimulation& game = run.game;
    ASSERT_EQ(game.flow_state, screen.flow);
    game.renderer_mode = simulation::RendererMode::kGpu;
    for (const RecordedMode& mode : kModes) {
      SCOPED_TRACE(mode.name);
      game.gpu_renderer = mode.gpu_renderer;
      game.render_scale = mode.scale;
      const FrameRequest request{.tick = 1, .canvas_width = screen.canvas_width};
      FakeGpuRoad software = software_road();
      DemoFrames drawn(demo, screen.ov);
      ASSERT_TRUE(drawn.draw(game, request, software));
      EXPECT_FALSE(drawn.preparation.values().gpu.gpu_recording);

      FakeGpuRoad refusing = refusing_road();
      DemoFrames recorded(demo, screen.ov);
      ASSERT_TRUE(recorded.assemble(game, request, refusing));
      const FrameValues& values = recorded.preparation.values();
      ASSERT_TRUE(values.gpu.gpu_recording);
      ASSERT_TRUE(values.gpu.gpu_background);
      // The console layers went into the deferred background; the portrait and message layers
      // (and in GPU FAST the HUD layer) recorded their raster work.
      const DeferredBackground* background = recorded.resources.recordings.background();
      ASSERT_NE(background, nullptr);
      const std::vector<size_t> kinds = record_kinds(background->recording);
      EXPECT_NE(std::find(kinds.begin(), kinds.end(), kBackgroundRecord), kinds.end());
      EXPECT_NE(recorded.resources.portrait_layer.recorder, nullptr);
      EXPECT_NE(recorded.resources.message_layer.recorder, nullptr);
      EXPECT_EQ(recorded.resources.hud_layer.recorder != nullptr, mode.gpu_renderer != 0);

      ASSERT_TRUE(recorded.compose(game, refusing));
      EXPECT_EQ(refusing.submissions, 1);
      EXPECT_FALSE(recorded.composer.scene_resident());
      EXPECT_EQ(recorded.resources.recordings.background(), nullptr) << "restored and gone";

      const std::optional<std::string> difference =
          canvas_difference(drawn.resources.canvas, recorded.resources.canvas);
      EXPECT_FALSE(difference) << *difference;
      EXPECT_EQ(drawn.composer.palette(), recorded.composer.palette());
    }
  }
}

// With the isolated layers on, their raster work goes into holders of their own instead of the
// layers; the window replays each holder into its layer's place, and that must give the layers
// the software road draws. The canvases stay the software road's too. The demo's screens show no
// mode 3 picture, whose layer 2 goes into the first isolated layer: the picture unit is switched
// to it before the frame is drawn, with layer 2 showing layer 1's map and tiles and layers 1 and
// 2 and the sprites on the main screen.
TEST(RecordedFrames, TheIsolatedRecordingsReplayIntoTheSoftwareRoadsIsolatedLayers) {
  size_t isolated_draws = 0;
  size_t isolated_pixels = 0;  // drawn by the software road
  for (const Screen& screen : kScreens) {
    SCOPED_TRACE(screen.name);
    const testing::DemoEdition demo = testing::demo_edition(screen.ov);
    DemoGame run(demo, DemoSoundPorts::kConsoleEcho, screen.start_map);
    screen.reach(run);
    simulation::GameSimulation& game = run.game;
    simulation::Wdc65816& console = game.map_vm.bridge();
    const simulation::TaviPpuState& ppu = console.ppu_state();
    const auto layer1_tiles = static_cast<uint8_t>(ppu.bg1_char_base >> 12);
    console.write8(0x2108, static_cast<uint8_t>((ppu.bg1_map_base >> 8) | ppu.bg1_map_size));
    console.write8(0x210B, static_cast<uint8_t>(layer1_tiles | (layer1_tiles << 4)));
    console.write8(0x2105, 3);
    console.write8(0x212C, 0x13);
    ASSERT_EQ(ppu.bg_mode, 3);
    game.renderer_mode = simulation::RendererMode::kGpu;
    const FrameRequest request{
        .tick = 1, .canvas_width = screen.canvas_width, .isolated_layers = true};
    FakeGpuRoad software = software_road();
    DemoFrames drawn(demo, screen.ov);
    ASSERT_TRUE(drawn.draw(game, request, software));
    EXPECT_EQ(drawn.resources.recordings.isolated(0), nullptr);

    FakeGpuRoad refusing = refusing_road();
    DemoFrames recorded(demo, screen.ov);
    ASSERT_TRUE(recorded.draw(game, request, refusing));
    const std::optional<std::string> canvas =
        canvas_difference(drawn.resources.canvas, recorded.resources.canvas);
    EXPECT_FALSE(canvas) << *canvas;

    const render::Framebuffer* drawn_layers[] = {&drawn.resources.isolated_layer_a,
                                                 &drawn.resources.isolated_layer_b};
    const render::Framebuffer* recorded_layers[] = {&recorded.resources.isolated_layer_a,
                                                    &recorded.resources.isolated_layer_b};
    for (size_t k = 0; k < 2; ++k) {
      SCOPED_TRACE(k);
      const DeferredBackground* holder = recorded.resources.recordings.isolated(k);
      ASSERT_NE(holder, nullptr);
      EXPECT_EQ(recorded.effects->isolated_recordings[k], &holder->recording);
      EXPECT_EQ(recorded.effects->overlay_layers[k].frame, recorded_layers[k]);
      isolated_draws += holder->recording.draws.size();
      isolated_pixels += static_cast<size_t>(std::count_if(drawn_layers[k]->pixels.begin(),
                                                           drawn_layers[k]->pixels.end(),
                                                           [](uint8_t p) { return p != 0; }));
      render::Framebuffer replayed = *recorded_layers[k];
      holder->recording.replay(replayed, nullptr);
      const std::optional<std::string> layer = canvas_difference(*drawn_layers[k], replayed);
      EXPECT_FALSE(layer) << *layer;
    }
  }
  EXPECT_GT(isolated_draws, 0u) << "some screen records into an isolated layer";
  EXPECT_GT(isolated_pixels, 0u) << "and the software road draws something there";
}

// The flight frame's scene recording in painter order: the dust first, then one model per drawn
// object in the visible list's order, each naming its object.
TEST(RecordedFrames, AFlightFramesRecordsComeInPainterOrder) {
  const testing::ForcedTrace trace(kTraceGpu);
  const testing::DemoEdition demo = testing::demo_edition(false);
  DemoGame run(demo, DemoSoundPorts::kConsoleEcho);
  fly_to_a_radio_call(run);
  simulation::GameSimulation& game = run.game;
  game.renderer_mode = simulation::RendererMode::kGpu;
  FakeGpuRoad road = refusing_road();
  DemoFrames frames(demo, false);
  diagnostics::ScopedCapture capture;
  ASSERT_TRUE(frames.assemble(game, {.tick = 1, .canvas_width = 256}, road));

  std::vector<uint16_t> drawn;  // the objects with a model of their own
  for (const VisibleObject& entry : frames.resources.visible_objects) {
    const ObjectDrawFields o = object_draw_fields(game.pool.at(entry.handle));
    const uint8_t no_model = draw_flag::kFlat | draw_flag::kText | draw_flag::kParticles;
    if ((o.draw_flags & no_model) == 0 && o.shape != 0) drawn.push_back(entry.handle);
  }
  ASSERT_GE(drawn.size(), 2u);
  std::vector<size_t> expected{kDustRecord};
  expected.insert(expected.end(), drawn.size(), kModelRecord);
  const render::GpuSceneRecording& scene = frames.resources.recordings.scene();
  EXPECT_EQ(record_kinds(scene), expected);
  std::vector<uint16_t> slots;
  for (const render::GpuDrawRecord& record : scene.draws) {
    const auto* model = std::get_if<render::GpuModelDraw>(&record);
    if (model == nullptr) continue;
    ASSERT_TRUE(model->identity);
    EXPECT_EQ(model->identity->generation, game.pool.generation(model->identity->slot));
    EXPECT_FALSE(model->world_model);
    EXPECT_EQ(model->temporal_camera, 1) << "seen by the world camera";
    EXPECT_EQ(model->settings.scale, frames.resources.scene_layer.scale);
    slots.push_back(model->identity->slot);
  }
  EXPECT_EQ(slots, drawn);
  const std::vector<std::string> lines = capture.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "GPU dust recorded"), 1);

  // A model drawn in software between two records lands in a raster batch between them.
  ASSERT_TRUE(frames.compose(game, road));
  EXPECT_EQ(road.submitted_draws, scene.draws.size());
  EXPECT_EQ(road.last_sizes, (SceneSubmission{.width = 256,
                                              .height = 224,
                                              .canvas_width = 256,
                                              .canvas_height = 224,
                                              .canvas_scale = 1,
                                              .layer_scale = 1}));
}

// What a recorded frame traces as it records, screen by screen: the space dust, the ground's
// connected grid (the enhanced edition's grid lines over a ground level's dots) and the controls
// screen's player, recorded apart and appended last. Each frame, replayed, is still the software
// road's.
TEST(RecordedFrames, RecordedPiecesAreTraced) {
  const struct {
    const char* name;
    bool ov;
    const char* start_map;
    std::function<void(DemoGame&)> reach;
    const char* line;
  } rows[] = {
      {"space dust", false, "BOOT", fly_to_a_radio_call, "GPU dust recorded"},
      {"connected grid", true, "LEVEL1_1",
       [](DemoGame& run) {
         for (int i = 0; i < 60; ++i) run.tick(0);
         run.set_byte("DOTSFLAG", 0x01);
         run.set_byte("M_GRIDLINES", 1);
       },
       "GPU connected grid recorded"},
      {"controls player", false, "CONTMAP",
       [](DemoGame& run) {
         for (int i = 0; i < 40; ++i) run.tick(0);
         // The demo's turning ship is no player's: made the player's, it goes into the text
         // layer.
         for (const uint16_t handle : run.game.pool.active_handles()) {
           if (object_draw_fields(run.game.pool.at(handle)).shape != 0) {
             run.game.player_handle = handle;
           }
         }
         ASSERT_NE(run.game.player_handle, 0);
       },
       "GPU Controls player layer recorded"},
  };
  const testing::ForcedTrace trace(kTraceGpu);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const testing::DemoEdition demo = testing::demo_edition(row.ov);
    DemoGame run(demo, DemoSoundPorts::kConsoleEcho, row.start_map);
    row.reach(run);
    simulation::GameSimulation& game = run.game;
    game.renderer_mode = simulation::RendererMode::kGpu;
    const FrameRequest request{.tick = 1, .canvas_width = 256};
    FakeGpuRoad refusing = refusing_road();
    DemoFrames recorded(demo, row.ov);
    std::vector<std::string> lines;
    {
      diagnostics::ScopedCapture capture;
      ASSERT_TRUE(recorded.draw(game, request, refusing));
      lines = capture.lines();
    }
    EXPECT_EQ(std::count(lines.begin(), lines.end(), row.line), 1);

    FakeGpuRoad software = software_road();
    DemoFrames drawn(demo, row.ov);
    ASSERT_TRUE(drawn.draw(game, request, software));
    const std::optional<std::string> difference =
        canvas_difference(drawn.resources.canvas, recorded.resources.canvas);
    EXPECT_FALSE(difference) << *difference;
  }
}

// The HUD layer records its raster work only in GPU FAST and MODERN, and not with the test
// switch that keeps it drawn; the portrait and message layers record theirs whenever the console
// layers are recorded.
TEST(RecordedFrames, TheHudRecorderIsAttachedInTheFastGpuModesOnly) {
  const struct {
    simulation::RendererMode renderer;
    uint8_t gpu_renderer;
    bool unrecorded_hud;
    bool hud;
    bool others;
  } rows[] = {
      {simulation::RendererMode::kSoftware, 1, false, false, false},
      {simulation::RendererMode::kGpu, 0, false, false, true},
      {simulation::RendererMode::kGpu, 1, false, true, true},
      {simulation::RendererMode::kGpu, 2, false, true, true},
      {simulation::RendererMode::kGpu, 1, true, false, true},
  };
  const testing::DemoEdition demo = testing::demo_edition(false);
  DemoGame run(demo, DemoSoundPorts::kConsoleEcho);
  fly_to_a_radio_call(run);
  simulation::GameSimulation& game = run.game;
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(
        std::make_tuple(static_cast<int>(row.renderer), row.gpu_renderer, row.unrecorded_hud)));
    game.renderer_mode = row.renderer;
    game.gpu_renderer = row.gpu_renderer;
    FakeGpuRoad road = refusing_road();
    DemoFrames frames(demo, false);
    ASSERT_TRUE(frames.assemble(
        game,
        {.tick = 1, .canvas_width = 256, .gpu_switches = {.unrecorded_hud = row.unrecorded_hud}},
        road));
    EXPECT_EQ(frames.resources.hud_layer.recorder != nullptr, row.hud);
    EXPECT_EQ(frames.resources.portrait_layer.recorder != nullptr, row.others);
    EXPECT_EQ(frames.resources.message_layer.recorder != nullptr, row.others);
  }
}

// A recording call that fails (here through the test seam, on the run's fifth append) costs its
// frame and nothing more: one warning, and from the next frame on the run draws in software.
TEST(RecordedFrames, AFailedRecordingCostsOneFrame) {
  const testing::DemoEdition demo = testing::demo_edition(false);
  DemoGame run(demo, DemoSoundPorts::kConsoleEcho);
  fly_to_a_radio_call(run);
  simulation::GameSimulation& game = run.game;
  game.renderer_mode = simulation::RendererMode::kGpu;
  FakeGpuRoad road = refusing_road();
  DemoFrames frames(demo, false);
  frames.resources.recordings.fail_on_append = 5;
  diagnostics::ScopedCapture capture;
  EXPECT_FALSE(frames.draw(game, {.tick = 1, .canvas_width = 256}, road));
  EXPECT_TRUE(frames.resources.recordings.raster_failed());
  for (const render::Framebuffer* layer :
       {&frames.resources.canvas, &frames.resources.scene_layer, &frames.resources.portrait_layer,
        &frames.resources.message_layer, &frames.resources.hud_layer}) {
    EXPECT_EQ(layer->recorder, nullptr) << "no layer keeps a recorder of the dropped frame";
  }

  run.tick(0);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    const FrameRequest request{
        .frame_number = static_cast<uint64_t>(frame + 1), .tick = 1, .canvas_width = 256};
    frames.preparation.start_ticks(game);  // this tick's values on both sides, as in `drawn`
    ASSERT_TRUE(frames.draw(game, request, road));
    EXPECT_FALSE(frames.preparation.values().gpu.gpu_recording);
    FakeGpuRoad software = software_road();
    DemoFrames drawn(demo, false);
    ASSERT_TRUE(drawn.draw(game, request, software));
    const std::optional<std::string> difference =
        canvas_difference(drawn.resources.canvas, frames.resources.canvas);
    EXPECT_FALSE(difference) << *difference;
  }
  EXPECT_EQ(road.submissions, 0);
  const std::vector<std::string> lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("warning: GPU frame recording failed")) << lines[0];
  // The run's raster state changed once: one line, not one per frame after it.
  EXPECT_EQ(lines[1], "native-raster: ");
}

// A scene the window's road takes stays on the GPU: the canvas gets the layers around it, the
// console layers over the enhanced HUD are recorded late (layer 1 as a layer record, the HUD
// sprites as raster work), and the deferred background waits for the window with the pixels it
// must not restore.
TEST(RecordedFrames, ASceneTheRoadTakesLeavesItsLateLayersToTheWindow) {
  const testing::DemoEdition demo = testing::demo_edition(true);
  DemoGame run(demo, DemoSoundPorts::kConsoleEcho, "LEVEL1_1");
  for (int i = 0; i < 60; ++i) run.tick(0);
  simulation::GameSimulation& game = run.game;
  ASSERT_EQ(game.flow_state, GameFlowState::kLevel);
  game.paused = true;  // layer 1 shows through its black colours while paused
  game.renderer_mode = simulation::RendererMode::kGpu;
  FakeGpuRoad taking(true, true);
  DemoFrames frames(demo, true);
  ASSERT_TRUE(frames.draw(game, {.tick = 1, .canvas_width = 256}, taking));
  EXPECT_EQ(taking.submissions, 1);
  const FrameComposer& composer = frames.composer;
  ASSERT_TRUE(composer.scene_resident());
  const NativeLateMembers& native = composer.native_members();
  ASSERT_NE(native.late_layers, nullptr);
  const std::vector<size_t> late = record_kinds(*native.late_layers);
  EXPECT_EQ(late.front(), kBackgroundRecord) << "layer 1, see-through";
  EXPECT_NE(std::find(late.begin(), late.end(), kRasterRecord), late.end()) << "HUD sprites";
  const auto& layer1 = std::get<render::GpuBackgroundDraw>(native.late_layers->draws.front());
  EXPECT_EQ(layer1.settings.mode, 1u);
  EXPECT_TRUE(layer1.settings.transparent_black);
  EXPECT_TRUE(layer1.settings.mosaic_clip);
  ASSERT_NE(native.deferred_background, nullptr) << "left for the window";
  EXPECT_EQ(native.background_restore.size(), frames.resources.canvas.pixels.size());
  EXPECT_FALSE(native.native_world_frame);
  EXPECT_FALSE(native.margin_stars);
  // The scene layer was not replayed: its picture is the GPU's.
  const render::Framebuffer& scene = frames.resources.scene_layer;
  EXPECT_EQ(std::count(scene.pixels.begin(), scene.pixels.end(), 0), scene.pixels.size());
}

}  // namespace
}  // namespace zorvane::app
