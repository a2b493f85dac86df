// The driver's stereo road over a fake GPU scene road: each check before the pair and a failing
// pair send the frame to the mono road with the failure reported (never thrown), the motion
// histories rolled back, the mono scene submitted again and the shadows run again; a pair shown
// skips the mono road.
#include "app/driver/loop/stereo_presenting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/driver/loop/stereo_presenting_window.h"
#include "app/window/sr_platform_readiness.h"
#include "diagnostics/trace.h"
#include "render/scene/scene_recording.h"
#include "tests/app/driver/loop/loop_window.h"

namespace zorvane::app {
namespace {

using ::testing::ElementsAre;

// Records what the road was asked; each answer is set by the test.
class StereoFakeRoad final : public GpuSceneRoad {
 public:
  bool native_gpu_enabled() const override { return true; }
  bool submit_scene(const render::GpuSceneRecording&, const SceneSubmission& sizes) override {
    mono_submissions.push_back(sizes);
    return mono_accepted;
  }
  bool present_native(const NativeFrame& frame) override {
    native_frames.push_back(frame.mono_resubmit_failed);
    return true;
  }
  bool stereo_scene_submitted() const override { return submitted; }
  bool submit_stereo_scene(const render::GpuSceneRecording&, uint32_t width,
                           uint32_t height) override {
    stereo_submissions.push_back({width, height});
    return stereo_accepted.empty() ? true : take(stereo_accepted);
  }
  uint32_t scene_msaa_samples() const override { return window_samples; }
  uint32_t stereo_msaa_samples() const override { return eye_samples; }
  bool resolve_stereo_msaa_palette(std::span<const render::Rgba8>) override {
    ++resolves;
    return resolve_ok;
  }
  bool sr_platform_ready() override { return false; }
  void clear_eye_presented() override { ++eye_marks_cleared; }
  bool present_stereo(const StereoFrame& frame) override {
    pairs.push_back(frame.mode);
    duplicate_fog = frame.duplicate_fog;
    return pair_ok;
  }
  void report_stereo_failure(std::string_view text, bool) override { reports.emplace_back(text); }
  void roll_back_stereo_history() override { ++roll_backs; }

  bool mono_accepted = true;
  bool submitted = true;
  std::vector<bool> stereo_accepted;  // answers in order; empty: accepted
  uint32_t window_samples = 0;
  uint32_t eye_samples = 0;
  bool resolve_ok = true;
  bool pair_ok = true;

  std::vector<SceneSubmission> mono_submissions;
  std::vector<std::array<uint32_t, 2>> stereo_submissions;
  std::vector<bool> native_frames;  // mono_resubmit_failed of each
  std::vector<uint32_t> pairs;
  std::vector<std::string> reports;
  int resolves = 0;
  int eye_marks_cleared = 0;
  int roll_backs = 0;
  bool duplicate_fog = false;

 private:
  static bool take(std::vector<bool>& answers) {
    const bool answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
};

class StereoPresentingTest : public ::testing::Test {
 protected:
  ResidentFrame frame(uint8_t output) {
    return {.frame = {},
            .recording = &recording_,
            .sizes = {.width = 512, .height = 448, .stereo_output = output},
            .trace_msaa = false};
  }
  bool present(StereoFakeRoad& road, uint8_t output, const StereoSwitches& switches = {}) {
    return present_resident_frame(road, frame(output), switches, [this] { ++shadow_reruns_; });
  }

  render::GpuSceneRecording recording_;
  int shadow_reruns_ = 0;
};

// Every failure before or of the pair: reported once with its text, the histories rolled back,
// the mono scene submitted again (full size, mono, canvas 0 x 0 at scale 1) and presented mono.
TEST_F(StereoPresentingTest, EveryStereoFailureIsReportedAndTheFrameIsPresentedMono) {
  struct Row {
    const char* name;
    uint8_t output;
    std::function<void(StereoFakeRoad&, StereoSwitches&)> set_up;
    std::vector<std::string> reports;  // the window reports a failed pair itself
  };
  const Row rows[] = {
      {"injected",
       2,
       [](StereoFakeRoad&, StereoSwitches& s) { s.fail_present = true; },
       {"injected presentation failure"}},
      {"SR display",
       9,
       [](StereoFakeRoad&, StereoSwitches&) {},
       {std::string(kSrPlatformRoadFailure)}},
      {"past the last output", 10, [](StereoFakeRoad&, StereoSwitches&) {}, {"scene submission"}},
      {"stereo scene refused",
       2,
       [](StereoFakeRoad& r, StereoSwitches&) {
         r.submitted = false;
         r.stereo_accepted = {false};
       },
       {"scene submission"}},
      {"MSAA resubmission refused",
       1,
       [](StereoFakeRoad& r, StereoSwitches&) {
         r.window_samples = 4;
         r.eye_samples = 0;
         r.stereo_accepted = {false};
       },
       {"MSAA sample-count submission"}},
      {"MSAA palette",
       4,
       [](StereoFakeRoad& r, StereoSwitches&) {
         r.window_samples = 4;
         r.eye_samples = 4;
         r.resolve_ok = false;
       },
       {"MSAA palette resolve"}},
      {"the pair", 8, [](StereoFakeRoad& r, StereoSwitches&) { r.pair_ok = false; }, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StereoFakeRoad road;
    StereoSwitches switches;
    row.set_up(road, switches);
    shadow_reruns_ = 0;
    EXPECT_TRUE(present(road, row.output, switches));
    EXPECT_EQ(road.reports, row.reports);
    EXPECT_EQ(road.roll_backs, 1);
    EXPECT_EQ(shadow_reruns_, 1);
    EXPECT_THAT(road.mono_submissions, ElementsAre(SceneSubmission{.width = 512,
                                                                   .height = 448,
                                                                   .stereo_output = 0,
                                                                   .canvas_width = 0,
                                                                   .canvas_height = 0,
                                                                   .canvas_scale = 1,
                                                                   .layer_scale = 1}));
    EXPECT_THAT(road.native_frames, ElementsAre(false));
  }
}

// A refused mono resubmission still presents the frame, telling the window so.
TEST_F(StereoPresentingTest, ARefusedMonoResubmissionIsPassedToTheMonoPresentation) {
  StereoFakeRoad road;
  road.pair_ok = false;
  road.mono_accepted = false;
  EXPECT_TRUE(present(road, 2));
  EXPECT_THAT(road.native_frames, ElementsAre(true));
}

// A pair shown is the frame: no mono road, no rerun; the eye marks were cleared first, an
// already submitted stereo scene is not submitted again, and the fog policy reaches the window.
TEST_F(StereoPresentingTest, APresentedPairSkipsTheMonoRoad) {
  StereoSwitches duplicate_fog;
  duplicate_fog.duplicate_fog = true;
  for (const uint8_t output : {1, 2, 3, 4, 5, 6, 7, 8}) {
    StereoFakeRoad road;
    EXPECT_TRUE(present(road, output, duplicate_fog));
    EXPECT_THAT(road.pairs, ElementsAre(output));
    EXPECT_TRUE(road.duplicate_fog);
    EXPECT_EQ(road.eye_marks_cleared, 1);
    EXPECT_TRUE(road.stereo_submissions.empty());
    EXPECT_TRUE(road.mono_submissions.empty() && road.native_frames.empty());
    EXPECT_EQ(road.roll_backs, 0);
    EXPECT_EQ(shadow_reruns_, 0);
  }
  // Not yet submitted: the scene layer's raster size.
  StereoFakeRoad road;
  road.submitted = false;
  EXPECT_TRUE(present(road, 2));
  EXPECT_THAT(road.stereo_submissions, ElementsAre(std::array<uint32_t, 2>{512, 448}));
}

// The eyes' MSAA samples follow the window's request: a different count submits the eyes again,
// a non-zero one resolves them with the final palette and, with the result switch, says so.
TEST_F(StereoPresentingTest, MsaaSamplesAreResubmittedAndResolvedWithTheFinalPalette) {
  {
    StereoFakeRoad road;
    road.window_samples = 8;
    road.eye_samples = 0;
    StereoSwitches result;
    result.result = true;
    diagnostics::ScopedCapture capture;
    EXPECT_TRUE(present(road, 2, result));
    EXPECT_EQ(road.stereo_submissions.size(), 1u);
    EXPECT_EQ(road.resolves, 1);
    EXPECT_THAT(capture.lines(), ElementsAre("stereo-msaa: samples=8 late-palette=1"));
  }

  StereoFakeRoad quiet;
  quiet.window_samples = 2;
  quiet.eye_samples = 2;
  diagnostics::ScopedCapture none;
  EXPECT_TRUE(present(quiet, 2));
  EXPECT_TRUE(quiet.stereo_submissions.empty());
  EXPECT_EQ(quiet.resolves, 1);
  EXPECT_TRUE(none.lines().empty());
}

// Mono frames and frames whose scene was not recorded never touch the stereo road.
TEST_F(StereoPresentingTest, MonoOrUnrecordedFramesTakeTheMonoRoadOnly) {
  StereoFakeRoad mono;
  EXPECT_TRUE(present(mono, 0));
  StereoFakeRoad unrecorded;
  ResidentFrame plain = frame(2);
  plain.recording = nullptr;
  EXPECT_TRUE(present_resident_frame(unrecorded, plain, {}, {}));
  for (const StereoFakeRoad* road : {&mono, &unrecorded}) {
    EXPECT_TRUE(road->pairs.empty() && road->reports.empty() && road->mono_submissions.empty());
    EXPECT_EQ(road->eye_marks_cleared, 0);
    EXPECT_THAT(road->native_frames, ElementsAre(false));
  }
}

// The SR display on a real window: refused on every frame, its reason printed once per
// renderer, the failure reported each time, and the frame presented mono.
class StereoSrWindowTest : public LoopWindowTest {};

TEST_F(StereoSrWindowTest, TheSrOutputFallsBackToMonoWithItsReasonPrintedOnce) {
  StereoFakeRoad mono;
  WindowStereoRoad road(mono, *window_);
  render::GpuSceneRecording recording;
  StereoSwitches switches;
  switches.result = true;
  const ResidentFrame frame{.frame = {},
                            .recording = &recording,
                            .sizes = {.width = 256, .height = 224, .stereo_output = 9},
                            .trace_msaa = false};
  diagnostics::ScopedCapture capture;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(present_resident_frame(road, frame, switches, {}));
  EXPECT_EQ(mono.native_frames.size(), 3u);
  const std::vector<std::string> lines = capture.lines();
  EXPECT_EQ(
      std::count(lines.begin(), lines.end(), "SR Platform unavailable: GPU renderer is required"),
      1);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.starts_with("stereo failure: " +
                                                    std::string(kSrPlatformRoadFailure));
                          }),
            3);
}

}  // namespace
}  // namespace zorvane::app
