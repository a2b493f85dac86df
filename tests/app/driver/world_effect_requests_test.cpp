// The request's camera, fog and touch members and the test-run lines of the world effects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/driver/frame/effect_request.h"
#include "app/driver/frame/effect_traces.h"
#include "app/driver/frame/world_effects.h"
#include "app/driver/run_switches.h"
#include "app/driver/scenery/ray_requests.h"
#include "diagnostics/trace.h"
#include "program_run.h"
#include "tests/support/forced_trace.h"
#include "tests/support/q15_matrices.h"
#include "tests/support/temp_folder.h"

namespace zorvane::app {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using zorvane::testing::kIdentityQ15;

// One projected item of the given type at a screen point.
void put_item(render::SceneFxFrame& frame, uint32_t i, float type, float x, float y) {
  // The first row holds the screen point, radius and strength, and the second holds the type and
  // the depth, as the point line further down prints them.
  frame.items[i][0] = {x, y, 2.5f, 0.75f};
  frame.items[i][1] = {type, 640.0f, 0.0f, 0.0f};
}

TEST(WorldEffectLines, SceneEffectsCountedByTypeAndEachPoint) {
  render::SceneFxFrame frame;
  put_item(frame, 0, 0, 10, 20);
  put_item(frame, 1, 6, 11.5f, 21);
  put_item(frame, 2, 6, 12, 22);
  put_item(frame, 3, 8, 13, 23);
  put_item(frame, 4, 1, 14, 24);  // beyond the count: not in the frame
  // The item count travels in the fourth camera value. With 4, the item in slot 4 is ignored;
  // counting it would give lights=1.
  frame.camera[3] = 4;
  EXPECT_EQ(scene_fx_line(frame),
            "scene-fx: rings=1 lights=0 exhaust=0 snow=0 rain=0 ash=0 sparks=2 debris=0 heat=1");
  EXPECT_EQ(scene_fx_line({}),
            "scene-fx: rings=0 lights=0 exhaust=0 snow=0 rain=0 ash=0 sparks=0 debris=0 heat=0");
  EXPECT_EQ(scene_fx_point_line(frame, 1),
            "scene-fx-point: type=6 x=11.5 y=21 radius=2.5 strength=0.75 depth=640");
}

TEST(WorldEffectLines, DepthWipeReflectionAndCameraLines) {
  // Numbers are printed without trailing zeros: 500 stays 500, and 212.25 keeps its decimals.
  EXPECT_EQ(depth_fx_line(5, 500), "depth-fx: modes=5 focus=500");
  EXPECT_EQ(depth_fx_line(1, 212.25), "depth-fx: modes=1 focus=212.25");

  simulation::WindowWipeState wipe;
  wipe.active = true;
  wipe.band_valid = true;
  wipe.band_top = 12.5;
  wipe.band_bottom = 180;
  // The line shows the frame index plus one, 42 for 41. Its horizontal field comes from
  // band_valid.
  EXPECT_EQ(wipe_frame_line(41, 0.25, wipe),
            "wipe-frame: 42 alpha=0.25 active=1 horizontal=1 top=12.5 bottom=180");
  EXPECT_EQ(wipe_frame_line(0, 1, {}),
            "wipe-frame: 1 alpha=1 active=0 horizontal=0 top=0 bottom=0");

  EXPECT_EQ(reflection_scene_line(2, 318),
            "reflection-scene: CPU single bounce, quality=2 triangles=318");
  EXPECT_EQ(camera_response_pose_line({.x = -0.004, .y = 0.0015, .z = 0}, 26, 3),
            "camera-response-pose: -0.004,0.0015,0 health=26 bank=0 shot=3");
}

TEST(WorldEffectLines, CameraBankIsAClampedRoll) {
  // The roll is held within -0.024 to 0.024, so "1" and "-5" end at the limits and 0.01 passes
  // unchanged. The whole text must be a finite number: "1x" and "inf" are refused, as is an empty
  // text.
  const struct {
    const char* text;
    std::optional<double> bank;
  } cases[] = {{"1", 0.024},         {"-5", -0.024},       {"0.01", 0.01},
               {"0", 0.0},           {"", std::nullopt},   {"bank", std::nullopt},
               {"1x", std::nullopt}, {"inf", std::nullopt}};
  for (const auto& c : cases) {
    const std::optional<double> value = decimal_number(c.text);
    // This must stop the test on a mismatch, because the expected bank is dereferenced below
    // whenever a value was parsed.
    ASSERT_EQ(value.has_value(), c.bank.has_value()) << c.text;
    if (!value) continue;
    const render::CameraResponsePose pose = camera_bank_pose(*value);
    EXPECT_EQ(pose, (render::CameraResponsePose{.x = 0, .y = 0, .z = *c.bank})) << c.text;
  }
  // Read only in test runs.
  const auto settings = [](bool test_run) {
    // Stands in for the environment. ZORVANE_TEST_FRAMES alone makes it a test run; the other
    // switches answer the same in both cases, so their absence from the settings comes from the
    // reader.
    return read_test_run_settings([test_run](const char* name) -> const char* {
      const std::string n = name;
      if (n == "ZORVANE_TEST_FRAMES") return test_run ? "10" : nullptr;
      if (n == "ZORVANE_TEST_CAMERA_BANK") return "-0.5";
      if (n == "ZORVANE_TEST_TOUCH_OVERLAY") return "1";
      return nullptr;
    });
  };
  // The setting keeps the number as given, beyond the limit; clamping is left to camera_bank_pose.
  EXPECT_EQ(settings(true).camera_bank, -0.5);
  EXPECT_TRUE(settings(true).touch_overlay);
  EXPECT_FALSE(settings(false).camera_bank.has_value());
  EXPECT_FALSE(settings(false).touch_overlay);
}

TEST(WorldEffectRequests, TemporalCameraTakesTheViewToTheWorld) {
  PresentationEffects effects;
  // A leftover value, so that the checks below prove that the reset overwrites it.
  effects.temporal_camera.x = 5;
  reset_effect_request(effects);
  EXPECT_EQ(effects.temporal_camera.x, -1.0);
  EXPECT_EQ(effects.temporal_camera.z, -1.0);
  EXPECT_THAT(effects.temporal_camera.matrix, ElementsAre(1, 0, 0, 0, 1, 0, 0, 0, 1));

  // Q15 entries are divided by 32768: 16384 becomes 0.5, -32768 becomes exactly -1, and 32767
  // stays just below 1.
  const simulation::MatrixQ15 view = {16384, -16384, 0, 0, 0, 32767, -32768, 8192, 0};
  const render::TemporalCamera camera = temporal_camera({100, -200, 65000}, view);
  EXPECT_EQ(camera.x, 100);
  EXPECT_EQ(camera.y, -200);
  EXPECT_EQ(camera.z, 65000);  // not wrapped
  EXPECT_THAT(camera.matrix, ElementsAre(0.5, -0.5, 0, 0, 0, 32767.0 / 32768, -1, 0.25, 0));
}

TEST(WorldEffectRequests, FogOverTheCasterSceneInFramePixels) {
  render::shadows::Scene scene;
  // The projection is scaled to frame pixels: the centre is 144 * 3 = 432 and 112 * 3 = 336, and
  // the focal length is 256 * 3 = 768.
  FogInputs in{.scene = &scene,
               .quality = 2,
               .render_scale = 3,
               .vanish = {144, 112},  // a 224-line viewport: the scene layer is the frame
               .viewport_y = 0,
               .eye = {0, -100, 0},
               .view = kIdentityQ15,
               .ground = 0};
  FogRequest fog = fog_request(in);
  EXPECT_EQ(fog.scene, &scene);
  EXPECT_EQ(fog.quality, 2u);
  EXPECT_EQ(fog.projection.focal_x, 768);
  EXPECT_EQ(fog.projection.focal_y, 768);
  EXPECT_EQ(fog.projection.center_x, 432);
  EXPECT_EQ(fog.projection.center_y, 336);
  ASSERT_TRUE(fog.ground.has_value());
  // The ground lies 100 units below the eye (y points down), facing it.
  EXPECT_NEAR(fog.ground->point.y, 100, 0.01);
  EXPECT_NEAR(fog.ground->normal.y, 1, 0.001);
  // With y pointing down, a negative y means that the light vector points up.
  EXPECT_LT(fog.light.y, 0);

  // A 192-line viewport lies 16 lines down the frame.
  in.vanish = {144, 96};
  // The viewport offset is added before scaling, so (96 + 16) * 3 gives the same centre of 336 as
  // the taller viewport.
  in.viewport_y = 16;
  EXPECT_EQ(fog_request(in).projection.center_y, 336);

  // Quality 0 turns fog off by leaving the scene out of the request, although the inputs still
  // hold one.
  in.quality = 0;
  EXPECT_EQ(fog_request(in).scene, nullptr);
  // Without a scene there is no ground plane either, whatever the quality.
  in.quality = 3;
  in.scene = nullptr;
  EXPECT_FALSE(fog_request(in).ground.has_value());
}

TEST(WorldEffectRequests, WaterFrameFollowsTheWorld) {
  render::shadows::Scene scene;
  // A camera turned a quarter turn about y: the world's x axis is the camera's -z.
  const simulation::MatrixQ15 view = {0, 0, -32768, 0, 32767, 0, 32767, 0, 0};
  render::EnvironmentEffects environment;
  // The centre becomes 128 * 2 = 256 and (96 + 16) * 2 = 224 in frame pixels, with a focal length
  // of 256 * 2 = 512.
  add_environment_rays({.scene = &scene,
                        .reflective_surfaces = true,
                        .caustics = 3,
                        .time = 2.5,
                        .render_scale = 2,
                        .vanish = {128, 96},
                        .viewport_y = 16,
                        .eye = {70000, -120, -40000},
                        .view = view,
                        .ground = 64},
                       environment);
  EXPECT_EQ(environment.scene, &scene);
  EXPECT_TRUE(environment.water_reflections);
  const render::WaterCaustics& water = environment.caustics;
  EXPECT_EQ(water.mode, 3u);
  EXPECT_FLOAT_EQ(water.time, 2.5f);
  EXPECT_FLOAT_EQ(water.level, 64);
  EXPECT_FLOAT_EQ(water.center_x, 256);
  EXPECT_FLOAT_EQ(water.center_y, 224);
  EXPECT_FLOAT_EQ(water.focal, 512);
  // The three axes are the rows of the view matrix divided by 32768. Only the entry -32768 gives a
  // whole 1 in size, so the other two axes are compared with a tolerance.
  EXPECT_THAT(water.u_axis, ElementsAre(0, 0, -1));
  EXPECT_NEAR(water.depth_axis[1], 1, 1e-4);
  EXPECT_NEAR(water.v_axis[0], 1, 1e-4);
  // The offsets are the eye in the 16-bit world.
  EXPECT_FLOAT_EQ(water.u_offset, 70000 - 65536);
  EXPECT_FLOAT_EQ(water.depth_offset, -120);
  EXPECT_FLOAT_EQ(water.v_offset, -40000 + 65536);

  // Reusing the filled environment shows that empty inputs clear the scene and the reflections, so
  // nothing from an earlier frame stays on.
  add_environment_rays({}, environment);
  EXPECT_EQ(environment.scene, nullptr);
  EXPECT_FALSE(environment.water_reflections);
}

TEST(WorldEffectRequests, ReflectionsGetTheirBackgroundAndTheLastFramesLine) {
  render::shadows::Scene scene;
  render::Framebuffer capture(256, 224, 1);
  testing::ForcedTrace gpu(kTraceGpu);
  // Each run starts with fresh effects and a fresh frame and returns just the lines printed during
  // it, so the three cases below cannot affect each other.
  const auto run = [&](bool reflections, bool last_frame) {
    PresentationEffects effects;
    if (reflections) {
      effects.reflection.scene = &scene;
      effects.reflection.settings.quality = 1;
    }
    diagnostics::ScopedCapture lines;
    RayRequestFrame frame;
    frame.reflection_capture = &capture;
    frame.trace.test_run = true;
    frame.trace.last_frame = last_frame;
    add_ray_requests(frame, effects);
    // The capture is offered in each run, but it becomes the background only when reflections have
    // a scene to work with.
    EXPECT_EQ(effects.reflection.background, reflections ? &capture : nullptr);
    EXPECT_EQ(effects.fog.scene, nullptr);
    return lines.lines();
  };
  // The scene is empty, hence triangles=0. The line needs both reflections and the last frame; the
  // two runs after this one each drop one condition.
  EXPECT_THAT(run(true, true),
              ElementsAre("reflection-scene: CPU single bounce, quality=1 triangles=0"));
  EXPECT_THAT(run(true, false), IsEmpty());
  EXPECT_THAT(run(false, true), IsEmpty());
}

// A short flight of the demo with the scene and depth effects on and a forced camera bank: each
// frame prints its scene-effect counts, its depth focus and the camera response's own pose.
TEST(WorldEffectLines, AFlightPrintsTheSceneDepthAndCameraLines) {
  const testing::TempFolder scratch;
  testing::ProgramRun program(scratch.path());
  program.set("ZORVANE_TEST_FRAMES", "12")
      .set("ZORVANE_TEST_SKIP_PREROLL", "1")
      .set("ZORVANE_TEST_MAP", "LEVEL1_1")
      .set("ZORVANE_TEST_SCENE_ENHANCEMENTS", "1")
      .set("ZORVANE_TEST_DEPTH_ENHANCEMENTS", "4")
      .set("ZORVANE_TEST_CAMERA_BANK", "1")
      .set("ZORVANE_TRACE_SCENE_FX", "1")
      .set("ZORVANE_TRACE_GPU", "1");
  size_t scene = 0, depth = 0, camera = 0;
  const testing::ProgramResult result = program.run({}, [&](std::string_view line) {
    // The prefix includes "rings=", so only the count line of a frame is matched and not the
    // scene-fx-point lines.
    scene += line.starts_with("scene-fx: rings=") ? 1 : 0;
    depth += line.starts_with("depth-fx: modes=4 focus=") ? 1 : 0;
    camera += line.starts_with("camera-response-pose: 0,0,0 health=") &&
                      line.find(" bank=0 shot=0") != std::string_view::npos
                  ? 1
                  : 0;
  });
  // The counts mean nothing if the program failed, so this stops the test and shows the program's
  // error output.
  ASSERT_EQ(result.exit_status, 0) << result.errors;
  // Without this check the next one would also pass when neither line was printed at all, as 0
  // equals 0.
  EXPECT_GT(scene, 0u);
  EXPECT_EQ(depth, scene);
  EXPECT_EQ(camera, 12u);  // every game frame, the pose before the bank replaces it
}

}  // namespace
}  // namespace zorvane::app
