// A demo flight frame (its models included) at render scale 4 (1,024 x 896) presented on the
// window's native GPU road three ways: mono (no temporal road), resolved by TAA and upscaled by
// FSR1 (quality 2: the scene rendered at 683 x 598). Needs SDL's GPU renderer in a real window:
// run the program under xvfb-run with ZORVANE_TEST_SOFTWARE_GPU=1 for Mesa's software device.
// Each iteration submits the scene, presents it and waits for the device; the counters are those
// of bench/gpu/window_frame_timing.h (the first two frames of a history are the road's first
// frames). Each benchmark makes its own window; run each in a process of its own
// (--benchmark_filter) for a first frame on a fresh device.
#include <SDL3/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "app/window/window.h"
#include "bench/gpu/window_frame_timing.h"
#include "tests/app/window/gpu/native/native_frame_kit.h"
#include "tests/support/demo_editions.h"

namespace {

using zorvane::app::NativeTestFrame;
using zorvane::app::Window;

enum class TemporalBenchRoad { kMono, kTaa, kFsr1 };

struct TemporalBench {
  TemporalBench() {
    setenv("ZORVANE_TEST_FRAMES", "1", 0);
    setenv("ZORVANE_TEST_HIDDEN", "1", 0);
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    run = zorvane::app::demo_flight(demo);
    run->game.render_scale = zorvane::simulation::RenderScale::kScale4;
    // The frame keeps its world without HUD for the temporal road.
    run->game.aa_type = 4;
    run->game.anti_aliasing = zorvane::simulation::AntiAliasingMode::kHigh;
  }
  zorvane::testing::DemoEdition demo = zorvane::testing::demo_edition(false);
  std::unique_ptr<zorvane::testing::DemoGame> run;
};

TemporalBench& temporal_bench() {
  static TemporalBench instance;
  return instance;
}

void present_temporal_frames(benchmark::State& state, TemporalBenchRoad road) {
  TemporalBench& b = temporal_bench();
  if (road == TemporalBenchRoad::kTaa) {
    setenv("ZORVANE_TEST_TAA", "1", 1);
  } else {
    unsetenv("ZORVANE_TEST_TAA");
  }
  b.run->game.fsr1_mode = road == TemporalBenchRoad::kFsr1 ? 2 : 0;
  auto window =
      std::make_unique<Window>(zorvane::simulation::RendererMode::kGpu, nullptr, false,
                               zorvane::render::RendererBackend::kAuto, nullptr, false, 0, 0);
  if (!window->native_gpu_enabled()) {
    state.SkipWithError("no native GPU road (run under xvfb-run with ZORVANE_TEST_SOFTWARE_GPU=1)");
    return;
  }
  window->settings().fsr1_mode = b.run->game.fsr1_mode;
  uint64_t n = 0;
  window->set_temporal_inputs(road != TemporalBenchRoad::kMono, n, 1);
  NativeTestFrame native(b.demo, b.run->game, *window, false);
  if (!native.frames.composer.scene_resident()) {
    state.SkipWithError("the scene was not drawn on the GPU");
    return;
  }
  const zorvane::app::SceneSubmission& s = native.road.sizes;
  const auto frame = [&] {
    window->set_temporal_inputs(road != TemporalBenchRoad::kMono, n++, 1);
    window->submit_scene(*native.road.submitted, s.width, s.height, 0, s.canvas_width,
                         s.canvas_height, s.canvas_scale, s.layer_scale);
    const bool presented = native.present(*window);
    window->keep_temporal_histories(presented);
    return presented;
  };
  // The first frame of a history has no motion; the second one is resolved: both are the road's
  // first frames.
  zorvane::bench::time_window_frames(state, *window, frame, 2);
  unsetenv("ZORVANE_TEST_TAA");
  b.run->game.fsr1_mode = 0;
}

void BM_MonoNativeFrame(benchmark::State& state) {
  present_temporal_frames(state, TemporalBenchRoad::kMono);
}
void BM_TaaNativeFrame(benchmark::State& state) {
  present_temporal_frames(state, TemporalBenchRoad::kTaa);
}
void BM_Fsr1NativeFrame(benchmark::State& state) {
  present_temporal_frames(state, TemporalBenchRoad::kFsr1);
}
BENCHMARK(BM_MonoNativeFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_TaaNativeFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_Fsr1NativeFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

}  // namespace
