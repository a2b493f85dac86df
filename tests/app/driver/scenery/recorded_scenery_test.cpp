// The scenery of a flight frame recorded for the GPU: the enhanced ground's terrain recorded in
// batches (one model each) or patch by patch, and the shadow casters a recorded frame takes from
// its records, since none of its models was drawn into the caster scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/driver/frame/frame_composition.h"
#include "app/driver/frame/frame_preparation.h"
#include "app/driver/frame/frame_resources.h"
#include "app/driver/frame/presentation_symbols.h"
#include "app/driver/frame/scene_assembly.h"
#include "app/driver/scenery/scenery_stage.h"
#include "diagnostics/trace.h"
#include "tests/app/driver/frame/recorded_frame_kit.h"
#include "tests/app/driver/scenery/fake_ray_window.h"
#include "tests/app/driver/scenery/scenery_frames_kit.h"
#include "tests/support/demo_game.h"
#include "tests/support/demo_scenery.h"
#include "tests/support/forced_trace.h"

namespace zorvane::app {
namespace {

constexpr uint8_t kLevelOne = 11;  // LEVEL1_1 in the level select

class RecordedScenery : public ::testing::Test {
 protected:
  RecordedScenery()
      : demo_(testing::demo_with_backgrounds(), testing::DemoSoundPorts::kConsoleEcho) {
    demo_.launch_level(kLevelOne, 100);
    for (int i = 0; i < 60; ++i) demo_.tick(0);
    game().renderer_mode = simulation::RendererMode::kGpu;
  }
  simulation::GameSimulation& game() { return demo_.game; }

  // The enhanced ground's grass 120 units below the ship, under the demo's water background.
  void grass_ground() {
    game().set_environment({1, 1, 0, 0, 0, 0});
    game().map_vm.bridge().write16(demo_.address("CURRENTBG"), testing::kDemoWaterBackground);
    demo_.tick(0);
    game().map_vm.bridge().write16(demo_.address("SHADOWHEIGHT"), 135);
  }

  testing::DemoGame demo_;
};

TEST_F(RecordedScenery, TheTerrainIsRecordedInBatchesOrOneModelPerPatch) {
  grass_ground();
  const testing::DemoEdition& demo = testing::demo_with_backgrounds();
  FakeGpuRoad software = software_road();
  SceneryFrames drawn(demo);
  drawn.draw(game(), software);
  const size_t patches = drawn.stage.terrain_patches();
  ASSERT_GT(patches, 1u);

  for (const bool unbatched : {false, true}) {
    SCOPED_TRACE(unbatched ? "unbatched" : "batched");
    FakeGpuRoad refusing = refusing_road();
    SceneryDiagnostics final_frame;  // the run's last frame keeps its terrain record
    final_frame.test_run = true;
    final_frame.frame_limit = 1;
    SceneryFrames recorded(demo, final_frame);
    recorded.draw(game(), refusing, {.unbatched_terrain = unbatched});
    ASSERT_TRUE(recorded.preparation.values().gpu.gpu_recording);
    EXPECT_EQ(recorded.stage.terrain_patches(), patches);
    ASSERT_TRUE(recorded.stage.terrain_record());
    const size_t submissions = recorded.stage.terrain_record()->submissions;
    EXPECT_EQ(recorded.terrain_records(), submissions);
    if (unbatched) {
      EXPECT_EQ(submissions, patches);
    } else {
      EXPECT_LT(submissions, patches) << "several patches to a batch";
      EXPECT_GE(submissions, 1u);
    }
    // Either way the replay is the software road's picture.
    const std::optional<std::string> difference =
        canvas_difference(drawn.resources.canvas, recorded.resources.canvas);
    EXPECT_FALSE(difference) << *difference;
  }
}

// The triangles of a caster scene, corner by corner.
std::vector<double> caster_corners(const render::shadows::Scene& scene) {
  std::vector<double> corners;
  for (const render::shadows::Triangle& t : scene.triangles) {
    for (const render::shadows::Vec3& p : {t.a, t.b, t.c})
      corners.insert(corners.end(), {p.x, p.y, p.z});
  }
  return corners;
}

// Ray-traced shadows of a recorded frame: its model records give the caster scene the triangles
// the software road's model draws add.
TEST_F(RecordedScenery, ARecordedFramesCastersComeFromItsRecords) {
  game().ray_tracing = true;
  game().map_vm.bridge().write8(demo_.address("PLAYERFLYMODE"), 0x08);
  const testing::DemoEdition& demo = testing::demo_with_backgrounds();
  SceneryDiagnostics portable;
  portable.force_portable_shadows = true;
  FakeGpuRoad software = software_road();
  SceneryFrames drawn(demo, portable);
  drawn.draw(game(), software);
  ASSERT_TRUE(drawn.stage.needs().ray_shadows);
  const std::vector<double> expected = caster_corners(drawn.stage.shadows().scene());
  ASSERT_FALSE(expected.empty());

  FakeGpuRoad refusing = refusing_road();
  SceneryFrames recorded(demo, portable);
  recorded.draw(game(), refusing);
  ASSERT_TRUE(recorded.preparation.values().gpu.gpu_recording);
  EXPECT_EQ(caster_corners(recorded.stage.shadows().scene()), expected);
  EXPECT_TRUE(recorded.resources.recordings.resident_casters_permitted());
  EXPECT_FALSE(drawn.resources.recordings.resident_casters_permitted())
      << "a model drawn in software into the caster scene withdraws the permission";
}

// A forced-portable test run on the GPU renderer: the window's portable pass leaves the mask
// resident, and the run's last frame checks it against the CPU's mask of the same scene.
TEST_F(RecordedScenery, AResidentPortableMaskIsCheckedAgainstTheCpus) {
  game().ray_tracing = true;
  game().map_vm.bridge().write8(demo_.address("PLAYERFLYMODE"), 0x08);
  const testing::ForcedTrace gpu_trace(kTraceGpu);
  const testing::ForcedTrace reference(kShadowReference);
  SceneryDiagnostics final_frame;
  final_frame.test_run = true;
  final_frame.frame_limit = 1;
  final_frame.force_portable_shadows = true;
  testing::FakeRayWindow window;
  FakeGpuRoad refusing = refusing_road();
  SceneryFrames recorded(testing::demo_with_backgrounds(), final_frame);
  recorded.stage.attach_ray_window(&window);
  diagnostics::ScopedCapture capture;
  recorded.draw(game(), refusing);
  EXPECT_TRUE(window.shadow_calls.empty()) << "the request waits for the scene's submission";
  ASSERT_TRUE(recorded.stage.select_shadow_pass(recorded.resources, false, false));

  const ShadowFrame& shadows = recorded.stage.shadows();
  EXPECT_EQ(shadows.status(), "GPU resident compute shadows");
  ASSERT_TRUE(shadows.gpu_mask());
  ASSERT_EQ(window.shadow_calls.size(), 1u);
  EXPECT_FALSE(window.shadow_calls[0].hardware);
  ASSERT_TRUE(shadows.has_mask()) << "the resident mask is read back for the check";
  EXPECT_EQ(shadows.mask(), *window.mono_mask);
  recorded.stage.present_into(*recorded.effects);
  EXPECT_EQ(recorded.effects->shadow_owner, window.shadow_owner(RaySlot::kMono));
  EXPECT_EQ(recorded.effects->shadow_mask, nullptr);

  std::vector<std::string> reference_lines;
  for (const std::string& line : capture.lines()) {
    if (line.find("reference: differing=") != std::string::npos) reference_lines.push_back(line);
  }
  ASSERT_EQ(reference_lines.size(), 4u);
  EXPECT_TRUE(reference_lines[0].starts_with("shadow-reference: differing="));
  // The portable pass aims its light samples in single precision: at most a few edge texels of
  // the shadow differ from the CPU's.
  const size_t slash = reference_lines[0].find('/');
  const uint64_t differing = std::stoull(reference_lines[0].substr(28, slash - 28));
  const uint64_t shadowed = static_cast<uint64_t>(std::count_if(
      shadows.mask().begin(), shadows.mask().end(), [](uint8_t texel) { return texel != 0; }));
  ASSERT_GT(shadowed, 0u);
  EXPECT_LE(differing * 20, shadowed) << reference_lines[0];
  std::cout << reference_lines[0] << " shadowed=" << shadowed << "\n";
}

// The development switches that take GPU shadow back ends away, on a recorded flight frame.
TEST_F(RecordedScenery, SwitchedOffBackEndsAreNotAsked) {
  game().ray_tracing = true;
  game().map_vm.bridge().write8(demo_.address("PLAYERFLYMODE"), 0x08);
  struct Case {
    const char* name;
    bool disable_dxr;
    bool disable_portable;
    std::string status;
    std::vector<bool> hardware;  // of the window's shadow submissions
  };
  const Case cases[] = {
      {"every back end", false, false, "GPU-resident Metal hardware rays", {true}},
      {"hardware rays", true, false, "GPU resident compute shadows", {false}},
      {"portable shadows", false, true, "GPU-resident Metal hardware rays", {true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneryDiagnostics portable;
    portable.force_portable_shadows = true;
    portable.disable_dxr = c.disable_dxr;
    portable.disable_portable_shadows = c.disable_portable;
    testing::FakeRayWindow window;
    window.metal = true;
    window.hardware_shadows = true;
    FakeGpuRoad refusing = refusing_road();
    SceneryFrames recorded(testing::demo_with_backgrounds(), portable);
    recorded.stage.attach_ray_window(&window);
    recorded.draw(game(), refusing);
    ASSERT_TRUE(recorded.stage.select_shadow_pass(recorded.resources, false, false));
    EXPECT_EQ(recorded.stage.shadows().status(), c.status);
    std::vector<bool> hardware;
    for (const testing::ShadowCall& call : window.shadow_calls) hardware.push_back(call.hardware);
    EXPECT_EQ(hardware, c.hardware);
  }
  // Both off: the CPU traces the mask.
  SceneryDiagnostics portable;
  portable.force_portable_shadows = true;
  portable.disable_dxr = true;
  portable.disable_portable_shadows = true;
  testing::FakeRayWindow window;
  FakeGpuRoad refusing = refusing_road();
  SceneryFrames recorded(testing::demo_with_backgrounds(), portable);
  recorded.stage.attach_ray_window(&window);
  recorded.draw(game(), refusing);
  ASSERT_TRUE(recorded.stage.select_shadow_pass(recorded.resources, false, false));
  EXPECT_EQ(recorded.stage.shadows().status(), "CPU shadows: Portable compute shadows");
  EXPECT_TRUE(window.shadow_calls.empty());
  recorded.stage.present_into(*recorded.effects);
  EXPECT_EQ(recorded.effects->shadow_mask, &recorded.stage.shadows().mask());
  EXPECT_FALSE(recorded.effects->shadow_owner);
}

// Hardware rays over the casters the GPU scene left resident: the CPU gathers the recorded
// casters only when the fog traces them too.
TEST_F(RecordedScenery, ResidentCastersLeaveTheCpuSceneToTheFog) {
  game().ray_tracing = true;
  game().map_vm.bridge().write8(demo_.address("PLAYERFLYMODE"), 0x08);
  for (const uint32_t fog : {0U, 1U}) {
    SCOPED_TRACE(fog);
    game().volumetric_fog = static_cast<uint8_t>(fog);
    testing::FakeRayWindow window;
    window.metal = true;
    window.hardware_shadows = true;
    window.resident_casters = 30;
    FakeGpuRoad refusing = refusing_road();
    SceneryFrames recorded(testing::demo_with_backgrounds());
    recorded.stage.attach_ray_window(&window);
    recorded.draw(game(), refusing);
    ASSERT_TRUE(recorded.stage.needs().ray_shadows) << "hardware rays trace the shadows";
    ASSERT_TRUE(recorded.resources.recordings.resident_casters_permitted());
    ASSERT_TRUE(recorded.stage.select_shadow_pass(recorded.resources, true, false));
    ASSERT_EQ(window.shadow_calls.size(), 1u);
    EXPECT_TRUE(window.shadow_calls[0].hardware);
    EXPECT_TRUE(window.shadow_calls[0].resident_casters);
    EXPECT_EQ(recorded.stage.shadows().status(), "GPU-resident Metal hardware rays");
    const render::shadows::Scene& scene = recorded.stage.shadows().scene();
    EXPECT_EQ(scene.triangles.empty(), fog == 0);
    EXPECT_EQ(recorded.stage.shadows().casters_collected(), fog != 0);
  }
}

// The GPU reflection request of a frame whose shadow request waited for its scene: it runs after
// that request and hands the window the request's ground plane and camera, the EFFECTS material
// and the frame's colours; the presentation gets the window's output with its strength.
TEST_F(RecordedScenery, TheGpuReflectionRequestFollowsTheShadowRequest) {
  game().ray_tracing = true;
  game().reflective_surfaces = 2;
  game().material_effect = 28;
  game().map_vm.bridge().write8(demo_.address("PLAYERFLYMODE"), 0x08);
  SceneryDiagnostics portable;
  portable.force_portable_shadows = true;
  testing::FakeRayWindow window;
  window.reflections_traced = true;
  FakeGpuRoad refusing = refusing_road();
  SceneryFrames recorded(testing::demo_with_backgrounds(), portable);
  recorded.stage.attach_ray_window(&window);
  recorded.draw(game(), refusing);
  ASSERT_TRUE(recorded.stage.shadows_wait_for_scene());
  ASSERT_TRUE(recorded.stage.select_shadow_pass(recorded.resources, false, false));
  const ShadowFrame& shadows = recorded.stage.shadows();
  ASSERT_TRUE(shadows.plane());

  GpuReflectionOutput output;
  ASSERT_TRUE(
      recorded.stage.submit_reflection_request(recorded.composer.palette(), nullptr, 15, output));
  ASSERT_EQ(window.reflections.size(), 1u);
  const testing::ReflectionCall& call = window.reflections[0];
  EXPECT_EQ(call.slot, 2u);
  EXPECT_EQ(call.material, render::Effect(28));
  EXPECT_EQ(call.palette, 256u);
  ASSERT_TRUE(call.receiver);
  EXPECT_EQ(call.receiver->point.y, shadows.plane()->point.y);
  EXPECT_EQ(call.receiver->normal.y, shadows.plane()->normal.y);
  EXPECT_EQ(call.camera.width, shadows.camera().width);
  EXPECT_EQ(call.camera.center_y, shadows.camera().center_y);
  EXPECT_EQ(output.owner, std::optional<uint64_t>(202));
  EXPECT_EQ(output.strength, 65u);
  EXPECT_TRUE(output.water_material);

  // Without REFLECTIVE_SURFACES (reflections of strength 0), or on the Software renderer, the
  // window is not asked and the record stays cleared.
  for (const bool software_renderer : {false, true}) {
    SCOPED_TRACE(software_renderer ? "software renderer" : "no reflective surfaces");
    game().reflective_surfaces = software_renderer ? 2 : 0;
    game().renderer_mode =
        software_renderer ? simulation::RendererMode::kSoftware : simulation::RendererMode::kGpu;
    FakeGpuRoad road = software_renderer ? software_road() : refusing_road();
    SceneryFrames drawn(testing::demo_with_backgrounds(), portable);
    drawn.stage.attach_ray_window(&window);
    drawn.draw(game(), road);
    output.strength = 7;
    EXPECT_FALSE(
        drawn.stage.submit_reflection_request(drawn.composer.palette(), nullptr, 15, output));
    EXPECT_EQ(output, GpuReflectionOutput{});
    EXPECT_EQ(window.reflections.size(), 1u);
  }
}

}  // namespace
}  // namespace zorvane::app
