// The scenery stage on a flight frame of the demo's first level, prepared the way the driver
// prepares it: ray-traced software shadows under the ship, and captures with the enhanced
// ground's terrain and with a space backdrop, checked against small golden pictures kept beside
// this test. The demo has no landscape of its own, so the frame's background is named through
// two extra background-list entries. After an intended change of the pictures, regenerate them
// with
//
//   ZORVANE_UPDATE_GOLDENS=1 build/test/tests/app/driver/scenery/zorvane_tests_app_driver_scenery
//       --gtest_filter='SceneryFlight.*'
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <lodepng.h>

#include "app/driver/frame/frame_composition.h"
#include "app/driver/frame/frame_preparation.h"
#include "app/driver/frame/frame_resources.h"
#include "app/driver/frame/presentation_symbols.h"
#include "app/driver/frame/scene_assembly.h"
#include "app/driver/scenery/scenery_stage.h"
#include "render/environment/environment_pass.h"
#include "tests/support/demo_game.h"
#include "tests/support/demo_scenery.h"
#include "tests/support/forced_trace.h"
#include "tests/support/temp_folder.h"

namespace zorvane::app {
namespace {

namespace fs = std::filesystem;
using simulation::GameFlowState;

constexpr uint8_t kFirstLevel = 11;  // LEVEL1_1 in the level select
using testing::kDemoDebrisBackground;
using testing::kDemoWaterBackground;

const testing::DemoEdition& edition() {
  return testing::demo_with_backgrounds();
}

class SceneryFlight : public ::testing::Test {
 protected:
  SceneryFlight()
      : demo_(edition(), testing::DemoSoundPorts::kConsoleEcho),
        symbols_(bind_presentation_symbols(edition().symbols, true, false)),
        resources_(edition().rom, edition().symbols, 1),
        preparation_(resources_, symbols_),
        scene_(resources_, symbols_),
        composer_(resources_, symbols_),
        request_(edition().symbols) {
    stage_.emplace(request_);
    demo_.launch_level(kFirstLevel, 100);
    for (int i = 0; i < 60; ++i) demo_.tick(0);
  }

  simulation::GameSimulation& game() { return demo_.game; }

  // The next prepared frame is the last of a one-frame test run.
  void make_final(std::optional<fs::path> mask = std::nullopt) {
    stage_.emplace(request_,
                   SceneryDiagnostics{.test_run = true, .frame_limit = 1, .shadow_mask = mask});
    frame_ = 0;
  }

  // Names the current background by its list entry; the map interpreter takes it on the next
  // tick.
  void show_background(uint16_t entry) {
    game().map_vm.bridge().write16(demo_.address("CURRENTBG"), entry);
    demo_.tick(0);
  }

  void prepare() {
    ASSERT_EQ(game().flow_state, GameFlowState::kLevel);
    game().renderer_mode = simulation::RendererMode::kSoftware;
    preparation_.prepare(game(), {.frame_number = frame_, .tick = 61, .canvas_width = 256});
    // Scene assembly with the scenery stage around the model draws, as the frame road calls it.
    const FrameValues& values = preparation_.values();
    scene_.draw_console_layers(game(), values, frame_);
    scene_.draw_dust(game(), values, false);
    scene_.gather_objects(game(), values, preparation_.ticks());
    const ModelPassScenery scenery = stage_->before_models(
        game(), values, symbols_, {.frame = frame_, .script_frame = frame_}, resources_);
    scene_.draw_models(game(), values, preparation_.ticks(), scenery);
    stage_->after_models(game(), values, symbols_, resources_);
    scene_.draw_overlays(game(), values, preparation_.ticks(), false);
    composer_.compose(game(), preparation_.values(), preparation_.ticks(), {},
                      stage_->environment(), *effects_);
    ++frame_;
  }

  // The composed frame through the console's palette (at full brightness), then the environment
  // pass.
  std::vector<uint8_t> presented() {
    const render::Framebuffer& canvas = resources_.canvas;
    std::vector<uint8_t> rgba(canvas.pixels.size() * 4);
    for (size_t i = 0; i < canvas.pixels.size(); ++i) {
      const render::Rgba8 c = preparation_.palette()[canvas.pixels[i]];
      rgba[4 * i] = c.r;
      rgba[4 * i + 1] = c.g;
      rgba[4 * i + 2] = c.b;
      rgba[4 * i + 3] = 255;
    }
    render::apply_environment(stage_->environment(), canvas, rgba, nullptr);
    return rgba;
  }

  testing::DemoGame demo_;
  PresentationSymbols symbols_;
  FrameResources resources_;
  FramePreparation preparation_;
  SceneAssembly scene_;
  FrameComposer composer_;
  std::unique_ptr<PresentationEffects> effects_ = std::make_unique<PresentationEffects>();
  SceneryRequest request_;
  std::optional<SceneryStage> stage_;
  uint64_t frame_ = 0;
};

void expect_golden(const std::string& name, const std::vector<uint8_t>& rgba, uint32_t width,
                   uint32_t height) {
  std::vector<uint8_t> rgb;
  for (size_t i = 0; i < rgba.size(); i += 4)
    rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
  const fs::path golden = fs::path(ZORVANE_GOLDEN_DIR) / (name + ".png");
  if (std::getenv("ZORVANE_UPDATE_GOLDENS") != nullptr) {
    ASSERT_EQ(lodepng::encode(golden.string(), rgb, width, height, LCT_RGB, 8), 0u);
    GTEST_SKIP() << "wrote " << golden;
  }
  std::vector<uint8_t> expected;
  unsigned w = 0;
  unsigned h = 0;
  ASSERT_EQ(lodepng::decode(expected, w, h, golden.string(), LCT_RGB, 8), 0u)
      << "cannot read " << golden << " (regenerate with ZORVANE_UPDATE_GOLDENS=1)";
  ASSERT_EQ(w, width);
  ASSERT_EQ(h, height);
  const auto differs = std::mismatch(expected.begin(), expected.end(), rgb.begin());
  if (differs.first != expected.end()) {
    const size_t pixel = static_cast<size_t>(differs.first - expected.begin()) / 3;
    FAIL() << name << ": first difference at (" << pixel % width << ", " << pixel / width << ")";
  }
}

uint64_t shadowed_texels(const ShadowFrame& shadows) {
  return static_cast<uint64_t>(std::count_if(shadows.mask().begin(), shadows.mask().end(),
                                             [](uint8_t texel) { return texel != 0; }));
}

TEST_F(SceneryFlight, SoftwareShadowsLieUnderTheShip) {
  game().software_shadows = true;
  // The ship flies low enough to cast a shadow.
  game().map_vm.bridge().write8(demo_.address("PLAYERFLYMODE"), 0x08);
  prepare();
  const ShadowFrame& shadows = stage_->shadows();
  ASSERT_TRUE(shadows.has_mask());
  const render::shadows::Camera& camera = shadows.camera();
  // The shadowed texels lie below the horizon, where the ship's shadow falls on the ground.
  uint64_t below_centre = 0;
  for (uint32_t y = 0; y < camera.height; ++y) {
    for (uint32_t x = 0; x < camera.width; ++x) {
      if (shadows.mask()[size_t{y} * camera.width + x] == 0) continue;
      if (y > camera.center_y) ++below_centre;
    }
  }
  EXPECT_GT(shadowed_texels(shadows), 0u);
  EXPECT_EQ(below_centre, shadowed_texels(shadows));
}

// The last frame of a test run with ZORVANE_TRACE_GPU: the shadowed texels by receiver, and the
// mask as a grey picture of the ray image.
TEST_F(SceneryFlight, TheFinalFrameTracesItsShadowReceiversAndWritesTheMask) {
  const testing::ForcedTrace trace(kTraceGpu);
  const testing::TempFolder folder;
  const fs::path path = folder.path() / "shadows" / "mask.bmp";
  game().software_shadows = true;
  game().map_vm.bridge().write8(demo_.address("PLAYERFLYMODE"), 0x08);
  make_final(path);
  diagnostics::ScopedCapture capture;
  prepare();
  const ShadowFrame& shadows = stage_->shadows();
  ASSERT_TRUE(shadows.has_mask());
  const ShadowReceivers receivers =
      classify_shadow_receivers(shadows.scene(), shadows.camera(), shadows.mask());
  EXPECT_EQ(receivers.ground + receivers.model, shadowed_texels(shadows));
  const std::vector<std::string> lines = capture.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), shadow_receivers_line(receivers)), 1);
  const uint32_t row_bytes = (3 * shadows.camera().width + 3) / 4 * 4;
  EXPECT_EQ(fs::file_size(path), 54u + row_bytes * shadows.camera().height);

  // Any other frame: no line.
  diagnostics::ScopedCapture later;
  prepare();
  EXPECT_TRUE(later.lines().empty());
}

TEST_F(SceneryFlight, AMaskThatCannotBeWrittenIsReportedOnceAndTheRunGoesOn) {
  const testing::ForcedTrace trace(kTraceGpu);
  const testing::TempFolder folder;
  const fs::path blocker = folder.write("blocker", std::vector<uint8_t>{1});
  game().software_shadows = true;
  game().map_vm.bridge().write8(demo_.address("PLAYERFLYMODE"), 0x08);
  make_final(blocker / "mask.bmp");
  diagnostics::ScopedCapture capture;
  for (int k = 0; k < 2; ++k) {
    frame_ = 0;
    prepare();
    EXPECT_TRUE(stage_->shadows().has_mask());
  }
  const std::vector<std::string> lines = capture.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.starts_with("warning: shadow mask capture failed: ");
                          }),
            1);
  EXPECT_EQ(
      std::count_if(lines.begin(), lines.end(),
                    [](const std::string& line) { return line.starts_with("shadow-receivers: "); }),
      2);
}

TEST_F(SceneryFlight, WithoutSoftwareShadowsNoMask) {
  prepare();
  EXPECT_FALSE(stage_->shadows().has_mask());
  EXPECT_TRUE(stage_->shadows().scene().triangles.empty());
}

TEST_F(SceneryFlight, SoftwareReflectionsOfTheModels) {
  game().reflective_surfaces = 2;
  prepare();
  PresentationEffects effects;
  stage_->present_into(effects);
  ASSERT_NE(effects.reflection.scene, nullptr);
  EXPECT_TRUE(effects.reflection.scene->built);
  EXPECT_FALSE(effects.reflection.scene->triangles.empty());
  // The reflected rays find the models by their colours.
  const auto& triangles = effects.reflection.scene->triangles;
  EXPECT_TRUE(std::all_of(triangles.begin(), triangles.end(),
                          [](const render::shadows::Triangle& t) { return t.coloured; }));
  EXPECT_EQ(effects.reflection.settings.strength, 40u);
  EXPECT_EQ(effects.reflection.settings.quality, 2u);
  EXPECT_EQ(effects.reflection.settings.offset_y, preparation_.values().geometry.viewport_y);
  EXPECT_EQ(effects.surfaces.buffer, &resources_.surfaces);
  EXPECT_EQ(effects.shadow_mask, nullptr);
}

TEST_F(SceneryFlight, TerrainUnderTheEnhancedGround) {
  game().set_environment({1, 1, 0, 0, 0, 0});  // enhanced ground, grass
  show_background(kDemoWaterBackground);
  // The ground 120 units below the ship (the demo keeps it at the ship's own height).
  game().map_vm.bridge().write16(demo_.address("SHADOWHEIGHT"), 135);
  make_final();
  prepare();
  EXPECT_EQ(stage_->environment().kind, 2u);
  EXPECT_GT(stage_->terrain_patches(), 0u);
  // The run's last frame keeps its terrain for the end-of-run line.
  ASSERT_TRUE(stage_->terrain_record());
  EXPECT_EQ(stage_->terrain_record()->material, 1u);
  EXPECT_EQ(stage_->terrain_record()->patches, stage_->terrain_patches());
  EXPECT_EQ(stage_->terrain_record()->submissions, stage_->terrain_patches());
  expect_golden("flight_terrain", presented(), resources_.canvas.width, resources_.canvas.height);
}

TEST_F(SceneryFlight, SpaceBackdropBehindTheFlight) {
  game().set_environment({0, 0, 0, 1, 0, 0});  // enhanced sky
  show_background(kDemoDebrisBackground);
  make_final();
  prepare();
  EXPECT_EQ(request_.picture_index(stage_->environment()), 20u);
  EXPECT_EQ(stage_->terrain_patches(), 0u);
  EXPECT_FALSE(stage_->terrain_record());
  expect_golden("flight_backdrop", presented(), resources_.canvas.width, resources_.canvas.height);
}

}  // namespace
}  // namespace zorvane::app
