// A demo flight frame with its background layers presented as a stereo pair on the window's
// native road: each eye is the eye's scene presented natively on its own, placed as the stereo
// output says, its backdrop moved by the eye's parallax; the overlay formats mix the two; a failure
// after the left eye is reported, costs that frame only, and both fog policies give the same eyes.
#include <SDL3/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "app/driver/loop/stereo_presenting.h"
#include "app/driver/loop/stereo_presenting_window.h"
#include "app/window/stereo_eye_effects.h"
#include "app/window/stereo_eye_projection.h"
#include "diagnostics/trace.h"
#include "render/gpu/lighting/gpu_volumetric_fog.h"
#include "render/gpu/scene/gpu_stereo_scene.h"
#include "render/raylight/volumetric_fog.h"
#include "tests/app/window/gpu/gpu_window_fixture.h"
#include "tests/app/window/gpu/native/native_frame_kit.h"
#include "tests/render/layers/layer2_kit.h"
#include "tests/render/raylight/ray_scenes.h"
#include "tests/support/forced_trace.h"
#include "tests/support/temp_folder.h"

namespace zorvane::app {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// An RGB picture read back from a capture.
struct StereoPicture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;  // R, G, B, A

  std::array<uint8_t, 3> at(uint32_t x, uint32_t y) const {
    const size_t i = (size_t{y} * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
  }
};

StereoPicture stereo_capture(const std::filesystem::path& path) {
  SDL_Surface* loaded = SDL_LoadBMP(path.string().c_str());
  EXPECT_NE(loaded, nullptr) << SDL_GetError();
  if (loaded == nullptr) return {};
  SDL_Surface* rgba = SDL_ConvertSurface(loaded, SDL_PIXELFORMAT_RGBA32);
  SDL_DestroySurface(loaded);
  StereoPicture picture{static_cast<uint32_t>(rgba->w), static_cast<uint32_t>(rgba->h), {}};
  for (int y = 0; y < rgba->h; ++y) {
    const auto* row = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch;
    picture.rgba.insert(picture.rgba.end(), row, row + rgba->w * 4);
  }
  SDL_DestroySurface(rgba);
  return picture;
}

// How many pixels of the eye at (x0, y0) in `pack` differ from `eye` (RGB), and the largest
// difference of a channel.
struct EyeDifference {
  size_t pixels = 0;
  int largest = 0;
};
EyeDifference eye_difference(const StereoPicture& pack, uint32_t x0, uint32_t y0,
                             std::span<const uint8_t> eye, uint32_t width, uint32_t height) {
  EyeDifference out;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const std::array<uint8_t, 3> p = pack.at(x0 + x, y0 + y);
      const size_t i = (size_t{y} * width + x) * 4;
      int largest = 0;
      for (size_t c = 0; c < 3; ++c) largest = std::max(largest, std::abs(p[c] - eye[i + c]));
      out.pixels += largest != 0 ? 1 : 0;
      out.largest = std::max(out.largest, largest);
    }
  }
  return out;
}

class StereoPresentationTest : public GpuWindowTest {
 protected:
  static void SetUpTestSuite() {
    GpuWindowTest::SetUpTestSuite();
    demo_ = std::make_unique<testing::DemoEdition>(testing::demo_edition(false));
    flight_ = demo_flight(*demo_);
    flight_->game.stereo_output = 2;
  }
  static void TearDownTestSuite() {
    window_.reset();
    flight_.reset();
    demo_.reset();
    GpuWindowTest::TearDownTestSuite();
  }

  // One window for the suite, made in the first test's environment: a window's first frames make
  // its device's pipelines, which costs the software device most of a minute.
  static Window* shared_window() {
    if (!window_) window_ = GpuWindowTest::window(simulation::RendererMode::kGpu);
    return window_.get();
  }

  // The flight frame, with models and its background layers, its stereo scene submitted.
  std::unique_ptr<NativeTestFrame> stereo_frame(Window& window) {
    auto frame = std::make_unique<NativeTestFrame>(*demo_, flight_->game, window, false);
    EXPECT_TRUE(frame->drawn);
    EXPECT_TRUE(frame->road.taken);
    EXPECT_NE(frame->effects.deferred_background, nullptr);
    return frame;
  }

  // The stereo pair of `mode` presented and captured.
  StereoPicture present_pair(Window& window, NativeTestFrame& frame, uint32_t mode,
                             const Window::StereoSwitches& switches = {}) {
    const uint64_t count = ++captures_;
    environment_.set("ZORVANE_TEST_FRAMES", std::to_string(count).c_str());
    environment_.set("ZORVANE_CAPTURE_PRESENTATION_PATH", capture_path().string().c_str());
    std::filesystem::remove(capture_path());
    const bool presented = present(window, frame, mode, switches);
    environment_.unset("ZORVANE_CAPTURE_PRESENTATION_PATH");
    EXPECT_TRUE(presented);
    return presented ? stereo_capture(capture_path()) : StereoPicture{};
  }
  bool present(Window& window, NativeTestFrame& frame, uint32_t mode,
               const Window::StereoSwitches& switches = {}) {
    return window.present_stereo(*frame.road.submitted, frame.frames.resources.canvas,
                                 frame.frames.composer.palette(), {}, frame.effects, frame.commands,
                                 frame.road.sizes.layer_scale,
                                 frame.frames.composer.host_ink_settings(), mode, switches);
  }

  // Each eye as present_native shows it alone: the eye's scene, rendered apart, and the eye's
  // copy of the request on the mono path.
  const std::array<std::vector<uint8_t>, 2>& eyes_alone(Window& window, NativeTestFrame& frame) {
    if (!eyes_[0].empty()) return eyes_;
    render::GpuStereoScene scene;
    const PresentationSettings& settings = window.settings();
    EXPECT_TRUE(scene.render_resident(window.effect_device(), frame.road.sizes.width,
                                      frame.road.sizes.height, frame.road.submitted->draws,
                                      settings.stereo_separation, settings.stereo_convergence,
                                      nullptr));
    std::array<std::vector<uint8_t>, 2> eyes;
    for (uint32_t eye = 0; eye < 2; ++eye) {
      StereoEyeEffects copy =
          stereo_eye_effects(frame.effects, eye,
                             {.separation = settings.stereo_separation,
                              .convergence = settings.stereo_convergence,
                              .focal_length = stereo_focal_length(frame.road.submitted->draws),
                              .reticle_depth = 0});
      EXPECT_TRUE(copy.failure.empty());
      copy.effects.stereo_eye = 0;
      const render::GpuRasterOutput raster =
          (eye == 0 ? scene.left_eye() : scene.right_eye()).resident_output();
      EXPECT_TRUE(window.present_native(
          frame.frames.resources.canvas, frame.frames.composer.palette(), {}, copy.effects,
          frame.commands, frame.road.sizes.layer_scale, frame.frames.composer.host_ink_settings(),
          &raster, true, false, nullptr));
      const std::span<const uint8_t> rgba = window.rgba();
      eyes[eye].assign(rgba.begin(), rgba.end());
    }
    scene.release_device();
    eyes_ = eyes;
    return eyes_;
  }

  std::filesystem::path capture_path() const { return folder_.path() / "pair.bmp"; }

  static std::unique_ptr<testing::DemoEdition> demo_;
  static std::unique_ptr<testing::DemoGame> flight_;
  static std::unique_ptr<Window> window_;
  static std::array<std::vector<uint8_t>, 2> eyes_;  // each eye presented alone
  static uint64_t captures_;  // the shared window's stereo frames counted for its captures
  testing::TempFolder folder_;
};

std::unique_ptr<testing::DemoEdition> StereoPresentationTest::demo_;
std::unique_ptr<testing::DemoGame> StereoPresentationTest::flight_;
std::unique_ptr<Window> StereoPresentationTest::window_;
std::array<std::vector<uint8_t>, 2> StereoPresentationTest::eyes_;
uint64_t StereoPresentationTest::captures_ = 0;

// Full side by side, full top and bottom and crossview: the pair's picture holds each eye as
// present_native shows it alone, where the output puts it; the eyes differ by their parallax.
TEST_F(StereoPresentationTest, EachEyeIsTheEyePresentedAloneWhereTheOutputPutsIt) {
  Window* const window = shared_window();
  ASSERT_TRUE(window->native_gpu_enabled());
  const uint64_t presented = window->stereo_presentation_count();
  std::unique_ptr<NativeTestFrame> frame = stereo_frame(*window);
  const std::array<std::vector<uint8_t>, 2>& eyes = eyes_alone(*window, *frame);
  ASSERT_NE(eyes[0], eyes[1]) << "the eyes see the models from two places";
  const uint32_t w = window->logical_width();
  const uint32_t h = window->logical_height();
  struct Row {
    uint32_t mode;
    uint32_t width, height;
    std::array<uint32_t, 2> left, right;
  };
  const Row rows[] = {
      {2, 2 * w, h, {0, 0}, {w, 0}}, {4, w, 2 * h, {0, 0}, {0, h}}, {8, 2 * w, h, {w, 0}, {0, 0}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    frame = stereo_frame(*window);
    const StereoPicture pair = present_pair(*window, *frame, row.mode);
    ASSERT_EQ(pair.width, row.width);
    ASSERT_EQ(pair.height, row.height);
    for (uint32_t eye = 0; eye < 2; ++eye) {
      const std::array<uint32_t, 2> at = eye == 0 ? row.left : row.right;
      const EyeDifference d = eye_difference(pair, at[0], at[1], eyes[eye], w, h);
      EXPECT_EQ(d.pixels, 0u) << "eye " << eye << ", largest difference " << d.largest;
    }
  }
  EXPECT_EQ(window->stereo_presentation_count(), presented + 3);
}

// The backdrop layer (layer 2 with the backdrop's tag) moves by the eye's parallax, the other
// layers stay where the mono frame has them: an eye's frame is the frame whose backdrop is drawn
// that many columns further left, and not the mono frame.
TEST_F(StereoPresentationTest, AnEyesBackdropMovesByItsParallaxAndNothingElseDoes) {
  Window* const window = shared_window();
  // The eye's request over the mono scene: only the request's members differ between the frames.
  flight_->game.stereo_output = 0;
  std::unique_ptr<NativeTestFrame> frame = stereo_frame(*window);
  flight_->game.stereo_output = 2;
  const PresentationSettings& settings = window->settings();
  StereoEyeEffects left =
      stereo_eye_effects(frame->effects, 0,
                         {.separation = settings.stereo_separation,
                          .convergence = settings.stereo_convergence,
                          .focal_length = stereo_focal_length(frame->road.submitted->draws),
                          .reticle_depth = 0});
  ASSERT_TRUE(left.failure.empty()) << left.failure;
  left.effects.stereo_eye = 0;
  const float parallax = left.effects.background_value;
  ASSERT_EQ(parallax, 2.0F) << "256 x 8 / 1024 logical columns";
  auto& draws =
      const_cast<render::GpuSceneRecording*>(frame->effects.deferred_background->recording)->draws;
  render::GpuBackgroundDraw* backdrop = nullptr;
  for (render::GpuDrawRecord& record : draws) {
    auto* draw = std::get_if<render::GpuBackgroundDraw>(&record);
    if (draw != nullptr && draw->settings.mode == 2 && draw->settings.tag == 2) backdrop = draw;
  }
  ASSERT_NE(backdrop, nullptr) << "the flight frame's backdrop layer";
  // The demo leaves layer 2 blank: a patterned one shows where it moves.
  backdrop->ppu =
      std::make_shared<const simulation::TaviPpuState>(zorvane::testing::layer2_state());
  const auto frame_of = [&](const PresentationEffects& effects) {
    EXPECT_TRUE(window->present_native(
        frame->frames.resources.canvas, frame->frames.composer.palette(), {}, effects,
        frame->commands, frame->road.sizes.layer_scale, frame->frames.composer.host_ink_settings(),
        nullptr, true, false, nullptr));
    const std::span<const uint8_t> rgba = window->rgba();
    return std::vector<uint8_t>(rgba.begin(), rgba.end());
  };
  const std::vector<uint8_t> eye = frame_of(left.effects);
  PresentationEffects unmoved = left.effects;
  unmoved.background_value = 0;
  const std::vector<uint8_t> mono = frame_of(unmoved);
  backdrop->settings.origin_x -= static_cast<int32_t>(parallax);
  const std::vector<uint8_t> moved = frame_of(unmoved);
  const uint32_t w = window->logical_width();
  const std::optional<std::string> difference = rgba_difference(moved, eye, w);
  EXPECT_FALSE(difference) << *difference;
  EXPECT_TRUE(rgba_difference(mono, eye, w)) << "the backdrop moved";
}

// A crosshair depth gives each eye a parallax shift for its screen-fixed sprites: the late layers
// are drawn with them moved, and the frame is still a pair.
TEST_F(StereoPresentationTest, ACrosshairDepthStillGivesAPair) {
  Window* const window = shared_window();
  const uint64_t presented = window->stereo_presentation_count();
  std::unique_ptr<NativeTestFrame> frame = stereo_frame(*window);
  ASSERT_NE(frame->effects.late_layers, nullptr);
  diagnostics::ScopedCapture capture;
  EXPECT_TRUE(present(*window, *frame, 2, {.result = true, .reticle_depth = "64"}));
  EXPECT_THAT(capture.lines(), Not(Contains(HasSubstr("stereo failure"))));
  EXPECT_EQ(window->stereo_presentation_count(), presented + 1);
}

// Eyes drawn into the window's own frame texture and copied out (the snapshot road) give the
// same pair as eyes drawn straight into their textures.
TEST_F(StereoPresentationTest, RetainedEyeSnapshotsGiveTheSamePair) {
  Window* const window = shared_window();
  std::unique_ptr<NativeTestFrame> frame = stereo_frame(*window);
  const std::array<std::vector<uint8_t>, 2>& eyes = eyes_alone(*window, *frame);
  const uint32_t w = window->logical_width();
  const uint32_t h = window->logical_height();
  environment_.set("ZORVANE_TEST_STEREO_SNAPSHOT", "1");
  diagnostics::ScopedCapture capture;
  const testing::ForcedTrace trace(diagnostics::kTraceGpu);
  frame = stereo_frame(*window);
  const StereoPicture pair = present_pair(*window, *frame, 2);
  EXPECT_THAT(capture.lines(), Contains("stereo-eye: snapshot eye=1"));
  ASSERT_EQ(pair.width, 2 * w);
  for (uint32_t eye = 0; eye < 2; ++eye) {
    const EyeDifference d = eye_difference(pair, eye * w, 0, eyes[eye], w, h);
    EXPECT_EQ(d.pixels, 0u) << "eye " << eye << ", largest difference " << d.largest;
  }
}

// Half side by side and half top and bottom squeeze both eyes into the canvas size.
TEST_F(StereoPresentationTest, TheHalfOutputsKeepTheCanvasSize) {
  Window* const window = shared_window();
  for (const uint32_t mode : {1U, 3U}) {
    SCOPED_TRACE(mode);
    std::unique_ptr<NativeTestFrame> frame = stereo_frame(*window);
    const StereoPicture pair = present_pair(*window, *frame, mode);
    EXPECT_EQ(pair.width, window->logical_width());
    EXPECT_EQ(pair.height, window->logical_height());
  }
}

// The anaglyph takes red from the left eye and green and blue from the right; the interlaced
// outputs are drawn at the renderer's output size. All three go through the overlay drawer.
TEST_F(StereoPresentationTest, TheOverlayOutputsMixBothEyes) {
  Window* const window = shared_window();
  std::unique_ptr<NativeTestFrame> frame = stereo_frame(*window);
  const std::array<std::vector<uint8_t>, 2>& eyes = eyes_alone(*window, *frame);
  const uint32_t w = window->logical_width();
  const uint32_t h = window->logical_height();
  frame = stereo_frame(*window);
  const StereoPicture anaglyph = present_pair(*window, *frame, 7);
  ASSERT_EQ(anaglyph.width, w);
  ASSERT_EQ(anaglyph.height, h);
  size_t wrong = 0;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const size_t i = (size_t{y} * w + x) * 4;
      const std::array<uint8_t, 3> want{eyes[0][i], eyes[1][i + 1], eyes[1][i + 2]};
      wrong += anaglyph.at(x, y) != want ? 1 : 0;
    }
  }
  EXPECT_EQ(wrong, 0u);

  int output_width = 0;
  int output_height = 0;
  ASSERT_TRUE(SDL_GetRenderOutputSize(window->sdl_renderer(), &output_width, &output_height));
  for (const uint32_t mode : {5U, 6U}) {
    SCOPED_TRACE(mode);
    frame = stereo_frame(*window);
    const StereoPicture rows = present_pair(*window, *frame, mode);
    EXPECT_EQ(rows.width, static_cast<uint32_t>(output_width));
    EXPECT_EQ(rows.height, static_cast<uint32_t>(output_height));
  }
}

// A failure after the left eye is reported and fails the pair; the next frame is a pair again.
TEST_F(StereoPresentationTest, AFailureAfterTheLeftEyeCostsThatFrameOnly) {
  Window* const window = shared_window();
  const uint64_t presented = window->stereo_presentation_count();
  std::unique_ptr<NativeTestFrame> frame = stereo_frame(*window);
  {
    diagnostics::ScopedCapture capture;
    EXPECT_FALSE(present(*window, *frame, 2,
                         {.fail_after_left = true, .result = true, .reticle_depth = {}}));
    EXPECT_THAT(capture.lines(),
                Contains(HasSubstr("stereo failure: injected failure after left eye")));
    EXPECT_EQ(window->stereo_presentation_count(), presented);
  }
  diagnostics::ScopedCapture capture;
  const testing::ForcedTrace trace(diagnostics::kTraceGpu);
  frame = stereo_frame(*window);
  EXPECT_TRUE(present(*window, *frame, 2, {.result = true, .reticle_depth = {}}));
  EXPECT_THAT(capture.lines(),
              Contains("stereo presented: " + std::to_string(2 * window->logical_width()) + "x" +
                       std::to_string(window->logical_height())));
  EXPECT_EQ(window->stereo_presentation_count(), presented + 1);
}

// The pair-shared fog (one upload, traced from each eye) and the duplicated fog (a shifted scene
// per eye) give the same eyes within the fog's rounding.
TEST_F(StereoPresentationTest, BothFogPoliciesGiveTheSameEyes) {
  render::shadows::Scene scene;
  render::shadows::testing::add_random_casters(scene, 300, 5);
  render::shadows::testing::add_roof(scene, -30, -40, 40, 60, 160);
  scene.build();
  Window* const window = shared_window();
  std::array<StereoPicture, 2> pairs;
  for (const bool duplicated : {false, true}) {
    SCOPED_TRACE(duplicated ? "duplicated" : "pair-shared");
    std::unique_ptr<NativeTestFrame> frame = stereo_frame(*window);
    frame->effects.fog = {.scene = &scene,
                          .quality = 3,
                          .projection = {256, 256, 128, 112},
                          .ground = render::VolumetricGround{{0, 30, 0}, {0, -1, 0}},
                          .light = {0.3, -1, 0.5}};
    diagnostics::ScopedCapture capture;
    pairs[duplicated ? 1 : 0] = present_pair(
        *window, *frame, 2, {.duplicate_fog = duplicated, .result = true, .reticle_depth = {}});
    EXPECT_THAT(capture.lines(), Contains(std::string("stereo-fog-scene-policy: ") +
                                          (duplicated ? "duplicated" : "pair-shared")));
  }
  std::unique_ptr<NativeTestFrame> clear = stereo_frame(*window);
  const StereoPicture unfogged = present_pair(*window, *clear, 2);
  ASSERT_EQ(pairs[0].width, pairs[1].width);
  ASSERT_EQ(unfogged.width, pairs[0].width);
  EXPECT_GT(eye_difference(unfogged, 0, 0, pairs[0].rgba, pairs[0].width, pairs[0].height).pixels,
            0u)
      << "the fog shows in both eyes";
  const EyeDifference d =
      eye_difference(pairs[0], 0, 0, pairs[1].rgba, pairs[1].width, pairs[1].height);
  // The two policies trace the same rays in two frames of reference.
  EXPECT_LE(d.largest, 2) << d.pixels << " pixels differ";
  RecordProperty("fog_policy_pixels", static_cast<int>(d.pixels));
  RecordProperty("fog_policy_largest", d.largest);
}

// The largest difference of any channel between two fog images of one size.
float underlay_fog_difference(const std::vector<std::array<float, 4>>& a,
                              const std::vector<std::array<float, 4>>& b) {
  EXPECT_EQ(a.size(), b.size());
  float largest = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    for (size_t c = 0; c < 4; ++c) largest = std::max(largest, std::abs(a[i][c] - b[i][c]));
  }
  return largest;
}

// Live motion blur renders each eye's underlay fog again, to the full depth. Under the pair-shared
// policy it traces the left eye's upload from the eye's origin, as an independent render of the
// frame's fog scene from that origin does; under the duplicated policy each eye renders its own
// shifted scene. A mono frame's underlay fog is the frame's scene seen from the plain origin.
TEST_F(StereoPresentationTest, EachEyesUnderlayFogTakesTheEyesFogSource) {
  environment_.set("ZORVANE_TEST_MOTION_BLUR_LIVE", "1");
  // Chosen motion blur keeps each frame's world without the HUD for the underlay.
  struct BlurChoice {
    uint8_t& strength;
    const uint8_t saved = strength;
    ~BlurChoice() { strength = saved; }
  } blur{flight_->game.motion_blur};
  blur.strength = 2;
  render::shadows::Scene scene;
  render::shadows::testing::add_random_casters(scene, 300, 5);
  render::shadows::testing::add_roof(scene, -30, -40, 40, 60, 160);
  scene.build();
  const FogRequest request{.scene = &scene,
                           .quality = 3,
                           .projection = {256, 256, 128, 112},
                           .ground = render::VolumetricGround{{0, 30, 0}, {0, -1, 0}},
                           .light = {0.3, -1, 0.5}};
  Window* const window = shared_window();
  const testing::ForcedTrace trace(diagnostics::kTraceGpu);
  const auto independent = [&](const render::Framebuffer& canvas,
                               const render::VolumetricProjection& projection,
                               const render::shadows::Vec3& origin) {
    render::GpuVolumetricFog fog;
    std::vector<std::array<float, 4>> out;
    EXPECT_TRUE(fog.render(window->effect_device(), scene, projection, canvas.width, canvas.height,
                           render::presentation_fog_medium(request.quality), request.light,
                           request.ground, true, origin))
        << fog.status();
    EXPECT_TRUE(fog.readback(out)) << fog.status();
    fog.release_device();
    return out;
  };

  for (const bool duplicated : {false, true}) {
    SCOPED_TRACE(duplicated ? "duplicated" : "pair-shared");
    std::unique_ptr<NativeTestFrame> frame = stereo_frame(*window);
    ASSERT_NE(frame->effects.native_world_frame, nullptr);
    frame->effects.fog = request;
    diagnostics::ScopedCapture capture;
    ASSERT_TRUE(present(*window, *frame, 2,
                        {.duplicate_fog = duplicated, .result = true, .reticle_depth = {}}));
    const std::string source = duplicated ? "independent" : "resident";
    for (const char* eye : {"0", "1"}) {
      EXPECT_THAT(capture.lines(), Contains("motion-blur-fog-source: " + source + " eye=" + eye))
          << ::testing::PrintToString(capture.lines());
    }
    EXPECT_THAT(capture.lines(), Contains(StartsWith("motion-blur-live: applied=1")));
    if (duplicated) continue;
    // The right eye's underlay is the last one rendered.
    const PresentationSettings& settings = window->settings();
    const StereoEyeProjection right =
        stereo_eye_projection(1, settings.stereo_separation, settings.stereo_convergence,
                              stereo_focal_length(frame->road.submitted->draws));
    const std::vector<std::array<float, 4>> expected =
        independent(frame->frames.resources.canvas,
                    eye_fog_projection(request.projection, right, settings.stereo_convergence),
                    {static_cast<float>(right.offset), 0, 0});
    std::vector<std::array<float, 4>> underlay;
    ASSERT_TRUE(window->read_back_underlay_fog(underlay));
    EXPECT_LE(underlay_fog_difference(underlay, expected), 1e-6F);
  }

  flight_->game.stereo_output = 0;
  std::unique_ptr<NativeTestFrame> mono = stereo_frame(*window);
  flight_->game.stereo_output = 2;
  mono->effects.fog = request;
  diagnostics::ScopedCapture capture;
  ASSERT_TRUE(mono->present(*window));
  EXPECT_THAT(capture.lines(), Contains("motion-blur-fog-underlay: ready=1"));
  EXPECT_THAT(capture.lines(), Not(Contains(StartsWith("motion-blur-fog-source:"))));
  std::vector<std::array<float, 4>> underlay;
  ASSERT_TRUE(window->read_back_underlay_fog(underlay));
  EXPECT_EQ(underlay_fog_difference(
                underlay, independent(mono->frames.resources.canvas, request.projection, {})),
            0.0F);
}

// The window as the frame loop's roads reach it: the mono scene and presentation straight to
// the window, the stereo calls through the driver's window road.
class StereoTestWindowRoad final : public GpuSceneRoad {
 public:
  explicit StereoTestWindowRoad(Window& window) : window_(window) {}
  bool native_gpu_enabled() const override { return window_.native_gpu_enabled(); }
  bool submit_scene(const render::GpuSceneRecording& recording, const SceneSubmission& s) override {
    return window_.submit_scene(recording, s.width, s.height, s.stereo_output, s.canvas_width,
                                s.canvas_height, s.canvas_scale, s.layer_scale);
  }
  bool present_native(const NativeFrame& f) override {
    return window_.present_native(*f.canvas, f.palette, *f.circle, *f.effects, *f.commands,
                                  f.layer_scale, *f.host_ink, nullptr, true, false, nullptr);
  }

 private:
  Window& window_;
};

// The driver's stereo road over the window: the SR output and an injected failure fall back to
// the mono frame, presented as the mono road presents it; the next frame is a pair again.
TEST_F(StereoPresentationTest, TheDriversFallBackIsTheMonoFrame) {
  Window* const window = shared_window();
  flight_->game.stereo_output = 0;
  std::unique_ptr<NativeTestFrame> mono = stereo_frame(*window);
  flight_->game.stereo_output = 2;
  ASSERT_TRUE(mono->present(*window));
  const std::vector<uint8_t> expected(window->rgba().begin(), window->rgba().end());

  StereoTestWindowRoad mono_road(*window);
  WindowStereoRoad road(mono_road, *window);
  const auto present = [&](uint8_t output, const StereoSwitches& switches) {
    std::unique_ptr<NativeTestFrame> frame = stereo_frame(*window);
    const simulation::CircleEffectState circle{};
    const ResidentFrame resident{.frame = {.canvas = &frame->frames.resources.canvas,
                                           .palette = frame->frames.composer.palette(),
                                           .circle = &circle,
                                           .effects = &frame->effects,
                                           .commands = &frame->commands,
                                           .layer_scale = frame->road.sizes.layer_scale,
                                           .host_ink = &frame->frames.composer.host_ink_settings(),
                                           .mono_resubmit_failed = false},
                                 .recording = frame->road.submitted,
                                 .sizes = {.width = frame->road.sizes.width,
                                           .height = frame->road.sizes.height,
                                           .stereo_output = output},
                                 .trace_msaa = false};
    EXPECT_TRUE(present_resident_frame(road, resident, switches, {}));
  };
  StereoSwitches injected;
  injected.fail_present = true;
  injected.result = true;
  StereoSwitches result;
  result.result = true;
  struct Row {
    const char* name;
    uint8_t output;
    const StereoSwitches* switches;
    const char* report;
  };
  const Row rows[] = {{"injected", 2, &injected, "stereo failure: injected presentation failure"},
                      {"SR display", 9, &result,
                       "stereo failure: SR Platform unavailable (requires D3D12 and installed SR "
                       "runtime/display)"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const uint64_t pairs = window->stereo_presentation_count();
    diagnostics::ScopedCapture capture;
    present(row.output, *row.switches);
    EXPECT_THAT(capture.lines(), Contains(HasSubstr(row.report)));
    EXPECT_EQ(window->stereo_presentation_count(), pairs);
    const std::optional<std::string> difference =
        rgba_difference(expected, window->rgba(), window->logical_width());
    EXPECT_FALSE(difference) << *difference;
  }
  const uint64_t pairs = window->stereo_presentation_count();
  present(2, result);
  EXPECT_EQ(window->stereo_presentation_count(), pairs + 1);
}

}  // namespace
}  // namespace zorvane::app
