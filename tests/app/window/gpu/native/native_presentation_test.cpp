// A demo flight frame on the window's native GPU road: presented from the GPU it reads back as the
// software road presents the same frame, and so does every road that ends on the CPU (a layer
// stage that fails, a colour disk the chain cannot draw, fog whose GPU pass fails). The read-back
// happens once per frame, and a failed one costs that frame only.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/window/native_readback.h"
#include "app/window/ray_submissions.h"
#include "diagnostics/environment.h"
#include "diagnostics/trace.h"
#include "render/gpu/scene/gpu_scene.h"
#include "render/raylight/shadow_mask.h"
#include "render/raylight/volumetric_fog.h"
#include "render/software/raster_replay.h"
#include "tests/app/window/gpu/gpu_window_fixture.h"
#include "tests/app/window/gpu/native/native_frame_kit.h"
#include "tests/app/window/gpu/native/native_presentation_fixture.h"
#include "tests/render/raylight/ray_scenes.h"
#include "tests/support/forced_trace.h"
#include "tests/support/temp_folder.h"

namespace zorvane::app {
namespace {

using ::testing::HasSubstr;

// The flight frame presented from the GPU reads back as the software road presents it, without
// its models and whole.
TEST_F(NativePresentationTest, AFlightFrameReadsBackAsTheSoftwareRoadPresentsIt) {
  for (const bool drop_models : {true, false}) {
    SCOPED_TRACE(drop_models ? "without models" : "with models");
    auto window = GpuWindowTest::window(simulation::RendererMode::kGpu);
    ASSERT_TRUE(window->native_gpu_enabled());
    const std::vector<uint8_t> expected = software_picture(
        *window, [](PresentationEffects&) {}, drop_models);

    diagnostics::ScopedCapture capture;
    NativeTestFrame native(*demo_, game(), *window, drop_models);
    ASSERT_TRUE(native.drawn);
    ASSERT_TRUE(native.frames.composer.scene_resident())
        << ::testing::PrintToString(capture.lines());
    const testing::ForcedTrace trace(diagnostics::kTraceGpu);
    ASSERT_TRUE(native.present(*window));
    EXPECT_THAT(capture.lines(),
                ::testing::Contains(HasSubstr("native-pipeline: resident raster -> composition")));
    EXPECT_THAT(capture.lines(),
                ::testing::Not(::testing::Contains(HasSubstr("for transition/overlay"))));
    const std::optional<std::string> difference =
        rgba_difference(expected, window->rgba(), window->logical_width());
    EXPECT_FALSE(difference) << *difference;
  }
}

// With its isolated overlay and text layers on, the flight frame holds every layer stage: late
// cartridge layers, the deferred background and both isolated sources. Drawn on the GPU it reads
// back as the software road presents it, and each stage's test switch (and the caller's CPU
// composition) sends it to the CPU road, which composes the same frame.
TEST_F(NativePresentationTest, EveryLayerStageAndEveryForcedCpuRoadGivesTheSamePicture) {
  auto window = GpuWindowTest::window(simulation::RendererMode::kGpu);
  const std::vector<uint8_t> expected = software_picture(
      *window, [](PresentationEffects&) {}, true, true);
  for (const char* fault : {"", "ZORVANE_TEST_FAIL_LATE_GPU", "ZORVANE_TEST_FAIL_BACKGROUND_GPU",
                            "ZORVANE_TEST_FAIL_ISOLATED_GPU", "force"}) {
    SCOPED_TRACE(fault);
    NativeTestFrame native = native_frame(*window, true);
    ASSERT_TRUE(native.drawn);
    ASSERT_NE(native.effects.late_layers, nullptr);
    ASSERT_NE(native.effects.deferred_background, nullptr);
    ASSERT_NE(native.effects.isolated_recordings[0], nullptr);
    ASSERT_NE(native.effects.isolated_recordings[1], nullptr);
    const bool forced = std::string_view(fault) == "force";
    testing::ScopedEnvironment switches;
    if (*fault != '\0' && !forced) switches.set(fault, "1");
    diagnostics::ScopedCapture capture;
    const testing::ForcedTrace trace(diagnostics::kTraceGpu);
    ASSERT_TRUE(native.present(*window, forced));
    const std::vector<std::string> lines = capture.lines();
    const bool gpu = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.starts_with("native-pipeline: GPU resident isolated sources");
    });
    EXPECT_EQ(gpu, *fault == '\0');
    const std::optional<std::string> difference =
        rgba_difference(expected, window->rgba(), window->logical_width());
    EXPECT_FALSE(difference) << *difference;
  }
}

// A disk past what the chain takes exactly (radius 65535 on a frame of scale 17) sends the frame
// to the CPU road; with the wipe on, the fallback is reported once.
TEST_F(NativePresentationTest, AnOversizedDiskTakesTheCpuRoadAndSaysSoOnce) {
  auto window = GpuWindowTest::window(simulation::RendererMode::kGpu);
  constexpr uint32_t kScale = 17;
  const render::Framebuffer layer(16, 14, kScale);  // an empty CPU layer
  render::RasterCommands commands(16 * kScale, 14 * kScale);
  commands.add({.left = 0,
                .top = 0,
                .right = 16 * kScale,
                .bottom = 7 * kScale,
                .even = 5,
                .odd = 5,
                .tag = 2});
  render::Framebuffer scene(16, 14, kScale);
  scene.enable_layer_tags(true);
  render::replay_raster_commands(commands, scene, nullptr, true);
  std::vector<render::Rgba8> palette(256);
  palette[5] = {10, 200, 30, 255};
  const simulation::CircleEffectState disk{
      .active = true, .x = 8, .y = 7, .radius = 0xFFFF, .red = 31, .affect_mask = 0x3F};
  PresentationEffects effects;
  effects.window_wipe.state.active = true;
  effects.window_wipe.state.left.fill(2);
  effects.window_wipe.state.right.fill(12);
  window->present(scene, palette, disk, effects);
  const std::vector<uint8_t> expected(window->rgba().begin(), window->rgba().end());

  const testing::ForcedTrace trace(diagnostics::kTraceGpu);
  diagnostics::ScopedCapture capture;
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(window->present_native(layer, palette, disk, effects, commands, kScale, {}, nullptr,
                                       true, false, nullptr));
    const std::optional<std::string> difference =
        rgba_difference(expected, window->rgba(), window->logical_width());
    EXPECT_FALSE(difference) << *difference;
  }
  const std::vector<std::string> lines = capture.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.starts_with(
                                "native-wipe fallback: horizontal=0 circle=1 radius=65535");
                          }),
            1);
  EXPECT_THAT(lines, ::testing::Not(::testing::Contains(HasSubstr("resident raster"))));
}

// A frame that needs fog whose GPU fog fails is not lost: the CPU road draws the CPU fog.
TEST_F(NativePresentationTest, AFogFrameWhoseGpuFogFailsShowsTheCpuFog) {
  auto window = GpuWindowTest::window(simulation::RendererMode::kGpu);
  render::shadows::Scene scene;
  render::shadows::testing::add_random_casters(scene, 300, 5);
  render::shadows::testing::add_roof(scene, -30, -40, 40, 60, 160);
  scene.build();
  const auto fog = [&scene](PresentationEffects& effects) {
    effects.fog = {.scene = &scene,
                   .quality = 3,
                   .projection = {256, 256, 128, 112},
                   .ground = render::VolumetricGround{{0, 30, 0}, {0, -1, 0}},
                   .light = {0.3, -1, 0.5}};
  };
  const std::vector<uint8_t> plain = software_picture(*window);
  const std::vector<uint8_t> expected = software_picture(*window, fog);
  ASSERT_NE(plain, expected) << "the fog shows";

  environment_.set("ZORVANE_TEST_FAIL_FOG_GPU", "1");
  NativeTestFrame native = native_frame(*window);
  ASSERT_TRUE(native.drawn);
  fog(native.effects);
  ASSERT_TRUE(native.present(*window));
  const std::optional<std::string> difference =
      rgba_difference(expected, window->rgba(), window->logical_width());
  EXPECT_FALSE(difference) << *difference;
}

// A frame whose shadows the window's portable pass drew keeps them on the GPU: the chain reads
// the resident mask the shadow owner names, and the picture is the software road's with the CPU
// mask, but for the rare edge pixel whose ray grazes a caster (f32 against f64 directions). An
// owner no pass holds sends the frame to the CPU road, which finds no mask either.
TEST_F(NativePresentationTest, AGpuShadowOwnerIsDrawnFromItsResidentMask) {
  auto window = GpuWindowTest::window(simulation::RendererMode::kGpu);
  NativeTestFrame native = native_frame(*window);
  ASSERT_TRUE(native.drawn);
  const uint32_t width = native.frames.resources.canvas.width;
  const uint32_t height = native.frames.resources.canvas.height;
  const NativeShadowScene shadow_scene(width, height);
  const render::shadows::Scene& scene = shadow_scene.scene;
  const render::shadows::Camera& camera = shadow_scene.camera;
  const render::shadows::ReceiverPlane& ground = shadow_scene.ground;
  const render::shadows::Vec3& light = shadow_scene.light;
  ASSERT_TRUE(window->submit_shadows(scene, camera, light, ground, false, false));
  const render::ResidentShadowMask resident =
      window->ray_submissions().shadows(std::nullopt).portable().output();
  ASSERT_NE(resident.buffer, nullptr);
  std::vector<uint8_t> cpu_mask;
  render::shadows::render_mask(scene, camera, light, ground, cpu_mask, nullptr, true, false,
                               std::nullopt);
  ASSERT_GT(std::count_if(cpu_mask.begin(), cpu_mask.end(), [](uint8_t m) { return m != 0; }),
            cpu_mask.size() / 20)
      << "the casters shade a good share of the frame";
  const ShadowMaskGeometry geometry{.width = width, .height = height};
  const std::vector<uint8_t> expected =
      software_picture(*window, [&](PresentationEffects& effects) {
        effects.shadow_mask = &cpu_mask;
        effects.shadow_geometry = geometry;
      });
  ASSERT_NE(expected, software_picture(*window)) << "the shadows show";

  const uint64_t owner = reinterpret_cast<uintptr_t>(resident.buffer);
  native.effects.shadow_owner = owner;
  native.effects.shadow_geometry = geometry;
  {
    diagnostics::ScopedCapture capture;
    const testing::ForcedTrace trace(diagnostics::kTraceGpu);
    ASSERT_TRUE(native.present(*window));
    EXPECT_THAT(capture.lines(), ::testing::Not(::testing::Contains(HasSubstr("CPU composition"))));
  }
  const std::span<const uint8_t> picture = window->rgba();
  ASSERT_EQ(picture.size(), expected.size());
  size_t differing = 0;
  for (size_t i = 0; i < picture.size(); i += 4) {
    if (!std::equal(picture.begin() + i, picture.begin() + i + 4, expected.begin() + i)) {
      ++differing;
    }
  }
  EXPECT_LE(differing, std::min<size_t>(20, picture.size() / 4 / 1000))
      << *rgba_difference(expected, picture, window->logical_width());

  // An owner no pass holds: the CPU road, with the software road's picture of the same request.
  native.effects.shadow_owner = owner + 1;
  const std::vector<uint8_t> unowned = software_picture(*window, [&](PresentationEffects& effects) {
    effects.shadow_owner = owner + 1;
    effects.shadow_geometry = geometry;
  });
  diagnostics::ScopedCapture capture;
  const testing::ForcedTrace trace(diagnostics::kTraceGpu);
  ASSERT_TRUE(native.present(*window));
  EXPECT_THAT(capture.lines(),
              ::testing::Contains("native-pipeline: CPU composition for GPU shadow owner"));
  const std::optional<std::string> difference =
      rgba_difference(unowned, window->rgba(), window->logical_width());
  EXPECT_FALSE(difference) << *difference;
}

TEST_F(NativePresentationTest, TheFrameIsReadBackOnceAndAFailedReadBackCostsOneFrame) {
  auto window = GpuWindowTest::window(simulation::RendererMode::kGpu);
  const std::vector<uint8_t> expected = software_picture(*window);
  {
    NativeTestFrame native = native_frame(*window);
    ASSERT_TRUE(native.present(*window));
    const std::vector<uint8_t> first(window->rgba().begin(), window->rgba().end());
    EXPECT_EQ(first, expected);
    // A second read would fail now; the second call reads nothing.
    testing::ScopedEnvironment failing;
    failing.set("ZORVANE_TEST_FAIL_GPU_READBACK", "1");
    const std::span<const uint8_t> second = window->rgba();
    EXPECT_TRUE(std::equal(second.begin(), second.end(), first.begin(), first.end()));
  }
  diagnostics::ScopedCapture capture;
  testing::ScopedEnvironment failing;
  failing.set("ZORVANE_TEST_FAIL_GPU_READBACK", "1");
  for (int frame = 0; frame < 2; ++frame) {
    NativeTestFrame native = native_frame(*window);
    ASSERT_TRUE(native.present(*window));
    EXPECT_TRUE(window->rgba().empty());
  }
  // One warning however many frames fail (the driver's raster lines are not counted).
  const std::vector<std::string> lines = capture.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.find("GPU frame readback failed") != std::string::npos;
                          }),
            1);
  failing.unset("ZORVANE_TEST_FAIL_GPU_READBACK");
  EXPECT_EQ(std::vector<uint8_t>(window->rgba().begin(), window->rgba().end()), expected)
      << "the frame still on the GPU is read when asked again";
}

// The scene submission: nothing with the native road off; a scene the GPU cannot draw (here a
// frame narrower than its raster batch) is refused with one line per window; one it can draw stays
// resident.
TEST_F(NativePresentationTest, ASceneIsSubmittedOnlyOnTheNativeRoadAndAFailureIsReportedOnce) {
  auto window = GpuWindowTest::window(simulation::RendererMode::kGpu);
  render::GpuSceneRecording recording;
  recording.reset(64, 48);
  render::RasterCommands recorder(64, 48);
  recorder.add({.left = 4, .top = 4, .right = 40, .bottom = 30, .even = 9, .odd = 9, .tag = 2});
  recording.finish(recorder);
  {
    testing::ScopedEnvironment off;
    off.set("ZORVANE_DISABLE_GPU_NATIVE", "1");
    EXPECT_FALSE(window->submit_scene(recording, 64, 48, 0, 64, 48, 1, 1));
  }
  EXPECT_TRUE(window->submit_scene(recording, 64, 48, 0, 64, 48, 1, 1));

  diagnostics::ScopedCapture capture;
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_FALSE(window->submit_scene(recording, 32, 48, 0, 32, 48, 1, 1));
  }
  EXPECT_THAT(capture.lines(),
              ::testing::ElementsAre(::testing::AllOf(::testing::StartsWith("native-geometry: "),
                                                      HasSubstr("; replaying complete frame"))));
  EXPECT_TRUE(window->submit_scene(recording, 64, 48, 0, 64, 48, 1, 1));
}

TEST_F(NativePresentationTest, TheSceneAsksForMsaaSamplesOnlyWithoutFsr1) {
  auto window = GpuWindowTest::window(simulation::RendererMode::kGpu);
  PresentationSettings& s = window->settings();
  struct Case {
    uint8_t type, quality, fsr1;
    uint32_t samples;
  };
  const Case cases[] = {{6, 3, 0, 8}, {6, 1, 0, 2}, {6, 0, 0, 0}, {4, 3, 0, 0}, {6, 3, 2, 0}};
  for (const Case& c : cases) {
    s.anti_aliasing_type = c.type;
    s.anti_aliasing_quality = c.quality;
    s.fsr1_mode = c.fsr1;
    EXPECT_EQ(window->scene_msaa_samples(), c.samples)
        << int{c.type} << "/" << int{c.quality} << " fsr1 " << int{c.fsr1};
  }
  environment_.set("ZORVANE_TRACE_MSAA", "1");
  diagnostics::ScopedCapture capture;
  window->scene_msaa_samples();
  EXPECT_THAT(capture.lines(),
              ::testing::ElementsAre("stereo-msaa-request: type=6 quality=3 fsr=1 dlss=0"));
}

// A stereo pair renders its screen-fixed layers (the late layers and the background) once: the
// left eye renders them into the pair's slots and the right eye takes them, unless a slot holds
// another recording. Each eye is drawn into its own eye texture, not presented.
TEST_F(NativePresentationTest, TheRightEyeTakesTheLeftEyesScreenFixedLayers) {
  auto window = GpuWindowTest::window(simulation::RendererMode::kGpu);
  NativeTestFrame native = native_frame(*window);
  ASSERT_TRUE(native.frames.composer.scene_resident());
  // Both eyes show the mono scene, drawn on a scene of the test's own.
  render::GpuScene eye_scene;
  ASSERT_TRUE(eye_scene.render_resident(window->effect_device(), native.road.sizes.width,
                                        native.road.sizes.height, native.road.submitted->draws, {},
                                        nullptr, nullptr))
      << eye_scene.status();
  const render::GpuRasterOutput eye = eye_scene.resident_output();

  environment_.set("ZORVANE_TEST_STEREO_FIXED_LAYER_RESULT", "1");
  Window::StereoFixedLayers fixed;
  const auto present_eye = [&](uint32_t stereo_eye) {
    native.effects.stereo_eye = stereo_eye;
    diagnostics::ScopedCapture capture;
    EXPECT_TRUE(window->present_native(
        native.frames.resources.canvas, native.frames.composer.palette(), {}, native.effects,
        native.commands, native.road.sizes.layer_scale, native.frames.composer.host_ink_settings(),
        &eye, false, false, &fixed));
    return capture.lines();
  };
  EXPECT_THAT(present_eye(1), ::testing::ElementsAre("stereo-fixed-layer: rendered slot=1 eye=0",
                                                     "stereo-fixed-layer: rendered slot=0 eye=0"));
  EXPECT_NE(fixed.slots[1].output.pixels, nullptr);
  EXPECT_THAT(present_eye(2), ::testing::ElementsAre("stereo-fixed-layer: shared slot=1 eye=1",
                                                     "stereo-fixed-layer: shared slot=0 eye=1"));
  fixed.slots[1].key = 1;  // another recording's
  EXPECT_THAT(present_eye(2), ::testing::ElementsAre("stereo-fixed-layer: rendered slot=1 eye=1",
                                                     "stereo-fixed-layer: shared slot=0 eye=1"));
}

// The capture files: the RGBA bytes as a BMP that reads back the same; bytes of another size write
// nothing.
TEST_F(NativePresentationTest, ACaptureIsWrittenAsABmpOfTheFrame) {
  const testing::TempFolder folder;
  const std::filesystem::path path = folder.path() / "frame.bmp";
  const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 9, 8, 7, 255};
  EXPECT_FALSE(write_capture_bmp(std::span(rgba).first(12), 2, 2, path));
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_TRUE(write_capture_bmp(rgba, 2, 2, path));
  SDL_Surface* loaded = SDL_LoadBMP(path.string().c_str());
  ASSERT_NE(loaded, nullptr) << SDL_GetError();
  for (int i = 0; i < 4; ++i) {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    ASSERT_TRUE(SDL_ReadSurfacePixel(loaded, i % 2, i / 2, &r, &g, &b, &a));
    EXPECT_EQ((std::array<uint8_t, 3>{r, g, b}),
              (std::array<uint8_t, 3>{rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2]}))
        << i;
  }
  SDL_DestroySurface(loaded);
}

}  // namespace
}  // namespace zorvane::app
