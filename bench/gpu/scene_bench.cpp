// The GPU scene on the benchmark program's device against the software replay: the demo flight
// frame's whole recording (background layers, raster batches, overlays and models in painter
// order) at render scales 1 and 4. BM_DemoFlightSceneResident encodes and submits it with
// `render_resident` and waits for the device each iteration; its counters split the CPU side
// into encode and submit (the scene's own cost record) and give the wall time per frame up to
// completion. BM_DemoFlightSceneReplay draws the same recording with
// `GpuSceneRecording::replay`. Run pinned (taskset) and say how many cores and what load.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "bench/gpu/bench_gpu_device.h"
#include "bench/gpu/demo_flight_models.h"
#include "render/gpu/scene/gpu_scene.h"
#include "render/scene/scene_recording.h"

namespace {

using namespace zorvane::render;

// A target of the recording's size with the planes the window's fallback replay keeps.
Framebuffer scene_bench_target(const GpuSceneRecording& recording, uint32_t scale) {
  Framebuffer target(recording.width / scale, recording.height / scale, scale);
  target.enable_layer_tags(true);
  target.begin_write_coverage();
  return target;
}

void BM_DemoFlightSceneResident(benchmark::State& state) {
  const auto scale = static_cast<uint32_t>(state.range(0));
  // A slow-frame threshold turns the scene's cost record on without a trace line.
  setenv("ZORVANE_TRACE_SLOW_FRAME_US", "1000000", 0);
  SDL_GPUDevice* device = zorvane::bench::bench_gpu_device();
  const GpuSceneRecording& recording = zorvane::bench::demo_flight_recording(scale);
  GpuScene scene;
  const auto frame = [&] {
    return scene.render_resident(device, recording.width, recording.height, recording.draws, {0, 0},
                                 nullptr, nullptr) &&
           scene.wait_for_completion();
  };
  // The first frame makes the pipelines: drawn before the timed frames.
  if (!frame()) {
    state.SkipWithError(("scene failed: " + scene.status()).c_str());
    return;
  }
  double encode_us = 0;
  double submit_us = 0;
  double wall_ms = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!frame()) {
      state.SkipWithError(("scene failed: " + scene.status()).c_str());
      return;
    }
    wall_ms +=
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    encode_us += static_cast<double>(scene.submission_cost().encode_us);
    submit_us += static_cast<double>(scene.submission_cost().submit_us);
  }
  const auto frames = static_cast<double>(state.iterations());
  state.counters["records"] = static_cast<double>(recording.draws.size());
  state.counters["encode_us"] = encode_us / frames;
  state.counters["submit_us"] = submit_us / frames;
  state.counters["wall_ms"] = wall_ms / frames;
  scene.release_device();
}
BENCHMARK(BM_DemoFlightSceneResident)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_DemoFlightSceneReplay(benchmark::State& state) {
  const auto scale = static_cast<uint32_t>(state.range(0));
  const GpuSceneRecording& recording = zorvane::bench::demo_flight_recording(scale);
  Framebuffer target = scene_bench_target(recording, scale);
  SurfaceBuffer surfaces;
  surfaces.resize(target.width, target.height);
  for (auto _ : state) {
    recording.replay(target, &surfaces);
    benchmark::DoNotOptimize(target.pixels.data());
  }
  state.counters["records"] = static_cast<double>(recording.draws.size());
}
BENCHMARK(BM_DemoFlightSceneReplay)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
