// The timing profile of a test run: the durations of each presented frame's stages, kept as
// distributions (ZORVANE_TRACE_PROFILE_DISTRIBUTION, after ZORVANE_TEST_PROFILE_WARMUP frames)
// and as records of the frames slower than ZORVANE_TRACE_SLOW_FRAME_US, printed at the run's
// end.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/driver/frame/gpu_scene_road.h"
#include "app/driver/test_runs/render_profile.h"

namespace zorvane::app {

// Nanoseconds of one presented frame. On the software road the models are drawn during the
// frame preparation (background) and the window composes while it presents, so `world` is the
// enhanced scenery request and `composite` stays 0.
struct FrameTiming {
  uint64_t frame = 0;
  uint64_t logic_tick = 0;
  uint64_t total = 0;       // from the loop's head to the end of the present
  uint64_t logic = 0;       // logic steps and the audio hand-off
  uint64_t background = 0;  // frame preparation
  uint64_t world = 0;       // the enhanced scenery request
  uint64_t composite = 0;
  uint64_t present = 0;           // Window::present
  uint64_t present_interval = 0;  // since the previous frame's present ended
  uint64_t input_to_present = 0;  // from the input sampling to the end of the present
  uint32_t background_number = 0;
  uint32_t flow = 0;
  SceneSubmissionCost scene{};  // the GPU scene's submission, when the scene stayed there
  double interpolation = 1.0;   // the frame's fraction between the last two ticks
  bool hud = false;             // the frame showed the HUD
};

struct Distribution {
  uint64_t median = 0, p95 = 0, p99 = 0, max = 0;  // microseconds
};
// The sorted series' values at the ranks n/2, 95n/100 and 99n/100 (never past the last) and
// the last, nanoseconds divided by 1000; none for an empty series.
std::optional<Distribution> distribution_of(std::vector<uint64_t> nanoseconds);
std::string distribution_line(const char* name, const Distribution& d);
std::string slow_frame_line(const FrameTiming& t);
std::string presentation_pacing_line(bool final_pacing, int vsync);

class TestRunProfile {
 public:
  // `slow_frame_us`: none keeps no slow-frame records.
  TestRunProfile(bool distributions, uint64_t warmup, std::optional<uint64_t> slow_frame_us)
      : distributions_(distributions), warmup_(warmup), slow_frame_us_(slow_frame_us) {}

  void add(const FrameTiming& timing);
  // The end-of-run lines: one per slow frame; the pacing line and the distributions when there
  // are samples.
  std::vector<std::string> slow_frame_lines() const;
  std::vector<std::string> distribution_lines(bool final_pacing, int vsync) const;
  // The stage sums of the frames from the warm-up on.
  const RenderStageSums& render_stages() const { return render_stages_; }

 private:
  static constexpr const char* kSeries[] = {"logic/audio", "frame-work", "present-interval",
                                            "input-to-present"};

  bool distributions_;
  uint64_t warmup_;
  std::optional<uint64_t> slow_frame_us_;
  std::array<std::vector<uint64_t>, 4> series_;
  std::vector<uint64_t> render_;
  std::vector<FrameTiming> slow_frames_;
  RenderStageSums render_stages_;
};

}  // namespace zorvane::app
