// The temporal world road of the native presentation on the demo flight frame: TAA resolves a still
// scene to the picture the software road shows, FSR1 presents the reduced scene at the canvas
// size, and every frame the road cannot resolve keeps its picture: a list of models that disagree
// on the camera gets no temporal result, and a jittered scene without one is replayed unjittered.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/window/ray_submissions.h"
#include "diagnostics/trace.h"
#include "tests/app/window/gpu/gpu_window_fixture.h"
#include "tests/app/window/gpu/native/demo_flight_suite.h"
#include "tests/app/window/gpu/native/native_frame_kit.h"
#include "tests/support/forced_trace.h"
#include "tests/support/temp_folder.h"

namespace zorvane::app {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The largest difference of any channel between two RGBA frames of one size.
int temporal_largest_difference(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  int largest = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    largest = std::max(largest, std::abs(int{a[i]} - int{b[i]}));
  }
  return largest;
}

size_t temporal_count_lines(const std::vector<std::string>& lines, std::string_view prefix) {
  return static_cast<size_t>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(prefix); }));
}

class TemporalWorldTest : public DemoFlightSuite {
 protected:
  void SetUp() override {
    GpuWindowTest::SetUp();
    // The frame keeps its world without HUD for the temporal road.
    simulation::GameSimulation& g = game();
    saved_ = {g.aa_type, g.anti_aliasing, g.fsr1_mode, g.motion_blur};
    g.aa_type = 4;
    g.anti_aliasing = simulation::AntiAliasingMode::kHigh;
  }
  void TearDown() override {
    simulation::GameSimulation& g = game();
    g.aa_type = saved_.aa_type;
    g.anti_aliasing = saved_.anti_aliasing;
    g.fsr1_mode = saved_.fsr1_mode;
    g.motion_blur = saved_.motion_blur;
  }

  // The software road's picture of the flight frame, models included.
  std::vector<uint8_t> software_picture(Window& window) {
    SoftwareFrame software(*demo_, game(), false);
    EXPECT_TRUE(software.drawn);
    window.present(software.frames.resources.canvas, software.frames.composer.palette(), {},
                   *software.frames.effects);
    return {window.rgba().begin(), window.rgba().end()};
  }

  // Temporal frame `n` of history `key`, drawn and submitted; with `previous`, on the frame stack
  // of the previous frame, as a run draws its frames.
  std::unique_ptr<NativeTestFrame> temporal_frame(Window& window, uint64_t n, uint64_t key = 1,
                                                  std::unique_ptr<NativeTestFrame> previous = {}) {
    window.set_temporal_inputs(true, n, key);
    std::unique_ptr<NativeTestFrame> frame = std::move(previous);
    if (frame) {
      frame->draw(game());
    } else {
      frame = std::make_unique<NativeTestFrame>(*demo_, game(), window, false);
    }
    EXPECT_TRUE(frame->drawn);
    EXPECT_TRUE(frame->road.taken);
    EXPECT_NE(frame->effects.native_world_frame, nullptr);
    return frame;
  }

  struct Saved {
    uint8_t aa_type;
    simulation::AntiAliasingMode anti_aliasing;
    uint8_t fsr1_mode;
    uint8_t motion_blur;
  };
  Saved saved_{};
};

// A still scene under TAA: from the second frame of a history on (the first has no motion yet
// and is replayed unjittered), every frame is jittered and resolved on the GPU. The resolved
// picture keeps the unjittered one's sky and HUD within one step per channel and its mean colour
// within one step; its model surfaces are anti-aliased (the demo's dithered shading averages out),
// so they are not compared pixel by pixel. A new history (a camera cut) drops the old one.
TEST_F(TemporalWorldTest, AStillSceneUnderTaaSettlesOnTheUnjitteredPicture) {
  environment_.set("ZORVANE_TEST_TAA", "1");
  auto window = GpuWindowTest::window(simulation::RendererMode::kGpu);
  ASSERT_TRUE(window->taa_enabled());
  const std::vector<uint8_t> expected = software_picture(*window);
  const testing::ForcedTrace trace(diagnostics::kTraceGpu);
  std::unique_ptr<NativeTestFrame> frame;
  std::vector<uint8_t> settled;
  for (uint64_t n = 0; n < 10; ++n) {
    frame = temporal_frame(*window, n, 1, std::move(frame));
    diagnostics::ScopedCapture capture;
    const bool presented = frame->present(*window);
    window->keep_temporal_histories(presented);
    ASSERT_TRUE(presented);
    const std::vector<std::string> lines = capture.lines();
    if (n == 0) {
      EXPECT_THAT(lines, Contains("dlss-fallback: unjittered scene replay"));
      EXPECT_EQ(std::vector<uint8_t>(window->rgba().begin(), window->rgba().end()), expected);
      continue;
    }
    ASSERT_THAT(lines, Contains("taa: resolved 256x224")) << n << ::testing::PrintToString(lines);
    EXPECT_THAT(lines, Not(Contains(HasSubstr("dlss-fallback"))));
    settled.assign(window->rgba().begin(), window->rgba().end());
  }
  ASSERT_EQ(settled.size(), expected.size());
  // The sky above the model and the cockpit HUD below it hold no 3D world.
  const size_t pixels = expected.size() / 4;
  std::array<double, 3> mean_expected{};
  std::array<double, 3> mean_settled{};
  int flat_largest = 0;
  for (size_t i = 0; i < pixels; ++i) {
    for (size_t c = 0; c < 3; ++c) {
      mean_expected[c] += expected[i * 4 + c];
      mean_settled[c] += settled[i * 4 + c];
    }
    const size_t row = i / 256;
    if (row >= 64 && row < 150) continue;
    flat_largest =
        std::max(flat_largest, temporal_largest_difference(std::span(expected).subspan(i * 4, 3),
                                                           std::span(settled).subspan(i * 4, 3)));
  }
  EXPECT_LE(flat_largest, 1);
  for (size_t c = 0; c < 3; ++c) {
    EXPECT_NEAR(mean_settled[c] / pixels, mean_expected[c] / pixels, 1.0) << c;
  }

  frame = temporal_frame(*window, 10, 2, std::move(frame));
  diagnostics::ScopedCapture capture;
  ASSERT_TRUE(frame->present(*window));
  EXPECT_THAT(capture.lines(), Contains("taa: history discarded (new history)"));
}

// With live motion blur, a TAA frame whose lighting reads the world's surfaces (a dynamic light
// among the scene items, or a depth effect) aligns them to its jitter; a frame without lighting
// inputs leaves them.
TEST_F(TemporalWorldTest, ATaaFrameWithLightingInputsAlignsItsSurfaces) {
  environment_.set("ZORVANE_TEST_TAA", "1");
  environment_.set("ZORVANE_TEST_MOTION_BLUR_LIVE", "1");
  struct Case {
    const char* name;
    void (*change)(PresentationEffects&);
    bool aligned;
  };
  const Case cases[] = {
      {"no lighting inputs", [](PresentationEffects&) {}, false},
      {"a dynamic light",
       [](PresentationEffects& e) {
         e.scene_fx.camera[3] = 1;
         e.scene_fx.items[0] = {{{120, 90, 6, 1}, {1, 200, 0, 0}, {0, 0, 200, 40}}};
       },
       true},
      {"a light past the item count",
       [](PresentationEffects& e) {
         e.scene_fx.camera[3] = 0;
         e.scene_fx.items[0] = {{{120, 90, 6, 1}, {1, 200, 0, 0}, {0, 0, 200, 40}}};
       },
       false},
      {"ambient occlusion", [](PresentationEffects& e) { e.depth_enhancements.flags = 1; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto window = GpuWindowTest::window(simulation::RendererMode::kGpu);
    std::unique_ptr<NativeTestFrame> frame;
    for (uint64_t n = 0; n < 2; ++n) {
      frame = temporal_frame(*window, n, 1, std::move(frame));
      frame->effects.scene_fx = {};
      frame->effects.depth_enhancements.flags = 0;
      c.change(frame->effects);
      const testing::ForcedTrace trace(diagnostics::kTraceGpu);
      diagnostics::ScopedCapture capture;
      const bool presented = frame->present(*window);
      window->keep_temporal_histories(presented);
      ASSERT_TRUE(presented);
      if (n == 0) continue;
      EXPECT_THAT(capture.lines(), Contains("taa: resolved 256x224"))
          << ::testing::PrintToString(capture.lines());
      EXPECT_EQ(temporal_count_lines(capture.lines(), "taa-surfaces: aligned lighting/depth"),
                c.aligned ? 1u : 0u)
          << ::testing::PrintToString(capture.lines());
    }
  }
}

// Models that disagree on the camera's projection leave the frame without a reference: the scene
// is not jittered (no replay), the road gives no temporal result (no "taa: " line, which even a
// failing TAA frame prints), and the plain composition is shown.
TEST_F(TemporalWorldTest, FramesWhoseReferenceModelsDisagreeGetNoTemporalResult) {
  environment_.set("ZORVANE_TEST_TAA", "1");
  auto window = GpuWindowTest::window(simulation::RendererMode::kGpu);
  std::unique_ptr<NativeTestFrame> frame = temporal_frame(*window, 3);
  auto& draws = const_cast<render::GpuSceneRecording*>(frame->road.submitted)->draws;
  std::vector<render::GpuModelDraw*> models;
  for (render::GpuDrawRecord& record : draws) {
    if (auto* model = std::get_if<render::GpuModelDraw>(&record)) models.push_back(model);
  }
  ASSERT_GE(models.size(), 2u);
  models.back()->pose.vanish[0] += 1;
  const SceneSubmission& sizes = frame->road.sizes;
  ASSERT_TRUE(window->submit_scene(*frame->road.submitted, sizes.width, sizes.height,
                                   sizes.stereo_output, sizes.canvas_width, sizes.canvas_height,
                                   sizes.canvas_scale, sizes.layer_scale));
  models.back()->pose.vanish[0] -= 1;  // the software road's frame draws it where it was
  const testing::ForcedTrace trace(diagnostics::kTraceGpu);
  diagnostics::ScopedCapture capture;
  ASSERT_TRUE(frame->present(*window));
  EXPECT_THAT(capture.lines(), Not(Contains(StartsWith("taa: "))));
  EXPECT_THAT(capture.lines(), Not(Contains(HasSubstr("dlss-fallback"))));
}

// A jittered scene the road cannot resolve (here: no world frame) is not shown: the frame is
// replayed unjittered on the CPU and equals the software road's picture.
TEST_F(TemporalWorldTest, AJitteredFrameWithoutATemporalResultIsReplayedOnTheCpu) {
  environment_.set("ZORVANE_TEST_TAA", "1");
  auto window = GpuWindowTest::window(simulation::RendererMode::kGpu);
  const std::vector<uint8_t> expected = software_picture(*window);
  std::unique_ptr<NativeTestFrame> frame = temporal_frame(*window, 5);
  frame->effects.native_world_frame = nullptr;
  const testing::ForcedTrace trace(diagnostics::kTraceGpu);
  diagnostics::ScopedCapture capture;
  ASSERT_TRUE(frame->present(*window));
  EXPECT_THAT(capture.lines(), Contains("dlss-fallback: unjittered scene replay"));
  EXPECT_THAT(capture.lines(), Contains(HasSubstr("CPU scene replay")));
  const std::optional<std::string> difference =
      rgba_difference(expected, window->rgba(), window->logical_width());
  EXPECT_FALSE(difference) << *difference;
}

// FSR1 renders the scene smaller and presents it at the canvas size; an upscaler that keeps
// failing says so once, not on every frame.
TEST_F(TemporalWorldTest, Fsr1PresentsTheReducedSceneAtTheCanvasSizeAndReportsAFailureOnce) {
  game().fsr1_mode = 2;
  auto window = GpuWindowTest::window(simulation::RendererMode::kGpu);
  window->settings().fsr1_mode = 2;
  std::unique_ptr<NativeTestFrame> frame = temporal_frame(*window, 1);
  {
    const testing::ForcedTrace trace(diagnostics::kTraceGpu);
    diagnostics::ScopedCapture capture;
    ASSERT_TRUE(frame->present(*window));
    EXPECT_THAT(capture.lines(), Contains("fsr1: scene=171x150 output=256x224"))
        << ::testing::PrintToString(capture.lines());
    EXPECT_EQ(window->rgba().size(), size_t{256} * 224 * 4);
  }
  environment_.set("ZORVANE_TEST_FAIL_FSR1", "1");
  diagnostics::ScopedCapture capture;
  for (int n = 0; n < 100; ++n) ASSERT_TRUE(frame->present(*window));
  EXPECT_EQ(temporal_count_lines(capture.lines(), "fsr1: "), 1u)
      << ::testing::PrintToString(capture.lines());
  EXPECT_THAT(capture.lines(), Contains("fsr1: Invalid FSR1 composition inputs"));
}

// Live motion blur (the test switch, no blur strength chosen): the world runs through the
// underlay's chain and the frame's chain blurs into it. A still scene keeps its picture, and the
// second frame of a history has the interval the blur spans. A frame whose world the underlay
// cannot carry goes without live blur and says so once while that lasts.
TEST_F(TemporalWorldTest, LiveMotionBlurBlursIntoTheUnderlayOrSaysOnceWhyNot) {
  environment_.set("ZORVANE_TEST_MOTION_BLUR_LIVE", "1");
  auto window = GpuWindowTest::window(simulation::RendererMode::kGpu);
  const std::vector<uint8_t> expected = software_picture(*window);
  const testing::ForcedTrace trace(diagnostics::kTraceGpu);
  std::unique_ptr<NativeTestFrame> frame;
  for (uint64_t n = 0; n < 2; ++n) {
    frame = temporal_frame(*window, n, 1, std::move(frame));
    window->settings().frame_time = 10.0 + static_cast<double>(n) / 60;
    diagnostics::ScopedCapture capture;
    const bool presented = frame->present(*window);
    window->keep_temporal_histories(presented);
    ASSERT_TRUE(presented);
    EXPECT_THAT(capture.lines(), Contains(StartsWith("motion-blur-live: applied=1 history=" +
                                                     std::to_string(n) + " slot=0")))
        << ::testing::PrintToString(capture.lines());
    EXPECT_LE(temporal_largest_difference(expected, window->rgba()), 1) << n;
  }

  frame->effects.native_world_frame = nullptr;
  diagnostics::ScopedCapture capture;
  for (int n = 0; n < 5; ++n) ASSERT_TRUE(frame->present(*window));
  EXPECT_EQ(temporal_count_lines(capture.lines(), "motion-blur-live: unavailable"), 1u)
      << ::testing::PrintToString(capture.lines());
  EXPECT_THAT(capture.lines(), Not(Contains(StartsWith("motion-blur-live: applied"))));
}

// A frame whose shadows are resident blurs live only over the motion ground shadow its view's
// submission made ready: the underlay takes that ground shadow in place of the frame's mask.
TEST_F(TemporalWorldTest, AResidentShadowBlursLiveOverTheMotionGroundShadow) {
  environment_.set("ZORVANE_TEST_MOTION_BLUR_LIVE", "1");
  // Without TAA, the chosen blur keeps the frame's world without the HUD.
  game().aa_type = 0;
  game().motion_blur = 2;
  auto window = GpuWindowTest::window(simulation::RendererMode::kGpu);
  std::unique_ptr<NativeTestFrame> frame = temporal_frame(*window, 0);
  const uint32_t width = frame->frames.resources.canvas.width;
  const uint32_t height = frame->frames.resources.canvas.height;
  const NativeShadowScene casters(width, height);
  ASSERT_TRUE(window->submit_shadows(casters.scene, casters.camera, casters.light, casters.ground,
                                     false, false));
  ShadowSubmission& shadows = window->ray_submissions().shadows(std::nullopt);
  ASSERT_TRUE(shadows.motion_ready());
  ASSERT_NE(shadows.motion_output().buffer, nullptr);
  frame->effects.shadow_owner = reinterpret_cast<uintptr_t>(shadows.portable().output().buffer);
  frame->effects.shadow_geometry = {.width = width, .height = height};

  const testing::ForcedTrace trace(diagnostics::kTraceGpu);
  diagnostics::ScopedCapture capture;
  ASSERT_TRUE(frame->present(*window));
  EXPECT_THAT(capture.lines(), Contains(StartsWith("motion-blur-live: applied=1")))
      << ::testing::PrintToString(capture.lines());
  EXPECT_THAT(capture.lines(), Not(Contains(HasSubstr("CPU composition"))));
  EXPECT_THAT(capture.lines(), Not(Contains(StartsWith("motion-blur-live: unavailable"))));
}

// The scene-effect points of live motion blur: taken only on a temporal frame that blurs live;
// a presented frame's points pair with the next frame's by key, a paused frame's with none.
TEST_F(TemporalWorldTest, SceneMotionPairsThePointsOfConsecutivePresentedFrames) {
  auto window = GpuWindowTest::window(simulation::RendererMode::kGpu);
  const auto point = [](uint64_t serial, float x) {
    return render::SceneMotionPoint{
        .key = {1, serial, 0, 0}, .x = x, .y = 5, .depth = 100, .valid = true};
  };
  const std::vector<render::SceneMotionPoint> first = {point(1, 10), point(2, 20)};
  const std::vector<render::SceneMotionPoint> second = {point(2, 24), point(3, 30)};
  std::vector<render::SceneMotionSample> samples(2);
  window->set_temporal_inputs(true, 0, 1);
  EXPECT_FALSE(window->match_scene_motion(first, 256, 224, false, samples)) << "blur off";

  environment_.set("ZORVANE_TEST_MOTION_BLUR_LIVE", "1");
  struct Step {
    const std::vector<render::SceneMotionPoint>* points;
    bool paused;
    size_t matched;
  };
  const Step steps[] = {
      {&first, false, 0}, {&second, false, 1}, {&first, true, 0}, {&second, false, 0}};
  uint64_t n = 1;
  for (const Step& step : steps) {
    window->set_temporal_inputs(true, n++, 1);
    EXPECT_EQ(window->match_scene_motion(*step.points, 256, 224, step.paused, samples),
              step.matched)
        << n;
    window->keep_temporal_histories(true);
  }
  window->set_temporal_inputs(true, n, 1);
  window->match_scene_motion(first, 256, 224, false, samples);
  window->keep_temporal_histories(true);
  window->set_temporal_inputs(true, n + 1, 1);
  EXPECT_EQ(window->match_scene_motion(second, 256, 224, false, samples), 1u);
  EXPECT_TRUE(samples[0].known);
  EXPECT_FLOAT_EQ(samples[0].x, 20);
  EXPECT_FALSE(samples[1].known);
}

// The motion-blur capture of a moving frame (the second of a history, its models moved sideways):
// the GPU blur differs from the CPU reconstruction by at most one step per channel, and the
// source, underlay and GPU pictures are written next to the capture's path.
TEST_F(TemporalWorldTest, TheMotionBlurCaptureComparesTheGpuBlurWithTheCpuReconstruction) {
  const testing::TempFolder folder;
  const std::string path = (folder.path() / "blur").string();
  environment_.set("ZORVANE_TEST_MOTION_BLUR_LIVE", "1");
  environment_.set("ZORVANE_TEST_MOTION_BLUR_CAPTURE", path);
  environment_.set("ZORVANE_TEST_FRAMES", "1");
  auto window = GpuWindowTest::window(simulation::RendererMode::kGpu);
  window->settings().motion_blur_strength = 3;  // the shutter spans the whole interval
  std::unique_ptr<NativeTestFrame> frame;
  diagnostics::ScopedCapture capture;
  for (uint64_t n = 0; n < 2; ++n) {
    frame = temporal_frame(*window, n, 1, std::move(frame));
    if (n == 1) {
      // The models move sideways between the two frames.
      auto& draws = const_cast<render::GpuSceneRecording*>(frame->road.submitted)->draws;
      for (render::GpuDrawRecord& record : draws) {
        if (auto* model = std::get_if<render::GpuModelDraw>(&record)) model->pose.x += 24;
      }
      const SceneSubmission& sizes = frame->road.sizes;
      ASSERT_TRUE(window->submit_scene(*frame->road.submitted, sizes.width, sizes.height, 0,
                                       sizes.canvas_width, sizes.canvas_height, sizes.canvas_scale,
                                       sizes.layer_scale));
    }
    window->settings().frame_time = 20.0 + static_cast<double>(n) / 60;
    const bool presented = frame->present(*window);
    window->keep_temporal_histories(presented);
    ASSERT_TRUE(presented);
  }
  const std::vector<std::string> lines = capture.lines();
  const auto reference = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("motion-blur-reference: ");
  });
  ASSERT_NE(reference, lines.end()) << ::testing::PrintToString(lines);
  EXPECT_THAT(*reference, HasSubstr(" history=1 saved=1 "));
  EXPECT_THAT(*reference, Not(HasSubstr("moving=0 ")));
  EXPECT_THAT(*reference, Not(HasSubstr("changed=0 "))) << "the reference blurs";
  EXPECT_THAT(lines, Contains(::testing::MatchesRegex(
                         "motion-blur-gpu: max-error=[01] protected-changed=0 saved=1")))
      << ::testing::PrintToString(lines);
  for (const char* suffix : {".source.bmp", ".underlay.bmp", ".gpu.bmp"}) {
    EXPECT_TRUE(std::filesystem::exists(path + suffix)) << suffix;
  }
}

}  // namespace
}  // namespace zorvane::app
