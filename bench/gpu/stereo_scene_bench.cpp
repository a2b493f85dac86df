// The stereo scene on the benchmark program's device: the demo flight frame's whole recording
// drawn for two eyes in the split, joined and parallel ways, each iteration waiting for both
// eyes, against the mono frame (BM_DemoFlightSceneResident in scene_bench.cpp). Counters: the
// wall time per frame up to completion, the stereo scene's summed CPU cost record, and the model
// bytes uploaded per frame (both eyes and the shared pool). BM_DemoFlightStereoUploads draws the
// split way with and without the eyes sharing their sources and one upload of them, to show the
// bytes sharing saves. Run pinned (taskset) and say how many cores and what load.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "bench/gpu/bench_gpu_device.h"
#include "bench/gpu/demo_flight_models.h"
#include "render/gpu/scene/gpu_stereo_scene.h"
#include "render/scene/scene_recording.h"

namespace {

using namespace zorvane::render;

constexpr double kStereoBenchSeparation = 16.0;  // the window's defaults
constexpr double kStereoBenchConvergence = 1024.0;

const char* const kStereoBenchWaySwitches[] = {"", "ZORVANE_TEST_JOINED_STEREO_SUBMISSIONS",
                                               "ZORVANE_TEST_PARALLEL_STEREO_ENCODING"};
const char* const kStereoBenchSharingSwitches[] = {"ZORVANE_TEST_DUPLICATE_STEREO_TOPOLOGY",
                                                   "ZORVANE_TEST_DUPLICATE_STEREO_SOURCE_UPLOADS"};

// Sets the way's switch (and the duplicate switches when not sharing) for one benchmark.
class StereoBenchSwitches {
 public:
  StereoBenchSwitches(int way, bool share) {
    for (int i = 1; i < 3; ++i) unsetenv(kStereoBenchWaySwitches[i]);
    if (way != 0) setenv(kStereoBenchWaySwitches[way], "1", 1);
    for (const char* name : kStereoBenchSharingSwitches) {
      if (share) {
        unsetenv(name);
      } else {
        setenv(name, "1", 1);
      }
    }
    // A slow-frame threshold turns the cost records on without a trace line.
    setenv("ZORVANE_TRACE_SLOW_FRAME_US", "1000000", 0);
  }
  ~StereoBenchSwitches() {
    for (int i = 1; i < 3; ++i) unsetenv(kStereoBenchWaySwitches[i]);
    for (const char* name : kStereoBenchSharingSwitches) unsetenv(name);
  }
  StereoBenchSwitches(const StereoBenchSwitches&) = delete;
  StereoBenchSwitches& operator=(const StereoBenchSwitches&) = delete;
};

void stereo_bench_frames(benchmark::State& state, int way, uint32_t scale, bool share) {
  const StereoBenchSwitches switches(way, share);
  SDL_GPUDevice* device = zorvane::bench::bench_gpu_device();
  const GpuSceneRecording& recording = zorvane::bench::demo_flight_recording(scale);
  GpuStereoScene stereo;
  const auto frame = [&] {
    return stereo.render_resident(device, recording.width, recording.height, recording.draws,
                                  kStereoBenchSeparation, kStereoBenchConvergence, nullptr) &&
           stereo.wait_for_completion();
  };
  // The first frame makes the pipelines: drawn before the timed frames.
  if (!frame()) {
    state.SkipWithError(
        ("stereo failed: " + stereo.left_eye().status() + " / " + stereo.right_eye().status())
            .c_str());
    return;
  }
  double encode_us = 0;
  double wall_ms = 0;
  double uploaded = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!frame()) {
      state.SkipWithError("stereo frame failed");
      return;
    }
    wall_ms +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    encode_us += static_cast<double>(stereo.submission_cost().encode_us);
    uploaded += static_cast<double>(stereo.model_upload_info().uploaded_bytes);
  }
  const auto frames = static_cast<double>(state.iterations());
  state.counters["records"] = static_cast<double>(recording.draws.size());
  state.counters["encode_us"] = encode_us / frames;
  state.counters["wall_ms"] = wall_ms / frames;
  state.counters["uploaded_bytes"] = uploaded / frames;
  stereo.release_device();
}

// Arguments: the way (0 split, 1 joined, 2 parallel) and the render scale.
void BM_DemoFlightStereo(benchmark::State& state) {
  stereo_bench_frames(state, static_cast<int>(state.range(0)),
                      static_cast<uint32_t>(state.range(1)), true);
}
BENCHMARK(BM_DemoFlightStereo)
    ->ArgsProduct({{0, 1, 2}, {1, 4}})
    ->ArgNames({"way", "scale"})
    ->Unit(benchmark::kMillisecond);

// Arguments: shared (1) or each eye its own sources and uploads (0), at render scale 1.
void BM_DemoFlightStereoUploads(benchmark::State& state) {
  stereo_bench_frames(state, 0, 1, state.range(0) != 0);
}
BENCHMARK(BM_DemoFlightStereoUploads)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("shared")
    ->Unit(benchmark::kMillisecond);

}  // namespace
